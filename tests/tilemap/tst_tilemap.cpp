#include "curve.h"
#include "layer.h"
#include "mapadapter.h"
#include "mapcontrol.h"
#include "point.h"
#include "tileloader.h"
#include "tileserver.h"

#include <QBuffer>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace tilemap;

namespace {

// Moscow's south-west, the map window's default place, at zoom 17; its world
// pixel worked out apart from the code under test.
const QPointF kPlace(37.33437, 55.50882);
const int kZoom = 17;
const QPointF kPlaceWorld(20257031.49841067, 10529981.533893727);
const QSize kViewSize(512, 384);
const QPoint kTopLeft(qFloor(kPlaceWorld.x() - 256), qFloor(kPlaceWorld.y() - 192));
// The tiles in that view.
const int kLeft = 79128, kRight = 79130, kTop = 41131, kBottom = 41133;

// One map control with one tile layer fed by a TileServer.
struct Map
{
    explicit Map(const QString &serverUrl, const QDir *cache = nullptr)
        : adapter(serverUrl)
        , layer(QStringLiteral("tiles"), &adapter)
    {
        if (cache)
            control.enablePersistentCache(*cache, 10);
        control.showCrosshairs(false);
        control.resize(kViewSize);
        control.addLayer(&layer);
        control.setZoom(kZoom);
        control.setView(kPlace);
    }

    bool hasTilesInView() const
    {
        for (int y = kTop; y <= kBottom; ++y)
            for (int x = kLeft; x <= kRight; ++x)
                if (!control.tileLoader()->contains(adapter.query(x, y, kZoom)))
                    return false;
        return true;
    }

    // The colour drawn a little inside tile (x, y)'s top-left corner.
    QColor colourInTile(int x, int y)
    {
        const QPoint at = QPoint(x * 256, y * 256) - kTopLeft + QPoint(16, 16);
        return control.grab().toImage().pixelColor(at);
    }

    OSMMapAdapter adapter;
    MapLayer layer;
    MapControl control;
};

// Notes the area of every repaint of the widget it watches.
struct PaintRecorder : QObject
{
    QList<QRect> rects;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            rects << static_cast<QPaintEvent *>(event)->rect();
        return false;
    }
};

QPoint widgetPoint(const QPointF &world)
{
    return world.toPoint() - kTopLeft;
}

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A one-bit image compresses to almost nothing, however large it claims to be.
QByteArray blankPng(int width, int height)
{
    QImage image(width, height, QImage::Format_Mono);
    image.fill(0);
    return png(image);
}

// The warnings of the code under test, while a LogCapture lives.
struct LogCapture
{
    LogCapture() { s_previous = qInstallMessageHandler(&LogCapture::handler); }
    ~LogCapture()
    {
        qInstallMessageHandler(s_previous);
        s_lines.clear();
    }
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtWarningMsg)
            s_lines << message;
        else
            s_previous(type, context, message);
    }
    static QStringList lines() { return s_lines; }

    static QtMessageHandler s_previous;
    static QStringList s_lines;
};
QtMessageHandler LogCapture::s_previous = nullptr;
QStringList LogCapture::s_lines;

} // namespace

class tst_tilemap : public QObject
{
    Q_OBJECT

    TileServer m_server;

    QString tileUrl(const QString &prefix = QStringLiteral("/osm")) const
    {
        return m_server.url(prefix + QStringLiteral("/{z}/{x}/{y}.png"));
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("tst_tilemap"));
        QCoreApplication::setApplicationVersion(QStringLiteral("9.8.7"));
        QVERIFY(m_server.start());
    }

    void init()
    {
        // A test may have stopped the server; it comes back on the same port.
        m_server.stop();
        QVERIFY(m_server.start());
        m_server.clearRequests();
        m_server.requireProxyCredentials(QByteArray(), QByteArray());
        m_server.clearAnswers();
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    }

    void projection_data()
    {
        QTest::addColumn<QPointF>("coordinate");
        QTest::addColumn<int>("zoom");
        QTest::addColumn<QPoint>("display");
        QTest::newRow("origin at zoom 0") << QPointF(0, 0) << 0 << QPoint(128, 128);
        QTest::newRow("north-west corner") << QPointF(-180, MapAdapter::kMaxLatitude) << 3 << QPoint(0, 0);
        QTest::newRow("south-east corner") << QPointF(180, -MapAdapter::kMaxLatitude) << 3 << QPoint(2048, 2048);
        QTest::newRow("beyond the pole is the edge") << QPointF(0, 89.9) << 2 << QPoint(512, 0);
        QTest::newRow("Berlin, zoom 17") << QPointF(13.377704, 52.516275) << 17 << QPoint(18024108, 11004920);
        QTest::newRow("New York, zoom 10") << QPointF(-74.0445, 40.6892) << 10 << QPoint(77154, 98584);
        QTest::newRow("Sydney, zoom 5") << QPointF(151.215, -33.857) << 5 << QPoint(7537, 4916);
    }

    void projection()
    {
        QFETCH(QPointF, coordinate);
        QFETCH(int, zoom);
        QFETCH(QPoint, display);
        OSMMapAdapter adapter;
        adapter.setZoom(zoom);
        QCOMPARE(adapter.coordinateToDisplay(coordinate), display);
        const QPointF back = adapter.displayToCoordinate(display);
        const QPointF expected(
            coordinate.x(), qBound(-MapAdapter::kMaxLatitude, coordinate.y(), MapAdapter::kMaxLatitude));
        // Half a pixel's worth of error from the rounding to whole pixels.
        const double tolerance = 360.0 / adapter.worldSize();
        QVERIFY2(std::abs(back.x() - expected.x()) < tolerance && std::abs(back.y() - expected.y()) < tolerance,
            qPrintable(QStringLiteral("%1, %2").arg(back.x(), 0, 'f', 8).arg(back.y(), 0, 'f', 8)));
    }

    void zoomIsClampedToTheAdapter()
    {
        OSMMapAdapter adapter;
        adapter.setZoom(25);
        QCOMPARE(adapter.currentZoom(), 19);
        adapter.setZoom(-3);
        QCOMPARE(adapter.currentZoom(), 0);
    }

    void tileAddresses_data()
    {
        QTest::addColumn<QString>("serverUrl");
        QTest::addColumn<QPoint>("tile");
        QTest::addColumn<int>("zoom");
        QTest::addColumn<QString>("address");
        const QString local = QStringLiteral("http://127.0.0.1:8000/{z}/{x}/{y}.png");
        QTest::newRow("z/x/y") << local << QPoint(3, 5) << 4 << QStringLiteral("http://127.0.0.1:8000/4/3/5.png");
        QTest::newRow("west of the world wraps")
            << local << QPoint(-1, 0) << 1 << QStringLiteral("http://127.0.0.1:8000/1/1/0.png");
        QTest::newRow("east of the world wraps")
            << local << QPoint(9, 2) << 3 << QStringLiteral("http://127.0.0.1:8000/3/1/2.png");
        QTest::newRow("query-style server")
            << QStringLiteral("https://tiles.example/t?x={x}&y={y}&z={z}") << QPoint(7, 8) << 9
            << QStringLiteral("https://tiles.example/t?x=7&y=8&z=9");
        QTest::newRow("local folder") << QStringLiteral("file:///srv/tiles/{z}/{x}/{y}.png") << QPoint(1, 2) << 3
                                      << QStringLiteral("file:///srv/tiles/3/1/2.png");
    }

    void tileAddresses()
    {
        QFETCH(QString, serverUrl);
        QFETCH(QPoint, tile);
        QFETCH(int, zoom);
        QFETCH(QString, address);
        OSMMapAdapter adapter(serverUrl);
        QCOMPARE(adapter.query(tile.x(), tile.y(), zoom), QUrl(address));
    }

    void unusableServerUrlsAreRefused_data()
    {
        QTest::addColumn<QString>("serverUrl");
        QTest::newRow("empty") << QString();
        QTest::newRow("no {y}") << QStringLiteral("http://127.0.0.1/{z}/{x}.png");
        QTest::newRow("other scheme") << QStringLiteral("ftp://127.0.0.1/{z}/{x}/{y}.png");
        QTest::newRow("no scheme") << QStringLiteral("127.0.0.1/{z}/{x}/{y}.png");
    }

    void unusableServerUrlsAreRefused()
    {
        QFETCH(QString, serverUrl);
        OSMMapAdapter adapter(serverUrl);
        QCOMPARE(adapter.serverUrl(), QString::fromLatin1(OSMMapAdapter::kDefaultServerUrl));
        QVERIFY(!adapter.setServerUrl(serverUrl));
        QCOMPARE(adapter.serverUrl(), QString::fromLatin1(OSMMapAdapter::kDefaultServerUrl));
    }

    void googleLayerTypes()
    {
        QCOMPARE(int(GoogleMapAdapter::Road), 0);
        QCOMPARE(int(GoogleMapAdapter::Satellite), 1);
        QCOMPARE(int(GoogleMapAdapter::Hybrid), 3);
        QVERIFY(GoogleMapAdapter(GoogleMapAdapter::Road).query(1, 2, 3).toString().contains(QLatin1String("lyrs=m")));
        QVERIFY(
            GoogleMapAdapter(GoogleMapAdapter::Satellite).query(1, 2, 3).toString().contains(QLatin1String("lyrs=s")));
        QVERIFY(GoogleMapAdapter(GoogleMapAdapter::Hybrid).query(1, 2, 3).toString().contains(QLatin1String("lyrs=h")));
        const GoogleMapAdapter own(GoogleMapAdapter::Hybrid, tileUrl(QStringLiteral("/hyb")));
        QCOMPARE(own.query(1, 2, 3), QUrl(m_server.url(QStringLiteral("/hyb/3/1/2.png"))));
    }

    void requestsTheTilesInViewWithUserAgent()
    {
        Map map(tileUrl());
        map.control.show();
        QTRY_VERIFY_WITH_TIMEOUT(map.hasTilesInView(), 10000);

        for (int y = kTop; y <= kBottom; ++y)
            for (int x = kLeft; x <= kRight; ++x)
                QCOMPARE(m_server.tileRequests(kZoom, x, y), 1);
        for (const TileServer::Request &r : m_server.requests()) {
            QCOMPARE(r.headers.value("user-agent"), QByteArray("tst_tilemap/9.8.7"));
            QVERIFY(!r.viaProxy);
            QCOMPARE(r.z, kZoom);
            // At most one tile of margin around the view.
            QVERIFY2(
                r.x >= kLeft - 1 && r.x <= kRight + 1 && r.y >= kTop - 1 && r.y <= kBottom + 1, r.path.constData());
        }
        QCOMPARE(map.colourInTile(kLeft, kTop + 1), TileServer::tileColour("/osm", kZoom, kLeft, kTop + 1));
        QCOMPARE(map.colourInTile(kRight - 1, kBottom), TileServer::tileColour("/osm", kZoom, kRight - 1, kBottom));
    }

    void hiddenMapFetchesNothing()
    {
        Map map(tileUrl());
        QCoreApplication::processEvents();
        QCOMPARE(map.control.tileLoader()->pendingCount(), 0);
        map.control.show();
        QTRY_VERIFY_WITH_TIMEOUT(map.hasTilesInView(), 10000);
    }

    void cachedTilesShowWithTheServerStopped()
    {
        QTemporaryDir cache;
        const QDir cacheDir(cache.path());
        {
            Map first(tileUrl(), &cacheDir);
            first.control.show();
            QTRY_VERIFY_WITH_TIMEOUT(first.hasTilesInView(), 10000);
            QTRY_COMPARE(first.control.tileLoader()->pendingCount(), 0);
        }
        m_server.stop();
        m_server.clearRequests();

        Map second(tileUrl(), &cacheDir);
        second.control.show();
        QTRY_VERIFY_WITH_TIMEOUT(second.hasTilesInView(), 10000);
        QCOMPARE(second.colourInTile(kLeft + 1, kTop + 1), TileServer::tileColour("/osm", kZoom, kLeft + 1, kTop + 1));
        QVERIFY(m_server.requests().isEmpty());
    }

    void tilesGoThroughTheApplicationProxy()
    {
        // A host that only the proxy knows: the tiles can come from nowhere else.
        m_server.requireProxyCredentials("ann", "s3cret");
        QNetworkProxy proxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), m_server.port(),
            QStringLiteral("ann"), QStringLiteral("s3cret"));
        QNetworkProxy::setApplicationProxy(proxy);

        Map map(QStringLiteral("http://tiles.invalid/osm/{z}/{x}/{y}.png"));
        map.control.show();
        QTRY_VERIFY_WITH_TIMEOUT(map.hasTilesInView(), 10000);
        QCOMPARE(map.colourInTile(kLeft, kBottom), TileServer::tileColour("/osm", kZoom, kLeft, kBottom));

        int served = 0;
        for (const TileServer::Request &r : m_server.requests()) {
            QVERIFY(r.viaProxy);
            QVERIFY(r.target.startsWith("http://tiles.invalid/osm/17/"));
            served += r.headers.value("proxy-authorization") == "Basic " + QByteArray("ann:s3cret").toBase64();
        }
        QVERIFY(served >= (kRight - kLeft + 1) * (kBottom - kTop + 1));
    }

    // Whatever a server sends, the tile fails (it is not shown, and the log
    // says why without the address's secrets); the map goes on.
    void hostileTiles_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<QString>("reason");
        const int normal = TileLoader::kDefaultTransferTimeoutMs;
        QImage tile(256, 256, QImage::Format_RGB32);
        tile.fill(Qt::red);
        QTest::newRow("claims 20000 x 20000 pixels")
            << int(TileServer::Body) << blankPng(20000, 20000) << normal << "20000 x 20000 pixels";
        QTest::newRow("larger than a tile") << int(TileServer::Body) << blankPng(512, 512) << normal << "512 x 512";
        QTest::newRow("smaller than a tile") << int(TileServer::Body) << blankPng(16, 16) << normal << "16 x 16";
        QTest::newRow("not square") << int(TileServer::Body) << blankPng(256, 300) << normal << "256 x 300";
        QTest::newRow("not an image") << int(TileServer::Body) << QByteArray("<html>busy</html>") << normal
                                      << "not an image";
        QTest::newRow("a tile padded past the limit")
            << int(TileServer::Body) << png(tile) + QByteArray(TileLoader::kMaxTileBytes, '\0') << normal
            << "longer than";
        QTest::newRow("a reply that never ends") << int(TileServer::Endless) << QByteArray() << normal << "longer than";
        QTest::newRow("a server that never answers")
            << int(TileServer::Silence) << QByteArray() << 500 << "no answer within 500 ms";
        QTest::newRow("not found") << int(TileServer::NotFound) << QByteArray() << normal << "Not Found";
    }

    void hostileTiles()
    {
        QFETCH(int, answer);
        QFETCH(QByteArray, body);
        QFETCH(int, timeoutMs);
        QFETCH(QString, reason);
        m_server.setAnswer("/bad", TileServer::Answer(answer), body);
        LogCapture log;
        const QString address = m_server.url(QStringLiteral("/bad/{z}/{x}/{y}.png?key=K3yK3y"))
                                    .replace(QLatin1String("//"), QLatin1String("//ann:S3cret@"));
        Map map(address);
        map.control.tileLoader()->setTransferTimeout(timeoutMs);
        const QUrl centre = map.adapter.query(kLeft + 1, kTop + 1, kZoom);
        QSignalSpy failed(map.control.tileLoader(), &TileLoader::tileFailed);
        map.control.show();

        QTRY_VERIFY_WITH_TIMEOUT(failed.contains({ centre }), 20000);
        QVERIFY(!map.control.tileLoader()->contains(centre));
        QTRY_COMPARE_WITH_TIMEOUT(map.control.tileLoader()->pendingCount(), 0, 20000);
        m_server.clearAnswers();

        QVERIFY(!log.lines().isEmpty());
        for (const QString &line : log.lines()) {
            QVERIFY2(line.contains(reason), qPrintable(line));
            for (const char *secret : { "ann", "S3cret", "K3yK3y" })
                QVERIFY2(!line.contains(QLatin1String(secret)), qPrintable(line));
            QVERIFY2(line.contains(QStringLiteral("http://\u2026@127.0.0.1:%1/bad/17/").arg(m_server.port())),
                qPrintable(line));
            QVERIFY2(line.contains(QStringLiteral(".png?\u2026")), qPrintable(line));
        }
    }

    // A failed tile is asked for again only after 15 seconds, or at once
    // after the failures were forgotten.
    void failedTileWaitsBeforeTheNextTry_data()
    {
        QTest::addColumn<qint64>("later");
        QTest::addColumn<bool>("forget");
        QTest::addColumn<bool>("asksAgain");
        QTest::newRow("at once") << qint64(0) << false << false;
        QTest::newRow("just before 15 s") << qint64(14999) << false << false;
        QTest::newRow("at 15 s") << qint64(15000) << false << true;
        QTest::newRow("a minute later") << qint64(60000) << false << true;
        QTest::newRow("forgotten") << qint64(0) << true << true;
    }

    void failedTileWaitsBeforeTheNextTry()
    {
        QFETCH(qint64, later);
        QFETCH(bool, forget);
        QFETCH(bool, asksAgain);
        m_server.setAnswer("/gone", TileServer::NotFound);
        qint64 now = 1000000;
        TileLoader loader;
        loader.setClock([&now] { return now; });
        const QUrl url(m_server.url(QStringLiteral("/gone/17/1/2.png")));
        QSignalSpy failed(&loader, &TileLoader::tileFailed);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not loaded")));
        loader.request(url);
        QVERIFY(failed.wait(20000));
        QCOMPARE(m_server.tileRequests(17, 1, 2), 1);

        now += later;
        if (forget)
            loader.forgetFailures();
        if (asksAgain)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not loaded")));
        loader.request(url);
        QCOMPARE(loader.pendingCount(), asksAgain ? 1 : 0);
        if (asksAgain)
            QVERIFY(failed.wait(20000));
        QCOMPARE(m_server.tileRequests(17, 1, 2), asksAgain ? 2 : 1);
        m_server.clearAnswers();
    }

    void dragPansOnlyInPanningMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("pans");
        QTest::newRow("panning") << int(MapControl::Panning) << true;
        QTest::newRow("none") << int(MapControl::None) << false;
    }

    void dragPansOnlyInPanningMode()
    {
        QFETCH(int, mode);
        QFETCH(bool, pans);
        Map map(tileUrl());
        map.control.setMouseMode(MapControl::MouseMode(mode));
        map.control.show();
        QSignalSpy events(&map.control, &MapControl::mouseEventCoordinate);
        QSignalSpy views(&map.control, &MapControl::viewChanged);
        const QPointF before = map.control.currentCoordinate();
        // The point that the drag brings to the centre.
        const QPointF target = map.control.displayToCoordinate(QPoint(256 - 50, 192 - 20));

        QTest::mousePress(&map.control, Qt::LeftButton, {}, QPoint(100, 100));
        QMouseEvent move(QEvent::MouseMove, QPoint(150, 120), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&map.control, &move);
        QTest::mouseRelease(&map.control, Qt::LeftButton, {}, QPoint(150, 120));

        QCOMPARE(events.count(), 3);
        const QPointF now = map.control.currentCoordinate();
        if (pans) {
            QVERIFY(std::abs(now.x() - target.x()) < 1e-5 && std::abs(now.y() - target.y()) < 1e-5);
            QCOMPARE(views.count(), 1);
            QCOMPARE(views.at(0).at(1).toInt(), kZoom);
        } else {
            QCOMPARE(now, before);
            QCOMPARE(views.count(), 0);
        }
    }

    void wheelZoomsAroundTheMouse_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("startZoom");
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("zoom");
        QTest::newRow("in") << true << 17 << 120 << 18;
        QTest::newRow("out") << true << 17 << -240 << 15;
        QTest::newRow("half a step does nothing yet") << true << 17 << 60 << 17;
        QTest::newRow("at the top") << true << 19 << 120 << 19;
        QTest::newRow("at the bottom") << true << 0 << -120 << 0;
        QTest::newRow("down to the bottom") << true << 4 << -600 << 0;
        QTest::newRow("turned off") << false << 17 << 120 << 17;
    }

    void wheelZoomsAroundTheMouse()
    {
        QFETCH(bool, enabled);
        QFETCH(int, startZoom);
        QFETCH(int, delta);
        QFETCH(int, zoom);
        Map map(tileUrl());
        map.control.setZoom(startZoom);
        map.control.enableMouseWheelEvents(enabled);
        map.control.show();
        QSignalSpy wheels(&map.control, &MapControl::mouseWheel);
        const QPoint mouse(400, 100);
        const QPointF under = map.control.displayToCoordinate(mouse);

        QWheelEvent wheel(QPointF(mouse), QPointF(map.control.mapToGlobal(mouse)), QPoint(), QPoint(0, delta),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&map.control, &wheel);

        QCOMPARE(map.control.currentZoom(), zoom);
        QCOMPARE(map.layer.mapadapter()->currentZoom(), zoom);
        QCOMPARE(wheels.count(), 1);
        QCOMPARE(wheels.at(0).at(0).toInt(), delta);
        // The place under the mouse stays there, to the pixel, while the world
        // is wider than the view.
        if (zoom >= 2)
            QVERIFY((map.control.coordinateToWidget(under) - mouse).manhattanLength() <= 1);
    }

    void layersAreDrawnInOrderWhenVisible()
    {
        Map map(tileUrl(QStringLiteral("/below")));
        OSMMapAdapter aboveAdapter(tileUrl(QStringLiteral("/above")));
        MapLayer above(QStringLiteral("above"), &aboveAdapter);
        map.control.addLayer(&above);
        map.control.show();
        QTRY_VERIFY_WITH_TIMEOUT(map.hasTilesInView(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(map.control.tileLoader()->contains(aboveAdapter.query(kLeft, kBottom, kZoom)), 10000);
        QCOMPARE(map.colourInTile(kLeft, kBottom), TileServer::tileColour("/above", kZoom, kLeft, kBottom));

        above.setVisible(false);
        QCOMPARE(map.colourInTile(kLeft, kBottom), TileServer::tileColour("/below", kZoom, kLeft, kBottom));
        QCOMPARE(map.control.layer(QStringLiteral("above")), &above);
        map.control.removeLayer(&above);
        QCOMPARE(map.control.layers().size(), 1);
    }

    void arrivingTilesRepaintOnlyTheirSquares()
    {
        Map map(tileUrl());
        map.control.show();
        QTRY_VERIFY_WITH_TIMEOUT(map.hasTilesInView(), 10000);
        QTRY_COMPARE(map.control.tileLoader()->pendingCount(), 0);

        // Two tiles east: column kRight + 2 is new, the one before it was
        // fetched ahead as the margin.
        map.control.setView(map.adapter.worldToCoordinate(kPlaceWorld + QPointF(512, 0)));
        map.control.repaint();
        PaintRecorder paints;
        map.control.installEventFilter(&paints);
        const int column = kRight + 2;
        QTRY_VERIFY_WITH_TIMEOUT(map.control.tileLoader()->contains(map.adapter.query(column, kTop, kZoom))
                && map.control.tileLoader()->contains(map.adapter.query(column, kBottom, kZoom)),
            10000);
        QCoreApplication::processEvents();

        QVERIFY(!paints.rects.isEmpty());
        const int left = column * 256 - (kTopLeft.x() + 512);
        const QRect square(left, 0, 256, kViewSize.height());
        for (const QRect &r : qAsConst(paints.rects))
            QVERIFY2(square.contains(r),
                qPrintable(QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
    }

    void missingTileShowsItsParentMeanwhile()
    {
        Map map(tileUrl());
        map.control.show();
        QTRY_VERIFY_WITH_TIMEOUT(map.hasTilesInView(), 10000);
        QTRY_COMPARE(map.control.tileLoader()->pendingCount(), 0);
        m_server.stop();

        // Zoom 18 around the centre; the view's middle lies in zoom 17's tile
        // (79129, 41132), which stands in, scaled up, until its children come.
        map.control.zoomIn();
        const QImage shown = map.control.grab().toImage();
        QCOMPARE(shown.pixelColor(256 + 3, 192 + 3), TileServer::tileColour("/osm", kZoom, 79129, 41132));
    }

    void clicksFindTheTopmostTouchedGeometry()
    {
        Map map(tileUrl());
        map.control.show();
        QSignalSpy clicks(&map.control, &MapControl::geometryClicked);
        Point dot(kPlace.x(), kPlace.y(), QStringLiteral("dot"));
        // A line through the view's centre, 60 pixels long, left to right.
        const QPointF west = map.control.displayToCoordinate(QPoint(200, 100));
        const QPointF east = map.control.displayToCoordinate(QPoint(260, 100));
        Curve line({ west, east }, QStringLiteral("line"), QPen(Qt::blue, 3));
        map.layer.addGeometry(&line);
        map.layer.addGeometry(&dot);
        map.layer.addGeometry(&dot);
        QCOMPARE(map.layer.geometries().size(), 2);

        const QPoint centre = widgetPoint(kPlaceWorld);
        QTest::mouseClick(&map.control, Qt::LeftButton, {}, centre);
        QTest::mouseClick(&map.control, Qt::LeftButton, {}, QPoint(230, 101));
        QTest::mouseClick(&map.control, Qt::LeftButton, {}, QPoint(230, 120));
        QCOMPARE(clicks.count(), 2);
        QCOMPARE(clicks.at(0).at(0).value<Geometry *>(), &dot);
        QCOMPARE(clicks.at(1).at(0).value<Geometry *>(), &line);

        // Dragging is not clicking.
        QTest::mousePress(&map.control, Qt::LeftButton, {}, centre);
        QMouseEvent move(QEvent::MouseMove, centre + QPoint(1, 0), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&map.control, &move);
        QTest::mouseRelease(&map.control, Qt::LeftButton, {}, centre + QPoint(1, 0));
        QCOMPARE(clicks.count(), 2);
    }

    void imagePointStandsOnItsAlignment_data()
    {
        QTest::addColumn<int>("alignment");
        QTest::addColumn<QPoint>("inside");
        QTest::addColumn<QPoint>("outside");
        QTest::newRow("bottom middle") << int(Point::BottomMiddle) << QPoint(0, -2) << QPoint(0, 2);
        QTest::newRow("top left") << int(Point::TopLeft) << QPoint(2, 2) << QPoint(-2, -2);
        QTest::newRow("middle") << int(Point::Middle) << QPoint(-4, 4) << QPoint(0, 12);
    }

    void imagePointStandsOnItsAlignment()
    {
        QFETCH(int, alignment);
        QFETCH(QPoint, inside);
        QFETCH(QPoint, outside);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("pin.png"));
        QImage pin(20, 20, QImage::Format_RGB32);
        pin.fill(Qt::red);
        QVERIFY(pin.save(file));

        Map map(tileUrl());
        m_server.stop();
        map.control.show();
        ImagePoint point(kPlace.x(), kPlace.y(), file, QStringLiteral("pin"), Point::Alignment(alignment));
        map.layer.addGeometry(&point);
        const QPoint at = widgetPoint(kPlaceWorld);
        QImage shown = map.control.grab().toImage();
        QCOMPARE(shown.pixelColor(at + inside), QColor(Qt::red));
        QVERIFY(shown.pixelColor(at + outside) != QColor(Qt::red));

        point.setVisible(false);
        shown = map.control.grab().toImage();
        QVERIFY(shown.pixelColor(at + inside) != QColor(Qt::red));
    }
};

QTEST_MAIN(tst_tilemap)
#include "tst_tilemap.moc"
