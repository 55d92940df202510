#include "cproxyanswer.h"

#include "cproxypassword.h"
#include "proxysettings.h"

#include <QAuthenticator>
#include <QNetworkProxy>

cProxyAnswer::cProxyAnswer(QObject *parent)
    : QObject(parent)
{
}

void cProxyAnswer::answer(const QNetworkProxy &proxy, QAuthenticator *authenticator)
{
    // The proxy had a password and refused it: there is nothing else to offer.
    if (!proxy.password().isEmpty())
        return;
    const cProxySettings settings = cProxySettings::read(cProxySettings::KnownPassword);
    if (!settings.password.isEmpty()) {
        authenticator->setUser(settings.user);
        authenticator->setPassword(settings.password);
        return;
    }
    // The store is asked once: a store that cannot give the password (locked
    // and not unlocked, say) must not be asked again for every tile.
    if (!settings.passwordInStore || m_asked)
        return;
    m_asked = true;
    cProxyPassword::fetch(this, [this](bool read, const QString &) {
        if (read)
            emit passwordFetched();
    });
}
