// The map window showing a stop in its setting: its zone, its course sector
// and the other stops of its branch, drawn over plain white tiles from a
// loopback server and measured in pixels.
#include "dot.h"
#include "geodesy.h"
#include "mapadapter.h"
#include "mapwindow.h"
#include "polygon.h"
#include "tileloader.h"
#include "tileserver.h"

#include <QBuffer>
#include <QHelpEvent>
#include <QPushButton>
#include <QSettings>
#include <QToolTip>
#include <QtMath>
#include <QtTest>

#include <memory>

namespace {

const QPointF kStop(37.6173, 55.7558);
const QRect kWindow(40, 40, 1000, 900);
const QColor kDotColour(0x33, 0x44, 0x55);

// A zone's radius in pixels, worked out apart from the code under test: a
// pixel of zoom 0 spans 156543.034 m at the equator, less by the cosine of
// the latitude, and half as much with each zoom level.
double pixelsFor(double metres, double latitude, int zoom)
{
    return metres / (156543.03392804097 * std::cos(qDegreesToRadians(latitude)) / std::ldexp(1.0, zoom));
}

QByteArray whitePng()
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

int lightness(const QColor &c)
{
    return c.red() + c.green() + c.blue();
}

// Where a coordinate is on the map widget, to the fraction of a pixel.
QPointF exactlyAt(tilemap::MapControl *map, const QPointF &coordinate)
{
    const QPointF world = tilemap::MapAdapter::coordinateToWorld(coordinate, map->currentZoom());
    return QPointF(map->coordinateToWidget(coordinate)) + world - QPointF(world.toPoint());
}

// The darkest ink on the way from `from` along `step` (one of the four
// directions), between `near` and `far` pixels out: how far its middle is
// (a stroke is wider than a pixel) and its colour; a distance of -1 when
// the way leaves the image first.
struct Ink
{
    double distance = -1;
    QColor colour;
};

Ink darkest(const QImage &image, const QPointF &from, const QPoint &step, int near, int far)
{
    const QPoint start(qFloor(from.x()), qFloor(from.y()));
    auto pixel = [&](int k) { return start + step * k; };
    auto ink = [&](int k) { return lightness(image.pixelColor(pixel(k))); };
    int best = -1;
    for (int k = near; k <= far && image.rect().contains(pixel(k)); ++k) {
        if (best < 0 || ink(k) < ink(best))
            best = k;
    }
    if (best < 0)
        return Ink();
    int first = best;
    int last = best;
    while (first - 1 >= near && ink(first - 1) <= ink(best) + 60)
        --first;
    while (last + 1 <= far && image.rect().contains(pixel(last + 1)) && ink(last + 1) <= ink(best) + 60)
        ++last;
    // From `from` to the middle of the pixels' run.
    const QPointF middle = QPointF(pixel(first) + pixel(last)) / 2 + QPointF(0.5, 0.5) - from;
    return Ink { middle.x() * step.x() + middle.y() * step.y(), image.pixelColor(pixel(best)) };
}

bool orange(const QColor &c)
{
    return c.red() > 180 && c.green() > 40 && c.green() < 140 && c.blue() < 90;
}

bool grey(const QColor &c)
{
    return std::abs(c.red() - c.green()) < 25 && std::abs(c.green() - c.blue()) < 25 && lightness(c) < 600;
}

bool blue(const QColor &c)
{
    return c.blue() > 150 && c.red() < 90;
}

bool reddish(const QColor &c)
{
    return c.red() > 200 && c.green() < 200 && c.blue() < 200 && c.red() - c.green() > 40;
}

} // namespace

class tst_map_context : public QObject
{
    Q_OBJECT

    TileServer m_tiles;

    std::unique_ptr<cMapViewer> viewerAt(const QPointF &stop, int zoom)
    {
        auto viewer = std::make_unique<cMapViewer>();
        viewer->setGeometry(kWindow);
        viewer->show();
        if (!QTest::qWaitForWindowExposed(viewer.get()))
            qWarning() << "map window not exposed";
        // The source chosen in the constructor arrives through the event loop.
        QCoreApplication::processEvents();
        viewer->setPosition(stop, true);
        mapOf(*viewer)->setZoom(zoom);
        return viewer;
    }

    // The map as drawn, once every tile in view has come. A tile still on
    // its way is drawn as the plain background, which the measurements would
    // take for the map; the tiles come in any order, so the one under the
    // centre says nothing about the others.
    static QImage shot(cMapViewer &viewer)
    {
        tilemap::MapControl *map = mapOf(viewer);
        const tilemap::MapAdapter *adapter = map->layer(QStringLiteral("Google"))->mapadapter();
        const int zoom = map->currentZoom();
        const int tile = tilemap::MapAdapter::kTileSize;
        // The world pixel at the widget's top left, as the map works it out.
        const QPointF centre = tilemap::MapAdapter::coordinateToWorld(map->currentCoordinate(), zoom);
        const QPoint origin(qFloor(centre.x() - map->width() / 2.0), qFloor(centre.y() - map->height() / 2.0));
        auto column = [&](int world) { return qFloor(double(world) / tile); };
        QList<QUrl> inView;
        for (int y = qMax(0, column(origin.y())); y <= qMin((1 << zoom) - 1, column(origin.y() + map->height() - 1));
             ++y)
            for (int x = column(origin.x()); x <= column(origin.x() + map->width() - 1); ++x)
                inView << adapter->query(x, y, zoom);
        auto allCome = [&] {
            for (const QUrl &url : qAsConst(inView))
                if (!map->tileLoader()->contains(url))
                    return false;
            return true;
        };
        [&] { QTRY_VERIFY_WITH_TIMEOUT(allCome(), 30000); }();
        return map->grab().toImage();
    }

    static QList<cMapStop> branch(const QList<QPointF> &positions, const QList<int> &radii)
    {
        QList<cMapStop> stops;
        for (int i = 0; i < positions.size(); ++i)
            stops << cMapStop { QStringLiteral("Stop %1").arg(i + 1), positions.at(i), radii.at(i) };
        return stops;
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Velmora"));
        QCoreApplication::setApplicationName(QStringLiteral("Stopcaster"));
        QVERIFY(m_tiles.start());
        m_tiles.setAnswer("/white", TileServer::Body, whitePng());
    }

    void init()
    {
        QSettings settings;
        settings.clear();
        settings.setValue(
            QStringLiteral("MapViewer/GoogleTileUrl"), m_tiles.url(QStringLiteral("/white/{z}/{x}/{y}.png")));
        settings.sync();
    }

    void zoneIsTrueToScale_data()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<int>("zoom");
        QTest::newRow("55.75 N, zoom 17") << 55.75 << 17;
        QTest::newRow("55.75 N, zoom 18") << 55.75 << 18;
        QTest::newRow("10 S, zoom 17") << -10.0 << 17;
        QTest::newRow("10 S, zoom 18") << -10.0 << 18;
    }

    // The zone's circle has the stop's radius at every zoom and latitude,
    // and follows the radius when it changes while the map is open.
    void zoneIsTrueToScale()
    {
        QFETCH(double, latitude);
        QFETCH(int, zoom);
        const QPointF stop(37.6, latitude);
        auto viewer = viewerAt(stop, zoom);
        viewer->setBranch(branch({ stop }, { 100 }), 0);
        QCOMPARE(viewer->radius(), 100);

        for (int radius : { 100, 60 }) {
            viewer->setRadius(radius);
            const QImage image = shot(*viewer);
            const QPointF centre = exactlyAt(mapOf(*viewer), stop);
            const double expected = pixelsFor(radius, latitude, zoom);
            // Up starts above the pin, which stands on the stop.
            for (const QPoint &step : { QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1) }) {
                const Ink ink = darkest(image, centre, step, step.y() < 0 ? 45 : 20, int(expected) + 30);
                QVERIFY2(std::abs(ink.distance - expected) <= 1.0 && blue(ink.colour),
                    qPrintable(QStringLiteral("%1 m towards %2,%3: %4 pixels, %5 expected, colour %6")
                                   .arg(radius)
                                   .arg(step.x())
                                   .arg(step.y())
                                   .arg(ink.distance)
                                   .arg(expected)
                                   .arg(ink.colour.name())));
            }
        }
        // No radius, no zone.
        viewer->setRadius(0);
        QVERIFY(geometriesOn<tilemap::Polygon>(markerLayer(*viewer)).isEmpty());
    }

    void sectorShowsTheCourse_data()
    {
        QTest::addColumn<int>("course");
        QTest::addColumn<QPoint>("inside");
        QTest::addColumn<QPoint>("outside");
        QTest::newRow("north") << 0 << QPoint(0, -1) << QPoint(1, 0);
        QTest::newRow("east") << 90 << QPoint(1, 0) << QPoint(0, -1);
        QTest::newRow("south-west") << 225 << QPoint(-1, 1) << QPoint(1, 1);
    }

    // The sector of course and tolerance, inside the zone, as long as a
    // course is set; Ctrl and the arrow keys turn it with the pointer.
    void sectorShowsTheCourse()
    {
        QFETCH(int, course);
        QFETCH(QPoint, inside);
        QFETCH(QPoint, outside);
        auto viewer = viewerAt(kStop, 17);
        viewer->setBranch(branch({ kStop }, { 100 }), 0);
        viewer->setCourseValues(course, 40);
        tilemap::MapControl *map = mapOf(*viewer);
        const QPoint centre = map->coordinateToWidget(kStop);
        const int half = int(pixelsFor(100, kStop.y(), 17) / 2);
        QImage image = shot(*viewer);
        QVERIFY(reddish(image.pixelColor(centre + inside * half)));
        QVERIFY(!reddish(image.pixelColor(centre + outside * half)));

        // Turned by 90 degrees on the map, the sector turns along.
        QTest::keyPress(map, Qt::Key_Control);
        for (int i = 0; i < 90; ++i)
            QTest::keyPress(map, Qt::Key_Right);
        const QPoint turned(inside.y(), -inside.x());
        image = shot(*viewer);
        QVERIFY(reddish(image.pixelColor(centre + turned * half)));
        QVERIFY(!reddish(image.pixelColor(centre + inside * half)));
        QTest::keyRelease(map, Qt::Key_Control);

        viewer->clearCourse();
        image = shot(*viewer);
        QVERIFY(!reddish(image.pixelColor(centre + turned * half)));
    }

    // The other stops as numbered dots, in branch order, joined by a line
    // that goes from one to the next and nowhere else.
    void branchInOrder()
    {
        // West, the stop, south, south-east: 300 m apart, clear of the pin,
        // which stands north of the stop.
        const QList<QPointF> positions = { tilemap::destination(kStop, 300, 270), kStop,
            tilemap::destination(kStop, 300, 180), tilemap::destination(kStop, 424.26, 135), QPointF() };
        auto viewer = viewerAt(kStop, 14);
        viewer->setBranch(branch(positions, { 30, 30, 30, 30, 30 }), 1);
        const QImage image = shot(*viewer);
        tilemap::MapControl *map = mapOf(*viewer);

        // The stop being edited has its marker; one stop is not placed yet.
        QStringList numbers;
        for (tilemap::Dot *dot : geometriesOn<tilemap::Dot>(markerLayer(*viewer)))
            numbers << dot->text();
        QCOMPARE(numbers, QStringList({ "1", "3", "4" }));
        for (int i : { 0, 2, 3 }) {
            const QPoint at = map->coordinateToWidget(positions.at(i));
            const QColor below = image.pixelColor(at + QPoint(0, 7));
            QVERIFY2(std::abs(below.red() - kDotColour.red()) < 20 && std::abs(below.blue() - kDotColour.blue()) < 20,
                qPrintable(below.name()));
        }
        auto middle = [&](int a, int b) {
            return (map->coordinateToWidget(positions.at(a)) + map->coordinateToWidget(positions.at(b))) / 2;
        };
        for (const auto &pair : { qMakePair(0, 1), qMakePair(1, 2), qMakePair(2, 3) })
            QVERIFY(grey(image.pixelColor(middle(pair.first, pair.second))));
        QCOMPARE(image.pixelColor(middle(0, 2)), QColor(Qt::white));
        QCOMPARE(image.pixelColor(middle(1, 3)), QColor(Qt::white));
        // The marker is on top of everything.
        QCOMPARE(markerLayer(*viewer)->geometries().last(), geometryOn<tilemap::ImagePoint>(markerLayer(*viewer)));
    }

    void namesFromZoom15_data()
    {
        QTest::addColumn<int>("zoom");
        QTest::addColumn<bool>("named");
        QTest::newRow("zoom 14") << 14 << false;
        QTest::newRow("zoom 15") << 15 << true;
        QTest::newRow("zoom 18") << 18 << true;
    }

    void namesFromZoom15()
    {
        QFETCH(int, zoom);
        QFETCH(bool, named);
        const QPointF other = tilemap::destination(kStop, 40, 180);
        auto viewer = viewerAt(kStop, zoom);
        viewer->setBranch(branch({ kStop, other }, { 0, 0 }), 0);
        const QImage image = shot(*viewer);
        const QPoint at = mapOf(*viewer)->coordinateToWidget(other);
        int ink = 0;
        for (int x = at.x() + 14; x < at.x() + 60; ++x)
            for (int y = at.y() - 6; y <= at.y() + 6; ++y)
                ink += lightness(image.pixelColor(x, y)) < 450;
        QCOMPARE(ink > 10, named);
    }

    // Zones that overlap are orange, both of them, and say so in a tooltip;
    // a zone clear of the others stays grey.
    void overlappingZones()
    {
        const QPointF west = tilemap::destination(kStop, 50, 270);
        const QPointF north = tilemap::destination(kStop, 300, 0);
        auto viewer = viewerAt(kStop, 17);
        QList<cMapStop> stops = branch({ west, kStop, north }, { 40, 30, 30 });
        stops[0].name = QStringLiteral("Old Mill");
        stops[1].name = QStringLiteral("Market");
        viewer->setBranch(stops, 1);
        const QImage image = shot(*viewer);
        tilemap::MapControl *map = mapOf(*viewer);

        const QPointF westAt = exactlyAt(map, west);
        const Ink westEdge = darkest(image, westAt, QPoint(-1, 0), 12, int(pixelsFor(40, kStop.y(), 17)) + 10);
        QVERIFY2(orange(westEdge.colour), qPrintable(westEdge.colour.name()));
        const QPointF stopAt = exactlyAt(map, kStop);
        const Ink ownEdge = darkest(image, stopAt, QPoint(1, 0), 12, int(pixelsFor(30, kStop.y(), 17)) + 10);
        QVERIFY2(orange(ownEdge.colour), qPrintable(ownEdge.colour.name()));
        const QPointF northAt = exactlyAt(map, north);
        const Ink northEdge = darkest(image, northAt, QPoint(1, 0), 12, int(pixelsFor(30, kStop.y(), 17)) + 10);
        QVERIFY2(grey(northEdge.colour), qPrintable(northEdge.colour.name()));

        auto askTooltip = [&](const QPointF &at) {
            QHelpEvent help(QEvent::ToolTip, at.toPoint(), map->mapToGlobal(at.toPoint()));
            QCoreApplication::sendEvent(map, &help);
        };
        // Between the two centres, in both zones: 40 + 30 - 50 m.
        askTooltip((westAt + stopAt) / 2);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("The zones of \"Old Mill\" and \"Market\" overlap by 20 m"));
        // In a zone that overlaps none, nothing to say.
        askTooltip(northAt + QPoint(12, 5));
        QTRY_VERIFY(!QToolTip::isVisible());

        // Moved apart, the zones turn back to their own colours.
        viewer->setPosition(tilemap::destination(kStop, 200, 90), false);
        const QImage apart = shot(*viewer);
        const Ink westAlone
            = darkest(apart, exactlyAt(map, west), QPoint(-1, 0), 12, int(pixelsFor(40, kStop.y(), 17)) + 10);
        QVERIFY2(grey(westAlone.colour), qPrintable(westAlone.colour.name()));
    }

    // The branch is context: a click on another stop's dot moves the stop
    // being edited there, and only that stop.
    void clicksMoveOnlyTheEditedStop()
    {
        const QPointF other = tilemap::destination(kStop, 120, 90);
        auto viewer = viewerAt(kStop, 17);
        viewer->setBranch(branch({ kStop, other }, { 30, 30 }), 0);
        tilemap::MapControl *map = mapOf(*viewer);
        const QPoint at = map->coordinateToWidget(other);
        const QPointF clicked = map->displayToCoordinate(at);
        QTest::mouseClick(map, Qt::LeftButton, {}, at);

        QCOMPARE(viewer->position(), clicked);
        const QList<tilemap::Dot *> dots = geometriesOn<tilemap::Dot>(markerLayer(*viewer));
        QCOMPARE(dots.size(), 1);
        QCOMPARE(dots.first()->coordinate(), other);
        // The zone went with the marker.
        const QRectF zone = geometriesOn<tilemap::Polygon>(markerLayer(*viewer)).last()->boundingBox();
        QVERIFY(std::abs(zone.center().x() - clicked.x()) < 1e-6 && std::abs(zone.center().y() - clicked.y()) < 1e-5);
    }

    // "Show the whole branch" fits every stop (and its zone) into the view,
    // and pressed again goes back to the stop at street level.
    void wholeBranch()
    {
        const QList<QPointF> positions
            = { tilemap::destination(kStop, 2500, 250), kStop, tilemap::destination(kStop, 3000, 60) };
        auto viewer = viewerAt(kStop, 17);
        auto *button = viewer->findChild<QPushButton *>(QStringLiteral("wholeBranchButton"));
        QCOMPARE(button->text(), QStringLiteral("Show the whole branch"));
        QVERIFY(!button->isEnabled());
        viewer->setBranch(branch(positions, { 200, 40, 200 }), 1);
        QVERIFY(button->isEnabled());

        tilemap::MapControl *map = mapOf(*viewer);
        button->click();
        QCOMPARE(button->text(), QStringLiteral("Back to the stop"));
        const int fitted = map->currentZoom();
        QVERIFY(fitted < 17);
        auto allInView = [&] {
            for (int i = 0; i < positions.size(); ++i) {
                for (double bearing : { 0.0, 90.0, 180.0, 270.0 }) {
                    const QPointF edge = tilemap::destination(positions.at(i), i == 1 ? 40 : 200, bearing);
                    if (!map->rect().contains(map->coordinateToWidget(edge)))
                        return false;
                }
            }
            return true;
        };
        QVERIFY(allInView());
        // It is the closest view that does it.
        map->setZoom(fitted + 1);
        QVERIFY(!allInView());
        map->setZoom(fitted);

        button->click();
        QCOMPARE(button->text(), QStringLiteral("Show the whole branch"));
        QCOMPARE(map->currentZoom(), 17);
        const QPointF centre = map->currentCoordinate();
        QVERIFY(std::abs(centre.x() - kStop.x()) < 1e-9 && std::abs(centre.y() - kStop.y()) < 1e-9);
        QCOMPARE(viewer->position(), kStop);
    }
};

QTEST_MAIN(tst_map_context)
#include "tst_map_context.moc"
