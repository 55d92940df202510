/*
 * Loads and saves the proxy settings and turns them into a QNetworkProxy. The password takes a
 * detour through cProxyPassword in both directions, since its key normally holds only a reference.
 * applyProxySettings() reads without waiting for the store, so its proxy may lack the password.
 */
#include "proxysettings.h"

#include "cproxypassword.h"

#include <QSettings>

namespace {

const QString kGroup = QStringLiteral("MapViewer/Proxy");
const QString kType = QStringLiteral("ProxyType");
const QString kHost = QStringLiteral("Host");
const QString kPort = QStringLiteral("Port");
const QString kUser = QStringLiteral("User");
const QString kPass = QStringLiteral("Pass");

} // namespace

cProxySettings cProxySettings::read(PasswordLookup lookup)
{
    QSettings settings;
    settings.beginGroup(kGroup);
    cProxySettings s;
    s.type = settings.value(kType, 0).toInt();
    s.host = settings.value(kHost, QString()).toString();
    s.port = settings.value(kPort, 8080).toInt();
    s.user = settings.value(kUser, QString()).toString();
    const QString pass = settings.value(kPass, QString()).toString();
    // Text left by an older version goes into the store as soon as it is used.
    cProxyPassword::moveIntoStore(pass, kGroup, kPass);
    // The move started above leaves this copy of the text unchanged, so an old plain-text password
    // is still returned here. Each lookup sets only its own flag.
    if (lookup == AskStore)
        s.password = cProxyPassword::fromStored(pass, &s.passwordUnread);
    else
        s.password = cProxyPassword::known(pass, &s.passwordInStore);
    return s;
}

bool cProxySettings::write(QString *error) const
{
    QSettings settings;
    settings.beginGroup(kGroup);
    bool remembered = true;
    // Read before anything is overwritten: toStored() removes the store entry only if this is the
    // reference.
    const QString previous = settings.value(kPass).toString();
    // An unread password with nothing typed in keeps its reference, and remembered stays true;
    // passing the empty password to toStored() would delete the entry.
    const QString pass = passwordUnread && password.isEmpty()
        ? previous
        : cProxyPassword::toStored(password, previous, &remembered, error);
    settings.setValue(kType, type);
    settings.setValue(kHost, host);
    settings.setValue(kPort, port);
    settings.setValue(kUser, user);
    settings.setValue(kPass, pass);
    settings.endGroup();
    settings.sync();
    return remembered;
}

QNetworkProxy cProxySettings::proxy() const
{
    if (type == 0)
        return QNetworkProxy(QNetworkProxy::NoProxy);
    return QNetworkProxy(QNetworkProxy::HttpProxy, host, static_cast<quint16>(port), user, password);
}

void applyProxySettings()
{
    QNetworkProxy::setApplicationProxy(cProxySettings::read(cProxySettings::KnownPassword).proxy());
}
