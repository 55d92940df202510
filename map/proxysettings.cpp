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

cProxySettings cProxySettings::read()
{
    QSettings settings;
    settings.beginGroup(kGroup);
    cProxySettings s;
    s.type = settings.value(kType, 0).toInt();
    s.host = settings.value(kHost, QString()).toString();
    s.port = settings.value(kPort, 8080).toInt();
    s.user = settings.value(kUser, QString()).toString();
    s.password = cProxyPassword::fromStored(settings.value(kPass, QString()).toString());
    return s;
}

bool cProxySettings::write() const
{
    QSettings settings;
    settings.beginGroup(kGroup);
    bool remembered = true;
    const QString pass = cProxyPassword::toStored(password, settings.value(kPass).toString(), &remembered);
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
    QNetworkProxy::setApplicationProxy(cProxySettings::read().proxy());
}
