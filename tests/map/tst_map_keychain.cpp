// The proxy password's way through a real credential store; run by
// with-keyring.sh, which starts one for this program alone.
#include "cmapviewer.h"
#include "cnetworksettingsdialog.h"
#include "cproxypassword.h"
#include "mapcontrol.h"
#include "proxysettings.h"
#include "testhelpers.h"
#include "tileloader.h"
#include "tileserver.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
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

// Puts a password into the store past the code under test, as an earlier
// run would have left it.
bool putSecret(const QString &password)
{
    QKeychain::WritePasswordJob job(QStringLiteral("Velmora/Stopcaster"));
    job.setAutoDelete(false);
    job.setKey(QStringLiteral("MapViewer/Proxy/Pass"));
    job.setTextData(password);
    QSignalSpy done(&job, &QKeychain::Job::finished);
    job.start();
    return done.wait(30000) && job.error() == QKeychain::NoError;
}

// Settings for a custom proxy at 127.0.0.1:`port` with the user "ann" and
// `pass` as what the settings hold for the password, and road tiles from a
// host that only a proxy can reach.
void setProxy(quint16 port, const QString &pass)
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("MapViewer"));
    settings.setValue(QStringLiteral("GoogleTileUrl"), QStringLiteral("http://tiles.invalid/road/{z}/{x}/{y}.png"));
    settings.setValue(QStringLiteral("Proxy/ProxyType"), 2);
    settings.setValue(QStringLiteral("Proxy/Host"), QStringLiteral("127.0.0.1"));
    settings.setValue(QStringLiteral("Proxy/Port"), port);
    settings.setValue(QStringLiteral("Proxy/User"), QStringLiteral("ann"));
    settings.setValue(QStringLiteral("Proxy/Pass"), pass);
    settings.sync();
}

// Whether a tile request passed `proxy` with ann's `password`.
bool authorisedTile(const TileServer &proxy, const QString &password)
{
    const QByteArray expected = "Basic " + ("ann:" + password.toUtf8()).toBase64();
    for (const TileServer::Request &r : proxy.requests())
        if (r.viaProxy && r.z >= 0 && r.headers.value("proxy-authorization") == expected)
            return true;
    return false;
}

// Runs the map window's settings command, typing `password` as the
// password of a custom proxy at `host`:`port`.
void confirmPassword(cMapViewer &viewer, const QString &password, QString *shown = nullptr,
    const QString &host = QStringLiteral("10.0.0.1"), int port = 8080)
{
    testhelpers::onNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<cNetworkSettingsDialog *>(modal);
        if (!dialog)
            return false;
        auto *pass = dialog->findChild<QLineEdit *>(QStringLiteral("passEdit"));
        if (shown)
            *shown = pass->text();
        dialog->findChild<QRadioButton *>(QStringLiteral("customProxyRadioButton"))->click();
        dialog->findChild<QLineEdit *>(QStringLiteral("hostEdit"))->setText(host);
        dialog->findChild<QSpinBox *>(QStringLiteral("portEdit"))->setValue(port);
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

    // A password left as text by an older version is used at once, and
    // leaves the settings as soon as the store has taken it.
    void plainTextLeavesTheSettingsOnceStored()
    {
        setProxy(3128, QStringLiteral("OldPlainText"));
        applyProxySettings();
        QCOMPARE(QNetworkProxy::applicationProxy().password(), QStringLiteral("OldPlainText"));
        QTRY_COMPARE_WITH_TIMEOUT(storedPass(), cProxyPassword::kReference, 30000);
        QVERIFY(!settingsFileText().contains(QLatin1String("OldPlainText")));
        QKeychain::Error error = QKeychain::OtherError;
        QCOMPARE(storedSecret(&error), QStringLiteral("OldPlainText"));
        QCOMPARE(cProxySettings::read(cProxySettings::KnownPassword).password, QStringLiteral("OldPlainText"));
    }

    // The window is made when the program starts: it must not wait for the
    // store (which may be locked and ask the user), nor ask it at all until
    // the proxy wants the password. Then the password is read, and the
    // tiles that failed meanwhile are asked for again with it.
    void storeIsAskedOnlyWhenTheProxyWantsThePassword()
    {
        TileServer proxy;
        QVERIFY(proxy.start());
        QVERIFY(putSecret(kPassword));
        setProxy(proxy.port(), cProxyPassword::kReference);

        auto viewer = std::make_unique<cMapViewer>();
        viewer->show();
        tilemap::MapControl *map = viewer->findChild<tilemap::MapControl *>();
        QTRY_VERIFY_WITH_TIMEOUT(!proxy.requests().isEmpty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(map->tileLoader()->pendingCount(), 0, 10000);
        // The proxy let everything through: the password was never read.
        QCOMPARE(QNetworkProxy::applicationProxy().user(), QStringLiteral("ann"));
        QCOMPARE(QNetworkProxy::applicationProxy().password(), QString());

        proxy.requireProxyCredentials("ann", kPassword.toUtf8());
        proxy.clearRequests();
        map->setZoom(16);
        QTRY_VERIFY_WITH_TIMEOUT(authorisedTile(proxy, kPassword), 20000);
        QCOMPARE(QNetworkProxy::applicationProxy().password(), kPassword);
    }

    // Every tile asked for after OK goes through the proxy just confirmed,
    // also while the new password is on its way into the store.
    void everyRequestAfterOkUsesTheNewProxy()
    {
        TileServer oldProxy;
        TileServer newProxy;
        QVERIFY(oldProxy.start());
        QVERIFY(newProxy.start());
        newProxy.requireProxyCredentials("ann", kPassword.toUtf8());
        setProxy(oldProxy.port(), QString());

        auto viewer = std::make_unique<cMapViewer>();
        viewer->show();
        QTRY_VERIFY_WITH_TIMEOUT(!oldProxy.requests().isEmpty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(viewer->findChild<tilemap::MapControl *>()->tileLoader()->pendingCount(), 0, 10000);
        oldProxy.clearRequests();

        confirmPassword(*viewer, kPassword, nullptr, QStringLiteral("127.0.0.1"), newProxy.port());
        QCOMPARE(storedPass(), cProxyPassword::kReference);
        QTRY_VERIFY_WITH_TIMEOUT(authorisedTile(newProxy, kPassword), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(viewer->findChild<tilemap::MapControl *>()->tileLoader()->pendingCount(), 0, 10000);
        QCOMPARE(oldProxy.requests().size(), 0);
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

    // A locked store cannot be unlocked here (no one answers its prompt), so
    // it refuses the password: the user is told in the dialog, and the
    // password serves the rest of the run. Runs last, as the store stays
    // locked.
    void lockedStoreRefusesThePassword()
    {
        QDBusMessage lock = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
            QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
            QStringLiteral("Lock"));
        lock << QVariant::fromValue(
            QList<QDBusObjectPath>({ QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login")) }));
        const QDBusMessage locked = QDBusConnection::sessionBus().call(lock, QDBus::Block, 30000);
        QVERIFY2(locked.type() == QDBusMessage::ReplyMessage, qPrintable(locked.errorMessage()));

        auto viewer = std::make_unique<cMapViewer>();
        QString told;
        QString title;
        testhelpers::answerNextMessageBox(QMessageBox::Ok, &told, &title);
        confirmPassword(*viewer, kPassword);
        QCOMPARE(title, QStringLiteral("Error"));
        QVERIFY2(told.startsWith(QLatin1String("The proxy password could not be put into the credential store")),
            qPrintable(told));
        QCOMPARE(storedPass(), QString());
        QVERIFY(!settingsFileText().contains(kPassword));
        QCOMPARE(QNetworkProxy::applicationProxy().password(), kPassword);
        QCOMPARE(cProxySettings::read().password, kPassword);
    }

    // A stored password that the locked store would not give shows as an
    // empty field; OK without a new password keeps it, in the store and in
    // the settings' reference to it. Runs after the store was locked.
    void passwordNotReadIsKept()
    {
        setProxy(8080, cProxyPassword::kReference);
        auto viewer = std::make_unique<cMapViewer>();
        QString shown = QStringLiteral("not shown");
        QString placeholder;
        testhelpers::onNextModal([&](QWidget *modal) {
            auto *dialog = qobject_cast<cNetworkSettingsDialog *>(modal);
            if (!dialog)
                return false;
            auto *pass = dialog->findChild<QLineEdit *>(QStringLiteral("passEdit"));
            shown = pass->text();
            placeholder = pass->placeholderText();
            dialog->findChild<QPushButton *>(QStringLiteral("okBtn"))->click();
            return true;
        });
        viewer->findChild<QToolButton *>()->click();
        QCOMPARE(shown, QString());
        QCOMPARE(placeholder, QStringLiteral("Stored password not read; kept unless a new one is typed"));
        QCOMPARE(storedPass(), cProxyPassword::kReference);
        QCOMPARE(QSettings().value(QStringLiteral("MapViewer/Proxy/User")).toString(), QStringLiteral("ann"));
    }
};

QTEST_MAIN(tst_map_keychain)
#include "tst_map_keychain.moc"
