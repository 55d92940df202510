#pragma once

#include <QObject>

class QAuthenticator;
class QNetworkProxy;

// Answers a proxy that asks the map's tile requests for a password: the one
// in the settings, else the one in the credential store, which is asked once
// and without waiting.
class cProxyAnswer : public QObject
{
    Q_OBJECT

public:
    explicit cProxyAnswer(QObject *parent = nullptr);

public slots:
    // The proxy asks for a password that the application proxy lacks.
    void answer(const QNetworkProxy &proxy, QAuthenticator *authenticator);

signals:
    // The store gave the password: the proxy is to be set again with it.
    void passwordFetched();

private:
    bool m_asked = false;
};
