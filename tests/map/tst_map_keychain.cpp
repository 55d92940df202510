// The proxy password's way through a real credential store; run by
// with-keyring.sh, which starts one for this program alone.
#include "cmapviewer.h"
#include "cnetworksettingsdialog.h"
#include "cproxypassword.h"
#include "mapcontrol.h"
#include "proxysettings.h"
#include "testhelpers.h"
#include "tileserver.h"

#include <QFile>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>

#include <qt5keychain/keychain.h>

#include <memory>

namespace {

const QString kPassword = QStringLiteral("Kq9#b7-pass");

// What the credential store holds for the proxy, read past the code under test.
QString storedSecret(QKeychain::Error *error)
{
    QKeychain::ReadPasswordJob job(QStringLiteral("Velmora/Stopcaster"));
    job.setAutoDelete(false);
    job.setKey(QStringLiteral("MapViewer/Proxy/Pass"));
    QSignalSpy done(&job, &QKeychain::Job::finished);
    job.start();
    if (!done.wait(30000))
        return QStringLiteral("<no answer>");
    *error = job.error();
    return job.textData();
}

QString settingsFileText()
{
    QSettings().sync();
    QFile file(QSettings().fileName());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString storedPass()
{
    return QSettings().value(QStringLiteral("MapViewer/Proxy/Pass")).toString();
}

// Runs the map window's settings command, typing `password` as the
// password of a custom proxy.
void confirmPassword(cMapViewer &viewer, const QString &password, QString *shown = nullptr)
{
    testhelpers::onNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<cNetworkSettingsDialog *>(modal);
        if (!dialog)
            return false;
        auto *pass = dialog->findChild<QLineEdit *>(QStringLiteral("passEdit"));
        if (shown)
            *shown = pass->text();
        dialog->findChild<QRadioButton *>(QStringLiteral("customProxyRadioButton"))->click();
        dialog->findChild<QLineEdit *>(QStringLiteral("hostEdit"))->setText(QStringLiteral("10.0.0.1"));
        dialog->findChild<QLineEdit *>(QStringLiteral("userEdit"))->setText(QStringLiteral("ann"));
        pass->setText(password);
        dialog->findChild<QPushButton *>(QStringLiteral("okBtn"))->click();
        return true;
    });
    viewer.findChild<QToolButton *>()->click();
}

} // namespace

class tst_map_keychain : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Velmora"));
        QCoreApplication::setApplicationName(QStringLiteral("Stopcaster"));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.21.0.1"));
        bool answered = false;
        bool available = false;
        cProxyPassword::checkStore(this, [&](bool a) {
            answered = true;
            available = a;
        });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 30000);
        QVERIFY2(available, "the test's credential store is not running");
    }

    void init()
    {
        QSettings().clear();
        // Nothing left in the store from an earlier test.
        cProxyPassword::toStored(QString(), cProxyPassword::kReference);
    }

    void passwordRoundTrip()
    {
        auto viewer = std::make_unique<cMapViewer>();
        confirmPassword(*viewer, kPassword);

        QCOMPARE(storedPass(), cProxyPassword::kReference);
        QVERIFY(!settingsFileText().contains(kPassword));
        QKeychain::Error error = QKeychain::OtherError;
        QCOMPARE(storedSecret(&error), kPassword);
        QCOMPARE(error, QKeychain::NoError);
        QCOMPARE(QNetworkProxy::applicationProxy().password(), kPassword);
        QCOMPARE(cProxySettings::read().password, kPassword);

        // The dialog shows it again; an empty password empties the store.
        QString shown;
        confirmPassword(*viewer, QString(), &shown);
        QCOMPARE(shown, kPassword);
        QCOMPARE(storedPass(), QString());
        storedSecret(&error);
        QCOMPARE(error, QKeychain::EntryNotFound);
        QCOMPARE(QNetworkProxy::applicationProxy().password(), QString());
    }

    void plainTextMovesIntoTheStore()
    {
        QSettings().setValue(QStringLiteral("MapViewer/Proxy/Pass"), QStringLiteral("OldPlainText"));
        auto viewer = std::make_unique<cMapViewer>();
        QString shown;
        confirmPassword(*viewer, QStringLiteral("OldPlainText"), &shown);
        QCOMPARE(shown, QStringLiteral("OldPlainText"));
        QCOMPARE(storedPass(), cProxyPassword::kReference);
        QVERIFY(!settingsFileText().contains(QLatin1String("OldPlainText")));
        QKeychain::Error error = QKeychain::OtherError;
        QCOMPARE(storedSecret(&error), QStringLiteral("OldPlainText"));
    }

    // From the store to the proxy's door: a new map window reads the stored
    // password and its tiles pass a proxy that asks for it.
    void tilesPassTheProxyWithTheStoredPassword()
    {
        TileServer proxy;
        QVERIFY(proxy.start());
        proxy.requireProxyCredentials("ann", kPassword.toUtf8());
        QSettings settings;
        settings.beginGroup(QStringLiteral("MapViewer"));
        settings.setValue(QStringLiteral("GoogleTileUrl"), QStringLiteral("http://tiles.invalid/road/{z}/{x}/{y}.png"));
        settings.setValue(QStringLiteral("Proxy/ProxyType"), 2);
        settings.setValue(QStringLiteral("Proxy/Host"), QStringLiteral("127.0.0.1"));
        settings.setValue(QStringLiteral("Proxy/Port"), proxy.port());
        settings.setValue(QStringLiteral("Proxy/User"), QStringLiteral("ann"));
        settings.setValue(QStringLiteral("Proxy/Pass"), cProxyPassword::toStored(kPassword, QString()));
        settings.sync();
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);

        auto viewer = std::make_unique<cMapViewer>();
        viewer->show();
        const QByteArray expected = "Basic " + ("ann:" + kPassword.toUtf8()).toBase64();
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const TileServer::Request &r : proxy.requests())
                    if (r.viaProxy && r.z == 17 && r.headers.value("proxy-authorization") == expected)
                        return true;
                return false;
            }(),
            10000);
    }
};

QTEST_MAIN(tst_map_keychain)
#include "tst_map_keychain.moc"
