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

    // Set by read(KnownPassword) when the credential store holds a password
    // that this run has not read yet.
    bool passwordInStore = false;
    // Set by read(AskStore) when the credential store holds a password that
    // it would not give (locked, say). write() then keeps it, unless a new
    // password was given: an empty one says nothing about the stored one.
    bool passwordUnread = false;

    enum PasswordLookup {
        AskStore, // the password itself, from the credential store if need be
        KnownPassword, // the password as far as this run knows it; never waits
    };
    static cProxySettings read(PasswordLookup lookup = AskStore);
    // Writes all five keys and flushes; returns false when the password
    // could not be remembered beyond this run, with the reason in `error`.
    bool write(QString *error = nullptr) const;

    QNetworkProxy proxy() const;
};

// Installs the stored proxy as the application's proxy, for every network
// access made from now on (the map tiles among them). It never waits for the
// credential store: a password that this run has not read yet is left out,
// to be read when the proxy first asks for it.
void applyProxySettings();
