/*
 * Runs real map controls, adapters and tile loaders against a local tile server, and checks the
 * projection and geodesy functions against fixed numbers. Most map tests build a Map, show it,
 * wait until its loader holds the expected tiles, then compare grabbed pixels with the colour the
 * server gives each tile. Error tests make the server or a proxy misbehave, then read the loader's
 * signals, the log and the line shown over the map. The tests share one server and the
 * application-wide proxy, which init() resets before each test and data row. The pixel positions
 * they use follow from one fixed place, zoom and view size.
 */
#include "curve.h"
#include "geodesy.h"
#include "layer.h"
#include "mapadapter.h"
#include "mapcontrol.h"
#include "point.h"
#include "tileloader.h"
#include "testhelpers.h"
#include "tileserver.h"

#include <QBuffer>
#include <QLabel>
#include <QNetworkProxy>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

#include <sys/stat.h>

using namespace tilemap;

namespace {

// Moscow's south-west, the map window's default place, at zoom 17; its world
// pixel worked out apart from the code under test.
const QPointF kPlace(37.33437, 55.50882);
// The world is 256 * 2^17 = 33,554,432 pixels on a side here, so tile columns and rows run from 0
// to 131,071.
const int kZoom = 17;
// For x: (37.33437 + 180) / 360 * 33,554,432 = 20,257,031.498. The y value counts southwards from
// the north edge of the world.
const QPointF kPlaceWorld(20257031.49841067, 10529981.533893727);
// Two tiles wide and one and a half high, yet the view touches three columns and three rows,
// because it begins 7 pixels into column 79128 and 253 pixels into row 41131. Column kRight
// therefore shows as a strip 7 pixels wide and row kTop as one 3 pixels high. A new size or place
// changes the tile range below and the pixels the tests probe.
const QSize kViewSize(512, 384);
// World pixel under the widget's top-left corner: half the view (256, 192) back from the centre,
// which gives (20256775, 10529789). Subtracting it turns a world pixel of zoom 17 into a widget
// position.
const QPoint kTopLeft(qFloor(kPlaceWorld.x() - 256), qFloor(kPlaceWorld.y() - 192));
// The tiles in that view.
const int kLeft = 79128, kRight = 79130, kTop = 41131, kBottom = 41133;

// One map control with one tile layer fed by a TileServer.
struct Map
{
    // The control is left hidden, so a test can still set timeouts, attach spies or add layers
    // before show() starts the fetching. The layer refers to the adapter and the control to the
    // layer, so the members are declared in that order and destroyed in the reverse one, the
    // control first.
    explicit Map(const QString &serverUrl, const QDir *cache = nullptr)
        : adapter(serverUrl)
        , layer(QStringLiteral("tiles"), &adapter)
    {
        // Set up before the layer is added and before anything is shown, so that even the first
        // tiles go through the cache.
        if (cache)
            control.enablePersistentCache(*cache, 10);
        // Crosshairs would be drawn over the map and could cover a pixel whose colour a test
        // compares.
        control.showCrosshairs(false);
        control.resize(kViewSize);
        control.addLayer(&layer);
        control.setZoom(kZoom);
        control.setView(kPlace);
    }

    // Asks the loader about each of the nine tiles by the address the adapter makes for it, and
    // does not wait itself: tests poll it with the QTRY macros. Tiles fetched as a margin around
    // the view do not count, so requests may still be pending when it returns true.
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
        // Column kLeft starts at widget x = -7, so its probe lands at 9. The probe has to fall
        // inside the widget: row kTop would give y = -253 + 16 = -237 and column kRight x = 505 +
        // 16 = 521, both outside the 512 x 384 view. Callers therefore use kTop + 1 or kBottom,
        // and kLeft to kRight - 1.
        const QPoint at = QPoint(x * 256, y * 256) - kTopLeft + QPoint(16, 16);
        // grab() renders the widget on the spot, so the colour reflects the present state without
        // waiting for a paint event.
        return control.grab().toImage().pixelColor(at);
    }

    // Must outlive the layer, which is built with a pointer to it.
    OSMMapAdapter adapter;
    MapLayer layer;
    MapControl control;
};

// Notes the area of every repaint of the widget it watches.
struct PaintRecorder : QObject
{
    // In widget coordinates; a paint event of several pieces is noted as their bounding rectangle.
    QList<QRect> rects;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            rects << static_cast<QPaintEvent *>(event)->rect();
        // False lets the event go on to the widget, which still paints as usual.
        return false;
    }
};

// Rounds to the nearest pixel before subtracting the floored corner, so kPlaceWorld comes out as
// (256, 193), not (256, 192). Valid while the view is the one Map sets up at zoom 17.
QPoint widgetPoint(const QPointF &world)
{
    return world.toPoint() - kTopLeft;
}

// Encodes in memory; the buffer writes straight into `bytes`, which is returned complete because a
// PNG is finished when save() returns.
QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// `bytes` compressed by gzip, as a server sends them with Content-Encoding: gzip.
QByteArray gzip(const QByteArray &bytes)
{
    // Runs the gzip program, which must be on the path. An empty result means that it did not
    // start or did not finish within 30 seconds.
    QProcess process;
    process.start(QStringLiteral("gzip"), { QStringLiteral("-c") });
    if (!process.waitForStarted(30000))
        return QByteArray();
    process.write(bytes);
    // Gives gzip its end of input. Without it the process would go on waiting for more and
    // waitForFinished() would time out.
    process.closeWriteChannel();
    if (!process.waitForFinished(30000))
        return QByteArray();
    return process.readAllStandardOutput();
}

// A one-bit image compresses to almost nothing, however large it claims to be.
QByteArray blankPng(int width, int height)
{
    // One bit a pixel keeps even 20000 x 20000 at 2,500 bytes a row, 50 MB in memory, before PNG
    // shrinks it. At 32 bits it would take 1.6 GB.
    QImage image(width, height, QImage::Format_Mono);
    // A new QImage holds uninitialised memory; filling it makes the rows equal, and so
    // compressible.
    image.fill(0);
    return png(image);
}

// The tiles whose failure a spy on TileLoader::tileFailed has seen.
QList<QUrl> failedTiles(const QSignalSpy &spy)
{
    // The URL is the signal's first argument. A tile that failed more than once is listed as
    // often.
    QList<QUrl> urls;
    for (const QList<QVariant> &arguments : spy)
        urls << arguments.first().toUrl();
    return urls;
}

// The warnings of the code under test, while a LogCapture lives.
struct LogCapture
{
    // A Qt message handler is a plain function with no object behind it, hence the static members.
    // They allow one LogCapture at a time: a second one would save handler() itself as the
    // previous handler, and passing a message on would then call itself without end.
    LogCapture() { s_previous = qInstallMessageHandler(&LogCapture::handler); }
    ~LogCapture()
    {
        // Puts the old handler back before the lines are cleared, so the next LogCapture starts
        // with an empty list.
        qInstallMessageHandler(s_previous);
        s_lines.clear();
    }
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // Warnings are kept here and not passed on, so they do not reach the test log; other
        // kinds, fatal ones included, go to the handler installed before.
        if (type == QtWarningMsg)
            s_lines << message;
        else
            s_previous(type, context, message);
    }
    static QStringList lines() { return s_lines; }

    static QtMessageHandler s_previous;
    static QStringList s_lines;
};
// Set when a LogCapture is built, before it is needed for passing a message on.
QtMessageHandler LogCapture::s_previous = nullptr;
QStringList LogCapture::s_lines;

} // namespace

// Each private slot is one test, run by QtTest. A slot whose name ends in _data fills the table
// for the test of the same name, which then runs once for each row and reads its columns with
// QFETCH under the same names and types.
class tst_tilemap : public QObject
{
    Q_OBJECT

    TileServer m_server;

    // A template for an adapter: the braces stay in the text, and the adapter fills in zoom,
    // column and row. The prefix separates tile sets on one server, since both the answers set for
    // a test and the tile colours depend on it.
    QString tileUrl(const QString &prefix = QStringLiteral("/osm")) const
    {
        return m_server.url(prefix + QStringLiteral("/{z}/{x}/{y}.png"));
    }

private slots:
    void initTestCase()
    {
        // Name and version make up the User-Agent that requestsTheTilesInViewWithUserAgent()
        // expects, "tst_tilemap/9.8.7", so they are set before any request goes out.
        QCoreApplication::setApplicationName(QStringLiteral("tst_tilemap"));
        QCoreApplication::setApplicationVersion(QStringLiteral("9.8.7"));
        QVERIFY(m_server.start());
    }

    // Runs before each test and each data row, so what one row did to the server or the proxy does
    // not reach the next.
    void init()
    {
        // A test may have stopped the server; it comes back on the same port.
        m_server.stop();
        // The request list and the answers are cleared after the restart, so a test starts
        // counting from nothing.
        QVERIFY(m_server.start());
        m_server.clearRequests();
        m_server.requireProxyCredentials(QByteArray(), QByteArray());
        m_server.clearAnswers();
        // The proxy is a setting of the whole application; one left by an earlier test would
        // divert all later requests.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    }

    // Display points here are world pixels at the given zoom, with (0, 0) in the north-west. At
    // zoom 3 the world is 256 * 8 = 2048 pixels wide, so the south-east corner is (2048, 2048).
    // Latitude 89.9 lies beyond the square map and is clamped to its top edge, y = 0.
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
        // Checks both directions: the coordinate must give exactly the expected whole pixel, and
        // that pixel must lead back to nearly the same coordinate. For a latitude beyond the limit
        // the way back gives the limit, hence the qBound in the expected value.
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
        // 360 / worldSize is the longitude one pixel spans, 1.40625 degrees at zoom 0. A pixel
        // spans no more latitude than that, least of all near the poles, so one tolerance serves
        // both axes.
        QVERIFY2(std::abs(back.x() - expected.x()) < tolerance && std::abs(back.y() - expected.y()) < tolerance,
            qPrintable(QStringLiteral("%1, %2").arg(back.x(), 0, 'f', 8).arg(back.y(), 0, 'f', 8)));
    }

    // Known distances, worked out apart from the code under test (from the
    // angle between the points' vectors on the same sphere).
    void distances_data()
    {
        // The first two rows fix the radius of the sphere: 111195.080 m a degree, and a quarter
        // circle of 10007557.221 m, both mean 6,371,008.8 m.
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<double>("metres");
        QTest::newRow("one degree along a meridian") << QPointF(0, 0) << QPointF(0, 1) << 111195.080;
        QTest::newRow("a quarter of the equator") << QPointF(0, 0) << QPointF(90, 0) << 10007557.221;
        QTest::newRow("Moscow to Saint Petersburg")
            << QPointF(37.6175, 55.7520) << QPointF(30.3158, 59.9391) << 634497.706;
        QTest::newRow("London to Paris") << QPointF(-0.1276, 51.5072) << QPointF(2.3522, 48.8566) << 343530.340;
        QTest::newRow("two stops in a street") << QPointF(37.6173, 55.7558) << QPointF(37.6188, 55.7551) << 121.934;
        QTest::newRow("the same point") << QPointF(37.6173, 55.7558) << QPointF(37.6173, 55.7558) << 0.0;
    }

    void distances()
    {
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        QFETCH(double, metres);
        QVERIFY2(std::abs(distanceMetres(from, to) - metres) < 0.5,
            qPrintable(QString::number(distanceMetres(from, to), 'f', 3)));
        // Distance must not depend on the order of the points.
        QVERIFY(std::abs(distanceMetres(to, from) - metres) < 0.5);
    }

    // Bearings are degrees clockwise from north. On the same sphere as distances(), 100 m north is
    // 100 / 111195.080 = 0.00089932 degrees. Going east the latitude drops by 0.00000001, as a
    // great circle leaves the parallel it starts along.
    void destinations_data()
    {
        QTest::addColumn<double>("metres");
        QTest::addColumn<double>("bearing");
        QTest::addColumn<QPointF>("expected");
        QTest::newRow("100 m north") << 100.0 << 0.0 << QPointF(37.6, 55.750899320);
        QTest::newRow("100 m east") << 100.0 << 90.0 << QPointF(37.601597926, 55.749999990);
        QTest::newRow("100 m south") << 100.0 << 180.0 << QPointF(37.6, 55.749100680);
        QTest::newRow("1 km north-east") << 1000.0 << 45.0 << QPointF(37.611300882, 55.756358637);
    }

    void destinations()
    {
        QFETCH(double, metres);
        QFETCH(double, bearing);
        QFETCH(QPointF, expected);
        const QPointF to = destination(QPointF(37.6, 55.75), metres, bearing);
        // 1e-8 degrees of latitude is about a millimetre on the ground.
        QVERIFY2(std::abs(to.x() - expected.x()) < 1e-8 && std::abs(to.y() - expected.y()) < 1e-8,
            qPrintable(QStringLiteral("%1, %2").arg(to.x(), 0, 'f', 9).arg(to.y(), 0, 'f', 9)));
    }

    // At the equator zoom 0 spreads the circumference over 256 pixels, 156543.034 m each. Each
    // further zoom halves that, and the cosine of the latitude shrinks it: 156543.034 / 131072 *
    // cos(55.75) = 0.672174. Southern latitudes count like northern ones.
    void scale_data()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<int>("zoom");
        QTest::addColumn<double>("metres");
        QTest::newRow("the world at zoom 0") << 0.0 << 0 << 156543.033928041;
        QTest::newRow("55.75 N, zoom 17") << 55.75 << 17 << 0.672174003;
        QTest::newRow("55.75 N, zoom 18") << 55.75 << 18 << 0.336087001;
        QTest::newRow("10 S, zoom 17") << -10.0 << 17 << 1.176184032;
    }

    void scale()
    {
        QFETCH(double, latitude);
        QFETCH(int, zoom);
        QFETCH(double, metres);
        QVERIFY(std::abs(metresPerPixel(latitude, zoom) - metres) < 1e-6);
    }

    // Round on the screen at the map's scale at 55.75 N (where a pixel of
    // zoom 0 spans 88,103 m): the points worked out apart from the code.
    void circleOf100MetresAt5575North()
    {
        // The outline follows the map's sphere, whose equator is 156543.034 * 256 m long (radius
        // 6,378,137 m), while distanceMetres() uses 6,371,008.8 m. Measured that way the 100 m
        // radius comes out near 99.89 m, which is why the last check allows 0.2 m.
        const QPointF centre(37.6, 55.75);
        const QList<QPointF> outline = circleOutline(centre, 100, 96);
        // The outline is open: 96 different points 3.75 degrees apart, without the first one
        // repeated at the end.
        QCOMPARE(outline.size(), 96);
        // Due north first, then clockwise: east a quarter of the way round,
        // south half way.
        QVERIFY(std::abs(outline.first().x() - 37.6) < 1e-9 && std::abs(outline.first().y() - 55.7508983049) < 1e-9);
        QVERIFY(std::abs(outline.at(24).x() - 37.6015961397) < 1e-9 && std::abs(outline.at(24).y() - 55.75) < 1e-9);
        QVERIFY(std::abs(outline.at(48).x() - 37.6) < 1e-9 && std::abs(outline.at(48).y() - 55.7491016744) < 1e-9);
        // The point after due north lies to its east, so the outline runs clockwise.
        QVERIFY(outline.at(1).x() > centre.x());
        // On the ground, as far as the map's sphere differs from the Earth's.
        for (const QPointF &p : outline)
            QVERIFY(std::abs(distanceMetres(centre, p) - 100) < 0.2);
    }

    // The sector runs clockwise from `from` to `to`, and `to` may be the smaller number: 350 to 10
    // passes through north and sweeps 20 degrees, not 340.
    void sectors_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<double>("sweep");
        QTest::newRow("across north") << 350.0 << 10.0 << 20.0;
        QTest::newRow("east half") << 0.0 << 180.0 << 180.0;
        QTest::newRow("negative bearings") << -30.0 << 30.0 << 60.0;
        QTest::newRow("all round") << 0.0 << 360.0 << 360.0;
    }

    void sectors()
    {
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(double, sweep);
        const QPointF centre(37.6, 55.75);
        const QList<QPointF> outline = sectorOutline(centre, 100, from, to, 96);
        QCOMPARE(outline.first(), centre);
        // 96 is the number of steps for a full circle. A sector takes its share rounded up: 20 *
        // 96 / 360 = 5.33 gives 6 steps of 3.33 degrees.
        const int steps = int(std::ceil(sweep * 96 / 360));
        // The centre comes first, then both ends of the arc with the points between: 6 steps make
        // 7 arc points and 8 in all. For the full circle the arc's last point falls on its first,
        // giving 98.
        QCOMPARE(outline.size(), steps + 2);
        // On the circle the map draws (88,103 m to a pixel of zoom 0 here),
        // from one edge to the other in even steps.
        const QPointF middle = MapAdapter::coordinateToWorld(centre, 0);
        // Starts at 1 to leave out the centre, which has no bearing.
        for (int i = 1; i < outline.size(); ++i) {
            const QPointF d = MapAdapter::coordinateToWorld(outline.at(i), 0) - middle;
            QVERIFY(std::abs(std::hypot(d.x(), d.y()) * 88103.191 / 100 - 1) < 1e-5);
            // World y grows southwards, so -d.y() points north; with x as the first argument atan2
            // gives the angle clockwise from north.
            const double bearing = qRadiansToDegrees(std::atan2(d.x(), -d.y()));
            const double expected = from + sweep * (i - 1) / steps;
            // atan2 returns -180 to 180 while the expected bearing may be 350 or more. remainder()
            // takes out whole turns, so -10 and 350 count as equal.
            QVERIFY2(std::abs(std::remainder(bearing - expected, 360.0)) < 1e-6, qPrintable(QString::number(bearing)));
        }
    }

    void fittingAView_data()
    {
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<int>("margin");
        QTest::addColumn<int>("minZoom");
        QTest::addColumn<int>("zoom");
        QTest::addColumn<QPointF>("centre");
        // 1.40625 degrees of longitude are 2^z pixels at zoom z.
        const QList<QPointF> equator = { QPointF(0, 0), QPointF(1.40625, 0) };
        // The view is 800 x 600 and the margin comes off each side. The points lie 512 pixels
        // apart at zoom 9 and 1024 at zoom 10. A margin of 140 leaves 800 - 280 = 520, enough for
        // zoom 9; one of 150 leaves 500, so zoom 8 is chosen.
        QTest::newRow("wide, no margin") << equator << 0 << 0 << 9 << QPointF(0.703125, 0);
        QTest::newRow("wide, a margin that still leaves 512") << equator << 140 << 0 << 9 << QPointF(0.703125, 0);
        QTest::newRow("wide, a margin that leaves less") << equator << 150 << 0 << 8 << QPointF(0.703125, 0);
        // 0.1 degrees of latitude at 55.75 N: 0.12635 pixels at zoom 0.
        QTest::newRow("tall") << QList<QPointF>({ QPointF(37.6, 55.70), QPointF(37.6, 55.80), QPointF(37.6, 55.75) })
                              << 0 << 0 << 12 << QPointF(37.6, 55.750032042);
        // A single point has no extent and would fit at any zoom; the highest zoom passed in, 17,
        // decides.
        QTest::newRow("one point") << QList<QPointF>({ QPointF(37.6, 55.75) }) << 20 << 0 << 17 << QPointF(37.6, 55.75);
        QTest::newRow("close points stop at the highest zoom")
            << QList<QPointF>({ QPointF(37.6, 55.75), QPointF(37.6001, 55.75) }) << 20 << 0 << 17
            << QPointF(37.60005, 55.75);
        // 358 degrees are about 2037 pixels at zoom 3, far more than the view's 800, but the
        // lowest zoom allowed wins over fitting and the call still succeeds.
        QTest::newRow("the whole world stops at the lowest zoom")
            << QList<QPointF>({ QPointF(-179, 0), QPointF(179, 0) }) << 0 << 3 << 3 << QPointF(0, 0);
    }

    void fittingAView()
    {
        QFETCH(QList<QPointF>, points);
        QFETCH(int, margin);
        QFETCH(int, minZoom);
        QFETCH(int, zoom);
        QFETCH(QPointF, centre);
        FittedView view;
        QVERIFY(fitView(points, QSize(800, 600), margin, minZoom, 17, &view));
        QCOMPARE(view.zoom, zoom);
        // The centre is the middle in world pixels, not in degrees. Mercator stretches latitudes
        // towards the pole, so between 55.70 and 55.80 it is 55.750032042 rather than 55.75.
        QVERIFY2(std::abs(view.centre.x() - centre.x()) < 1e-9 && std::abs(view.centre.y() - centre.y()) < 1e-9,
            qPrintable(QStringLiteral("%1, %2").arg(view.centre.x(), 0, 'f', 9).arg(view.centre.y(), 0, 'f', 9)));
    }

    void fittingNothing()
    {
        FittedView view;
        // A value to recognise: without points the call returns false and leaves the result as it
        // was.
        view.zoom = 5;
        QVERIFY(!fitView({}, QSize(800, 600), 0, 0, 17, &view));
        QCOMPARE(view.zoom, 5);
    }

    void zoomIsClampedToTheAdapter()
    {
        OSMMapAdapter adapter;
        adapter.setZoom(25);
        QCOMPARE(adapter.currentZoom(), 19);
        adapter.setZoom(-3);
        QCOMPARE(adapter.currentZoom(), 0);
    }

    // Columns wrap round the world, which is 2^zoom tiles wide: column -1 at zoom 1 becomes 1, and
    // column 9 at zoom 3 becomes 9 - 8 = 1. The placeholders may stand anywhere in the address,
    // the query part included, and file addresses are accepted too.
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
        // The constructor falls back to the default server for an unusable address, whereas
        // setServerUrl() reports it by returning false and keeps the address in use.
        QFETCH(QString, serverUrl);
        OSMMapAdapter adapter(serverUrl);
        QCOMPARE(adapter.serverUrl(), QString::fromLatin1(OSMMapAdapter::kDefaultServerUrl));
        QVERIFY(!adapter.setServerUrl(serverUrl));
        QCOMPARE(adapter.serverUrl(), QString::fromLatin1(OSMMapAdapter::kDefaultServerUrl));
    }

    void googleLayerTypes()
    {
        // The numbers themselves are fixed here, so reordering the enumerators makes the test
        // fail.
        QCOMPARE(int(GoogleMapAdapter::Road), 0);
        QCOMPARE(int(GoogleMapAdapter::Satellite), 1);
        QCOMPARE(int(GoogleMapAdapter::Hybrid), 3);
        QVERIFY(GoogleMapAdapter(GoogleMapAdapter::Road).query(1, 2, 3).toString().contains(QLatin1String("lyrs=m")));
        QVERIFY(
            GoogleMapAdapter(GoogleMapAdapter::Satellite).query(1, 2, 3).toString().contains(QLatin1String("lyrs=s")));
        QVERIFY(GoogleMapAdapter(GoogleMapAdapter::Hybrid).query(1, 2, 3).toString().contains(QLatin1String("lyrs=h")));
        // An address given to the constructor replaces the built-in one; query(1, 2, 3) takes x, y
        // and zoom, so the path reads 3/1/2.
        const GoogleMapAdapter own(GoogleMapAdapter::Hybrid, tileUrl(QStringLiteral("/hyb")));
        QCOMPARE(own.query(1, 2, 3), QUrl(m_server.url(QStringLiteral("/hyb/3/1/2.png"))));
    }

    void requestsTheTilesInViewWithUserAgent()
    {
        // Checks the traffic as well as the picture: each tile in view is asked for exactly once,
        // directly and with the application's User-Agent.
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
        // Waiting for the loader first matters: until the tile has come, the pixel would show
        // something else.
        QCOMPARE(map.colourInTile(kLeft, kTop + 1), TileServer::tileColour("/osm", kZoom, kLeft, kTop + 1));
        QCOMPARE(map.colourInTile(kRight - 1, kBottom), TileServer::tileColour("/osm", kZoom, kRight - 1, kBottom));
    }

    void hiddenMapFetchesNothing()
    {
        // The view is already set, but without show() no tile may be requested, not even after the
        // event loop has run once. Showing the same control then starts the loading.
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
            // Lives in its own block, so its loader and the tiles in its memory are gone before
            // the second map starts. What the second map shows can then come only from the
            // directory on disk.
            Map first(tileUrl(), &cacheDir);
            first.control.show();
            QTRY_VERIFY_WITH_TIMEOUT(first.hasTilesInView(), 10000);
            // The tiles in view may be there while margin tiles are still on their way; this lets
            // them finish before the map is destroyed.
            QTRY_COMPARE(first.control.tileLoader()->pendingCount(), 0);
        }
        m_server.stop();
        // Forgets the first map's requests, so that the empty list at the end speaks for the
        // second map alone.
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
        // The tile server plays the proxy itself, on its usual port, and asks for the login set
        // above.
        QNetworkProxy proxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), m_server.port(),
            QStringLiteral("ann"), QStringLiteral("s3cret"));
        QNetworkProxy::setApplicationProxy(proxy);

        // The .invalid domain is reserved and does not resolve, so a request that went round the
        // proxy would fail.
        Map map(QStringLiteral("http://tiles.invalid/osm/{z}/{x}/{y}.png"));
        map.control.show();
        QTRY_VERIFY_WITH_TIMEOUT(map.hasTilesInView(), 10000);
        QCOMPARE(map.colourInTile(kLeft, kBottom), TileServer::tileColour("/osm", kZoom, kLeft, kBottom));

        int served = 0;
        for (const TileServer::Request &r : m_server.requests()) {
            QVERIFY(r.viaProxy);
            // A request to a proxy carries the whole address in its request line, where one to the
            // server itself has just the path.
            QVERIFY(r.target.startsWith("http://tiles.invalid/osm/17/"));
            // Counts the requests with the right login. One sent before the proxy asked for it
            // carries none, and margin tiles add more, so the total is checked as at least the
            // nine tiles in view, not as an exact number.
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
        // Rows that do not test the timeout keep the loader's own, so that a slow machine does not
        // turn their failure into a timeout.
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
        // The bytes begin with a complete, valid tile of the right size, so the length of the
        // reply is the one reason to refuse it.
        QTest::newRow("a tile padded past the limit")
            << int(TileServer::Body) << png(tile) + QByteArray(TileLoader::kMaxTileBytes, '\0') << normal
            << "longer than";
        QTest::newRow("a reply that never ends") << int(TileServer::Endless) << QByteArray() << normal << "longer than";
        // 64 MiB once inflated; the bytes as they come are no image.
        QTest::newRow("gzip that inflates past the limit")
            << int(TileServer::Gzip) << gzip(png(tile) + QByteArray(64 * 1024 * 1024, '\0')) << normal
            << "not an image";
        // Only this row shortens the wait, to 500 ms, and the log must name that figure.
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
        // Puts a user name and password into the address, beside the key in its query. The three
        // must be missing from the log further down.
        const QString address = m_server.url(QStringLiteral("/bad/{z}/{x}/{y}.png?key=K3yK3y"))
                                    .replace(QLatin1String("//"), QLatin1String("//ann:S3cret@"));
        Map map(address);
        // Set before show(), since the requests start there and would otherwise run with the old
        // timeout. The spy is attached early for the same reason: it would miss failures emitted
        // before it existed.
        map.control.tileLoader()->setTransferTimeout(timeoutMs);
        const QUrl centre = map.adapter.query(kLeft + 1, kTop + 1, kZoom);
        QSignalSpy failed(map.control.tileLoader(), &TileLoader::tileFailed);
        map.control.show();

        QTRY_VERIFY_WITH_TIMEOUT(failedTiles(failed).contains(centre), 20000);
        QVERIFY(!map.control.tileLoader()->contains(centre));
        // Waits until no request is left, so that the log lines checked below are complete.
        QTRY_COMPARE_WITH_TIMEOUT(map.control.tileLoader()->pendingCount(), 0, 20000);
        m_server.clearAnswers();

        // Compressed replies are not asked for, as Qt would inflate them whole.
        QVERIFY(!m_server.requests().isEmpty());
        for (const TileServer::Request &request : m_server.requests())
            QCOMPARE(request.headers.value("accept-encoding"), QByteArray("identity"));
        QVERIFY(!log.lines().isEmpty());
        for (const QString &line : log.lines()) {
            // Each captured warning must carry this row's reason, so an unrelated warning from the
            // code would fail the test too.
            QVERIFY2(line.contains(reason), qPrintable(line));
            for (const char *secret : { "ann", "S3cret", "K3yK3y" })
                QVERIFY2(!line.contains(QLatin1String(secret)), qPrintable(line));
            // The user part and the query are each replaced by one ellipsis, while scheme, host,
            // port and path stay readable.
            QVERIFY2(line.contains(QStringLiteral("http://\u2026@127.0.0.1:%1/bad/17/").arg(m_server.port())),
                qPrintable(line));
            QVERIFY2(line.contains(QStringLiteral(".png?\u2026")), qPrintable(line));
        }
    }

    // Tiles that fail are not just blank: one line over the map names the
    // server and the reason, until a tile of that server comes.
    void failingTilesAreNamedOverTheMap_data()
    {
        // `fault` picks the branch that breaks something in the test, and again the one that mends
        // it. The server's port is not known in this table, so an empty host is filled in by the
        // test.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("host"); // as the line names it; empty: the tile server's
        QTest::addColumn<QString>("reason");
        QTest::newRow("refused port") << "refused" << QString() << "connection refused";
        QTest::newRow("server answers errors") << "404" << QString() << "the server answered 404 Not Found";
        QTest::newRow("not a tile") << "html" << QString() << "the answer is not a map tile";
        QTest::newRow("proxy refuses") << "proxy down" << "tiles.invalid" << "the proxy refused the connection";
        // Qt keeps a refused proxy login for as long as the network manager
        // lives; the map window makes a new map for new proxy settings.
        QTest::newRow("proxy wants a password")
            << "proxy login" << "tiles.invalid" << "the proxy asks for a user name and password";
    }

    void failingTilesAreNamedOverTheMap()
    {
        QFETCH(QString, fault);
        QFETCH(QString, host);
        QFETCH(QString, reason);
        QString address = tileUrl(QStringLiteral("/bad"));
        // A host that only the proxy knows.
        const QString behindProxy = QStringLiteral("http://tiles.invalid/bad/{z}/{x}/{y}.png");
        // A second server that plays the proxy. It is started even for the "proxy down" row,
        // because its port is needed to set up the proxy before it is stopped. It is declared
        // before the map and so outlives it.
        TileServer proxy;
        QVERIFY(proxy.start());
        const QNetworkProxy toProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port());
        if (fault == QLatin1String("refused")) {
            m_server.stop();
        } else if (fault == QLatin1String("404")) {
            m_server.setAnswer("/bad", TileServer::NotFound);
        } else if (fault == QLatin1String("html")) {
            m_server.setAnswer("/bad", TileServer::Body, "<html>busy</html>");
        } else {
            // Both proxy faults use the host that only the proxy knows. The line over the map
            // names that tile host, although the proxy is what fails.
            if (fault == QLatin1String("proxy down"))
                proxy.stop();
            else
                proxy.requireProxyCredentials("ann", "s3cret");
            QNetworkProxy::setApplicationProxy(toProxy);
            address = behindProxy;
        }
        if (host.isEmpty())
            host = QStringLiteral("127.0.0.1:%1").arg(m_server.port());

        LogCapture log;
        Map map(address);
        // Wide enough for the whole line.
        map.control.resize(1400, kViewSize.height());
        map.control.show();
        auto *line = map.control.findChild<QLabel *>(QStringLiteral("tileFailureLine"));
        QVERIFY(line);
        // Nothing has failed yet, so the line exists but stays hidden until the first failure.
        QVERIFY(!line->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(line->isVisible(), 20000);
        QCOMPARE(line->text(), QStringLiteral("Map tiles from %1 are not loading: %2").arg(host, reason));
        QCOMPARE(line->geometry().top(), 0);
        QCOMPARE(line->width(), map.control.width());
        // The rest mends the fault within one map, which the rejected login does not allow, as
        // noted in the table.
        if (fault == QLatin1String("proxy login"))
            return;

        // Mended: the next tile that comes takes the line away. The answers
        // already on their way fail first.
        QTRY_COMPARE_WITH_TIMEOUT(map.control.tileLoader()->pendingCount(), 0, 20000);
        // Each fault is undone in its own way: a stopped server or proxy starts again on its old
        // port, and clearAnswers() ends the 404 and HTML answers.
        if (fault == QLatin1String("refused"))
            QVERIFY(m_server.start());
        if (fault == QLatin1String("proxy down"))
            QVERIFY(proxy.start());
        m_server.clearAnswers();
        // The view has not changed, so the test asks for the tiles itself.
        map.control.updateRequestNew();
        QTRY_VERIFY2_WITH_TIMEOUT(map.hasTilesInView(), qPrintable(log.lines().join("\n")), 20000);
        QVERIFY(!line->isVisible());
    }

    // A server that comes back fills the map, and takes the line away,
    // without the user moving the map.
    void aServerThatComesBackFillsTheMap()
    {
        m_server.stop();
        LogCapture log;
        Map map(tileUrl());
        // Shorter than the usual wait of 15 seconds, so the next try comes soon after the server
        // is back. Nothing below calls updateRequestNew() or moves the view: the control has to
        // ask again by itself.
        map.control.tileLoader()->setRetryAfter(300);
        map.control.show();
        auto *line = map.control.findChild<QLabel *>(QStringLiteral("tileFailureLine"));
        QVERIFY(line);
        QTRY_VERIFY_WITH_TIMEOUT(line->isVisible(), 20000);
        QVERIFY(m_server.start());
        QTRY_VERIFY_WITH_TIMEOUT(map.hasTilesInView(), 20000);
        QTRY_VERIFY(!line->isVisible());
    }

    // The line is about the map in view: a failing server that is no longer
    // shown takes its line with it, and brings it back when shown again.
    void failureLineFollowsTheLayersInView()
    {
        // Answers are set by path prefix, so one server can fail for /bad and still deliver /good.
        m_server.setAnswer("/bad", TileServer::NotFound);
        LogCapture log;
        Map map(tileUrl(QStringLiteral("/bad")));
        map.control.resize(1400, kViewSize.height());
        map.control.show();
        auto *line = map.control.findChild<QLabel *>(QStringLiteral("tileFailureLine"));
        QVERIFY(line);
        QTRY_VERIFY_WITH_TIMEOUT(line->isVisible(), 20000);
        QVERIFY(line->text().contains(QLatin1String("404")));

        map.layer.setVisible(false);
        OSMMapAdapter good(tileUrl(QStringLiteral("/good")));
        MapLayer goodLayer(QStringLiteral("good"), &good);
        map.control.addLayer(&goodLayer);
        QTRY_VERIFY_WITH_TIMEOUT(!line->isVisible(), 20000);
        // The failure text is cleared too, not just the label hidden.
        QVERIFY(map.control.tileFailure().isEmpty());

        // Shown again before its tiles are asked for again, the server's
        // tiles are still missing, and the line says so.
        map.layer.setVisible(true);
        QTRY_VERIFY_WITH_TIMEOUT(line->isVisible(), 20000);
        QVERIFY(line->text().contains(QLatin1String("404")));

        // Narrow, the line is cut short and stays one line.
        map.control.resize(200, kViewSize.height());
        QTRY_COMPARE(line->width(), 200);
        // The label's text is shortened with an ellipsis, while tileFailure() keeps the whole
        // sentence, as the next check shows.
        QVERIFY(line->text().endsWith(QStringLiteral("\u2026")));
        QVERIFY(map.control.tileFailure().endsWith(QLatin1String("404 Not Found")));
        QCOMPARE(line->height(), line->sizeHint().height());
        // goodLayer and its adapter were declared after the map and are destroyed before it, so
        // the control has to let go of the layer first.
        map.control.removeLayer(&goodLayer);
    }

    // A local tile that is a FIFO fails at once, where opening it would wait
    // for a writer and freeze the map; the tiles beside it load.
    void localTileThatIsNoFileFails()
    {
#ifdef Q_OS_WIN
        QSKIP("FIFOs and POSIX devices");
#else
        QTemporaryDir dir;
        const QString address = QStringLiteral("file://") + dir.path() + QStringLiteral("/{z}/{x}/{y}.png");
        // Writes the nine tiles in view as real files in the z/x/y layout, except the middle one,
        // (79129, 41132), which becomes a FIFO.
        for (int y = kTop; y <= kBottom; ++y) {
            for (int x = kLeft; x <= kRight; ++x) {
                const QString file = dir.filePath(QStringLiteral("%1/%2/%3.png").arg(kZoom).arg(x).arg(y));
                QVERIFY(QDir().mkpath(QFileInfo(file).path()));
                if (x == kLeft + 1 && y == kTop + 1)
                    QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
                else
                    QVERIFY(testhelpers::writeFile(file, TileServer::tilePng("/", kZoom, x, y)));
            }
        }
        LogCapture log;
        Map map(address);
        const QUrl centre = map.adapter.query(kLeft + 1, kTop + 1, kZoom);
        QSignalSpy failed(map.control.tileLoader(), &TileLoader::tileFailed);
        map.control.show();
        QTRY_VERIFY_WITH_TIMEOUT(failedTiles(failed).contains(centre), 20000);
        // A neighbour loading shows that the FIFO did not block the loader.
        QTRY_VERIFY_WITH_TIMEOUT(map.control.tileLoader()->contains(map.adapter.query(kLeft, kTop, kZoom)), 20000);
        QVERIFY(!map.control.tileLoader()->contains(centre));
        // Searches all lines together instead of checking each: margin tiles have no file in the
        // folder and may log failures of their own.
        QVERIFY2(log.lines().join(QLatin1Char('\n')).contains(QLatin1String("not a regular file")),
            qPrintable(log.lines().join(QLatin1Char('\n'))));
#endif
    }

    // A failed tile is asked for again only after 15 seconds, or at once
    // after the failures were forgotten.
    void failedTileWaitsBeforeTheNextTry_data()
    {
        QTest::addColumn<qint64>("later");
        QTest::addColumn<bool>("forget");
        QTest::addColumn<bool>("asksAgain");
        // The limit is inclusive: at 14,999 ms the tile is still held back, at 15,000 ms it is
        // asked for again.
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
        // A clock in milliseconds that moves only when the test moves it. The loader's function
        // refers to this variable, which is declared first and so outlives the loader.
        qint64 now = 1000000;
        TileLoader loader;
        loader.setClock([&now] { return now; });
        const QUrl url(m_server.url(QStringLiteral("/gone/17/1/2.png")));
        QSignalSpy failed(&loader, &TileLoader::tileFailed);
        // Has to be registered before the request: QtTest then expects one such warning and keeps
        // it out of the log, and fails the test if it does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not loaded")));
        loader.request(url);
        QVERIFY(failed.wait(20000));
        QCOMPARE(m_server.tileRequests(17, 1, 2), 1);

        now += later;
        if (forget)
            loader.forgetFailures();
        if (asksAgain)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not loaded")));
        // Whether to ask is decided within this call, so pendingCount() can be checked right after
        // it, with no event loop in between.
        loader.request(url);
        QCOMPARE(loader.pendingCount(), asksAgain ? 1 : 0);
        if (asksAgain)
            QVERIFY(failed.wait(20000));
        // Counted at the server, to make sure that the refused tries sent nothing.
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
        // Built by hand so that the move reports the left button as held, which makes it a drag.
        QMouseEvent move(QEvent::MouseMove, QPoint(150, 120), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&map.control, &move);
        QTest::mouseRelease(&map.control, Qt::LeftButton, {}, QPoint(150, 120));

        // Press, move and release are each reported, whether or not the mode pans.
        QCOMPARE(events.count(), 3);
        const QPointF now = map.control.currentCoordinate();
        if (pans) {
            // A pixel spans 360 / 33,554,432 = 0.0000107 degrees of longitude at zoom 17, so the
            // tolerance is just under one pixel.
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
        // A wheel step is 120 units, so -240 is two steps out. From zoom 4, -600 asks for five
        // steps and stops at 0; at zoom 19 a step in changes nothing.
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
        // Well away from the centre, so that zooming around the centre instead of the mouse would
        // be noticed.
        const QPoint mouse(400, 100);
        const QPointF under = map.control.displayToCoordinate(mouse);

        QWheelEvent wheel(QPointF(mouse), QPointF(map.control.mapToGlobal(mouse)), QPoint(), QPoint(0, delta),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&map.control, &wheel);

        QCOMPARE(map.control.currentZoom(), zoom);
        QCOMPARE(map.layer.mapadapter()->currentZoom(), zoom);
        // The signal comes in every row, even with wheel zooming turned off or at the end of the
        // range.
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
        // Added last, so it is drawn on top of the map's first layer.
        map.control.addLayer(&above);
        map.control.show();
        QTRY_VERIFY_WITH_TIMEOUT(map.hasTilesInView(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(map.control.tileLoader()->contains(aboveAdapter.query(kLeft, kBottom, kZoom)), 10000);
        QCOMPARE(map.colourInTile(kLeft, kBottom), TileServer::tileColour("/above", kZoom, kLeft, kBottom));

        above.setVisible(false);
        // The lower layer's tile was loaded all along, so hiding the upper one uncovers it without
        // a new request.
        QCOMPARE(map.colourInTile(kLeft, kBottom), TileServer::tileColour("/below", kZoom, kLeft, kBottom));
        QCOMPARE(map.control.layer(QStringLiteral("above")), &above);
        // `above` is destroyed before the map, so it has to be taken out of the control here.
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
        // Paints the moved view at once. The recorder is installed afterwards, so this full
        // repaint is not among the recorded areas.
        map.control.repaint();
        PaintRecorder paints;
        map.control.installEventFilter(&paints);
        const int column = kRight + 2;
        QTRY_VERIFY_WITH_TIMEOUT(map.control.tileLoader()->contains(map.adapter.query(column, kTop, kZoom))
                && map.control.tileLoader()->contains(map.adapter.query(column, kBottom, kZoom)),
            10000);
        // Delivers the paint events that the last tiles may still have queued.
        QCoreApplication::processEvents();

        QVERIFY(!paints.rects.isEmpty());
        // The view's left edge is now 512 pixels further east: 79132 * 256 - 20257287 = 505. Only
        // the last 7 pixels of the widget belong to the new column, and repaints must stay inside
        // it.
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
        // Stopped before zooming in, so no tile of zoom 18 can arrive and take the place of the
        // scaled one.
        m_server.stop();

        // Zoom 18 around the centre; the view's middle lies in zoom 17's tile
        // (79129, 41132), which stands in, scaled up, until its children come.
        map.control.zoomIn();
        const QImage shown = map.control.grab().toImage();
        // At zoom 18 the parent tile covers 512 x 512 pixels and begins about 15 to the left of
        // the centre, so this probe lies well inside it.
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
        // dot was added twice but is held once.
        QCOMPARE(map.layer.geometries().size(), 2);

        const QPoint centre = widgetPoint(kPlaceWorld);
        QTest::mouseClick(&map.control, Qt::LeftButton, {}, centre);
        // One pixel below the line at y = 100, which is drawn 3 pixels wide. The next click, 20
        // pixels below it, hits nothing, so three clicks give two signals.
        QTest::mouseClick(&map.control, Qt::LeftButton, {}, QPoint(230, 101));
        QTest::mouseClick(&map.control, Qt::LeftButton, {}, QPoint(230, 120));
        QCOMPARE(clicks.count(), 2);
        QCOMPARE(clicks.at(0).at(0).value<Geometry *>(), &dot);
        QCOMPARE(clicks.at(1).at(0).value<Geometry *>(), &line);

        // Dragging is not clicking.
        QTest::mousePress(&map.control, Qt::LeftButton, {}, centre);
        // A move of a single pixel with the button held is enough to make it a drag, even though
        // it ends on the dot.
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
        // Offsets from the point's own pixel, for an image of 20 x 20. Bottom middle places the
        // image above the point, so 2 pixels up is red and 2 down is not; centred, it reaches
        // about 10 pixels each way, so 12 down is outside.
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
        // Without a server no tile is drawn behind the pin, so the pixels beside it do not depend
        // on tile colours.
        m_server.stop();
        map.control.show();
        ImagePoint point(kPlace.x(), kPlace.y(), file, QStringLiteral("pin"), Point::Alignment(alignment));
        map.layer.addGeometry(&point);
        const QPoint at = widgetPoint(kPlaceWorld);
        QImage shown = map.control.grab().toImage();
        QCOMPARE(shown.pixelColor(at + inside), QColor(Qt::red));
        QVERIFY(shown.pixelColor(at + outside) != QColor(Qt::red));

        // A hidden geometry stays in its layer but is left out of the next drawing.
        point.setVisible(false);
        shown = map.control.grab().toImage();
        QVERIFY(shown.pixelColor(at + inside) != QColor(Qt::red));
    }
};

// Supplies main() with the application object that widgets need, and runs the tests. The include
// after it brings in the moc output, needed because the Q_OBJECT class is defined in a source file
// and not in a header.
QTEST_MAIN(tst_tilemap)
#include "tst_tilemap.moc"
