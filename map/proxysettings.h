#pragma once

#include <QNetworkProxy>
#include <QString>

// How the program reaches the network, as kept in the settings group
// "MapViewer"/"Proxy". Type 0 is a direct connection; any other type is an
// HTTP proxy at the stored host and port ("System proxy", type 1, stores the
// system's proxy as it was when the user chose it).
struct cProxySettings
{
    int type = 0;
    QString host;
    int port = 8080;
    QString user;
    QString password;

    // With the password itself, whatever the settings hold for it.
    static cProxySettings read();
    // Writes all five keys and flushes; returns false when the password
    // could not be remembered beyond this run.
    bool write() const;

    QNetworkProxy proxy() const;
};

// Installs the stored proxy as the application's proxy, for every network
// access made from now on (the map tiles among them).
void applyProxySettings();
