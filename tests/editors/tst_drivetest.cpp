/*
 * Tests the drive-test window through the Stops page that opens it, with real widgets and a tile
 * server of its own. init() builds a fresh project, undo stack and page for each test, on a branch
 * of four stops along a street; open() clicks the page's button, and the helpers find the window's
 * widgets by object name. A drive comes from simulate() or openDrive(), and edits to the project
 * are judged against the drive already there. The window may follow an edit a little later, so
 * such checks wait with the QTRY macros.
 */
#include "cdrivetestwindow.h"
#include "tileservers.h"
#include "cprojectdocument.h"
#include "cprojectmanager.h"
#include "cstopeditor.h"
#include "cundostack.h"
#include "drivesimulation.h"
#include "layer.h"
#include "mapcontrol.h"
#include "polygon.h"
#include "testhelpers.h"
#include "tileserver.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListView>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtMath>
#include <QtTest>

#include <memory>

namespace {

// Four stops 300 m apart along a street that runs east.
cStop eastOf(const QString &name, double metres)
{
    cStop stop;
    stop.id = QUuid::createUuid();
    stop.name = name;
    stop.lat = 55.75;
    // A degree of longitude shrinks with the cosine of the latitude, here about 0.563. Without the
    // division 300 m would come out as some 169 m on the ground.
    stop.lon = 37.62 + qRadiansToDegrees(metres / (kSphereRadius * std::cos(qDegreesToRadians(55.75))));
    stop.radius = 30;
    return stop;
}

} // namespace

class tst_DriveTest : public QObject
{
    Q_OBJECT

    TileServer m_tiles;
    // Declared in the order they depend on each other: the undo stack and the page are given the
    // manager's raw pointer, and members are destroyed in reverse order, so the manager goes last.
    std::unique_ptr<cProjectManager> m_pm;
    std::unique_ptr<cUndoStack> m_undo;
    std::unique_ptr<cStopEditor> m_page;
    QUuid m_route;

    // Can be called again in a test: the page shows the window it already has, so the pointer
    // stays the same.
    cDriveTestWindow *open()
    {
        m_page->findChild<QToolButton *>(QStringLiteral("driveTestBtn"))->click();
        return m_page->driveTestWindow();
    }
    QTableWidget *table(cDriveTestWindow *window)
    {
        return window->findChild<QTableWidget *>(QStringLiteral("resultsTable"));
    }
    // Column 0 is the numbered name, 1 the result, 3 the heading, 4 the closest distance and 5 a
    // note. The item is used unchecked, so each row needs one in the column asked for.
    QStringList column(cDriveTestWindow *window, int c)
    {
        QStringList texts;
        for (int row = 0; row < table(window)->rowCount(); ++row)
            texts << table(window)->item(row, c)->text();
        return texts;
    }
    // findChild() gives null for an unknown name or a wrong type, and the tests use the result at
    // once, so a renamed widget crashes them instead of failing a check.
    template <typename T> T *field(cDriveTestWindow *window, const char *name)
    {
        return window->findChild<T *>(QString::fromLatin1(name));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tiles.start());
    }

    void init()
    {
        // Windows remember their fields in the settings; without this, the speed or tile address
        // stored by one test would reach the next, and playMovesTheVehicle() counts on the
        // defaults.
        QSettings().clear();
        m_tiles.serveMapWindow();
        m_pm = std::make_unique<cProjectManager>();
        cRoute route;
        route.id = QUuid::createUuid();
        route.name = QStringLiteral("East");
        route.direct.stops << eastOf("A", 0) << eastOf("B", 300) << eastOf("C", 600) << eastOf("D", 900);
        route.reverse.stops << eastOf("R", 0);
        m_pm->document()->records().routes << route;
        m_route = route.id;
        m_undo = std::make_unique<cUndoStack>(m_pm.get());
        m_page = std::make_unique<cStopEditor>(m_pm.get());
        m_page->setUndoStack(m_undo.get());
        m_page->routeSelected(m_route);
        m_page->show();
    }

    void cleanup()
    {
        // Users go before what they use. The check stands last because a failing QCOMPARE returns
        // at once: objects left over would make the next init() replace the manager while the old
        // page still points to it.
        m_page.reset();
        m_undo.reset();
        m_pm.reset();
        QCOMPARE(testhelpers::cancelModalWaits(), 0);
    }

    // A tile server changed in the network settings is used when the window
    // is shown again, without making it anew.
    void followsTheTileServerOfTheSettings()
    {
        cDriveTestWindow *window = open();
        // Called anew on each try, over the requests so far. The moved address has a prefix of its
        // own, so tiles asked for earlier cannot satisfy the second wait.
        auto requested = [this](const QByteArray &prefix) {
            for (const TileServer::Request &request : m_tiles.requests())
                if (request.path.startsWith(prefix))
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(requested("/OsmTileUrl/"), 20000);
        window->hide();
        cTileServers::store(cTileServers::Osm, m_tiles.url(QStringLiteral("/moved/{z}/{x}/{y}.png")));
        QCOMPARE(open(), window);
        QTRY_VERIFY_WITH_TIMEOUT(requested("/moved/"), 20000);
    }

    void opensForTheBranchShown()
    {
        auto *button = m_page->findChild<QToolButton *>(QStringLiteral("driveTestBtn"));
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("Drive test…"));
        cDriveTestWindow *window = open();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QVERIFY(window->isWindow());
        QCOMPARE(window->windowTitle(), QStringLiteral("Drive test: East, direct"));
        QCOMPARE(column(window, 0), (QStringList { "1 A", "2 B", "3 C", "4 D" }));
        QVERIFY(!field<QPushButton>(window, "playButton")->isEnabled());
    }

    // Zones that overlap are orange, as the map window draws them; the rest
    // of the branch stays grey, and an edit that parts them greys them again.
    void overlappingZonesStandOut()
    {
        cDriveTestWindow *window = open();
        auto zoneColours = [&] {
            QStringList colours;
            auto *map = window->findChild<tilemap::MapControl *>();
            for (tilemap::Layer *layer : map->layers()) {
                for (tilemap::Geometry *g : layer->geometries()) {
                    // The zones are the polygons filled in their own pen's colour.
                    auto *polygon = dynamic_cast<tilemap::Polygon *>(g);
                    // rgb() leaves out the alpha, so a translucent fill still matches its opaque
                    // outline.
                    if (polygon && polygon->brush().color().rgb() == polygon->pen().color().rgb())
                        colours << polygon->pen().color().name();
                }
            }
            return colours;
        };
        QCOMPARE(zoneColours(), (QStringList { "#6e6e6e", "#6e6e6e", "#6e6e6e", "#6e6e6e" }));
        // B's zone reaches 20 m into A's and C's; D's stays clear.
        cStop wide = m_pm->project().routes.at(0).direct.stops.at(1);
        wide.radius = 290;
        QVERIFY(m_pm->document()->setStop(m_route, 0, 0, 1, wide));
        QTRY_COMPARE_WITH_TIMEOUT(zoneColours(),
            (QStringList { "#e65000", "#e65000", "#e65000", "#6e6e6e" }), 5000);
        m_undo->undo();
        QTRY_COMPARE_WITH_TIMEOUT(zoneColours(), (QStringList { "#6e6e6e", "#6e6e6e", "#6e6e6e", "#6e6e6e" }), 5000);
    }

    void simulatesAndRemembersTheFields()
    {
        cDriveTestWindow *window = open();
        field<QDoubleSpinBox>(window, "speedEdit")->setValue(36);
        field<QDoubleSpinBox>(window, "dwellEdit")->setValue(5);
        field<QDoubleSpinBox>(window, "noiseEdit")->setValue(2);
        field<QSpinBox>(window, "seedEdit")->setValue(9);
        field<QPushButton>(window, "simulateButton")->click();
        // The drive of the simulation with these fields.
        cDriveSimulation simulation;
        simulation.speedKmh = 36;
        simulation.dwell = 5;
        simulation.noise = 2;
        simulation.seed = 9;
        int fixes = 0;
        QVERIFY(simulation.run(
            m_pm->project().routes.at(0).direct.stops, [&](const cFix &) { ++fixes; }, nullptr));
        // 900 m at 10 m/s take 90 s, and four stands of 5 s add 20, about 110 fixes at one a
        // second. Without the dwell there would be about 90, so the bound also shows that it was
        // applied.
        QVERIFY(fixes > 100);
        QCOMPARE(window->fixCount(), fixes);
        QCOMPARE(column(window, 1), (QStringList { "announced", "announced", "announced", "announced" }));
        QVERIFY(window->result().clean());
        QVERIFY(field<QPushButton>(window, "playButton")->isEnabled());
        QSettings settings;
        QCOMPARE(settings.value("DriveTest/Speed").toDouble(), 36.0);
        QCOMPARE(settings.value("DriveTest/Dwell").toDouble(), 5.0);
        QCOMPARE(settings.value("DriveTest/Noise").toDouble(), 2.0);
        QCOMPARE(settings.value("DriveTest/Seed").toInt(), 9);
        // A new window starts from them.
        cDriveTestWindow another(m_pm.get());
        // Checked on a window that was given no branch and is not shown: the fields are filled by
        // the constructor.
        QCOMPARE(field<QDoubleSpinBox>(&another, "speedEdit")->value(), 36.0);
        QCOMPARE(field<QSpinBox>(&another, "seedEdit")->value(), 9);
    }

    void followsEdits()
    {
        cDriveTestWindow *window = open();
        QVERIFY(window->simulate());
        QCOMPARE(column(window, 1).at(1), QStringLiteral("announced"));
        // A course north on B: the bus drives east past it.
        auto *list = m_page->findChild<QListView *>(QStringLiteral("stopList"));
        list->setCurrentIndex(list->model()->index(1, 0));
        auto *course = m_page->findChild<QCheckBox *>(QStringLiteral("courseEnabled"));
        // Near the left edge, where the indicator is: a click in the middle of a wide checkbox can
        // fall outside the part that reacts.
        QTest::mouseClick(course, Qt::LeftButton, {}, QPoint(4, 4));
        QTRY_COMPARE_WITH_TIMEOUT(column(window, 1).at(1), QStringLiteral("blocked by the course"), 5000);
        QCOMPARE(window->result().stops.at(1).result, cStopOutcome::BlockedByCourse);
        QCOMPARE(column(window, 3).at(1), QStringLiteral("90°"));
        QCOMPARE(column(window, 5).at(1), QStringLiteral("the course is 0° ± 30°"));
        // Undone, it is announced again.
        m_undo->undo();
        QTRY_COMPARE_WITH_TIMEOUT(column(window, 1).at(1), QStringLiteral("announced"), 5000);
        // An edit through the project's document: C moved 100 m north.
        cStop moved = m_pm->project().routes.at(0).direct.stops.at(2);
        // No cosine is needed northwards. The drive is not simulated again: a new one would pass
        // through the moved stop and announce it, while the old one passes 100 m away, outside the
        // radius of 30 m.
        moved.lat += qRadiansToDegrees(100 / kSphereRadius);
        QVERIFY(m_pm->document()->setStop(m_route, 0, 0, 2, moved));
        QTRY_COMPARE_WITH_TIMEOUT(column(window, 1).at(2), QStringLiteral("missed"), 5000);
        QCOMPARE(column(window, 4).at(2), QStringLiteral("100 m"));
    }

    void rowsAndStopsSelectEachOther()
    {
        cDriveTestWindow *window = open();
        // The clicks below use widget coordinates, which are settled only once the window is laid
        // out and on screen.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(window->simulate());
        QTableWidget *results = table(window);
        // Double-clicking a row selects the stop on the Stops page.
        const QRect cell = results->visualItemRect(results->item(2, 0));
        // As a mouse does it: a click, then the second press as a double click.
        QTest::mouseClick(results->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(results->viewport(), Qt::LeftButton, {}, cell.center());
        auto *list = m_page->findChild<QListView *>(QStringLiteral("stopList"));
        QCOMPARE(list->currentIndex().row(), 2);
        // Clicking a stop on the map selects its row.
        results->setCurrentCell(0, 0);
        auto *map = window->findChild<tilemap::MapControl *>(QStringLiteral("driveTestMap"));
        const cStop &d = m_pm->project().routes.at(0).direct.stops.at(3);
        const QPoint where = map->coordinateToWidget(QPointF(d.lon, d.lat));
        QVERIFY(map->rect().contains(where));
        QTest::mouseClick(map, Qt::LeftButton, {}, where);
        // Row 0 was made current before the click, so row 3 can only come from the stop hit on the
        // map.
        QCOMPARE(results->currentRow(), 3);
    }

    void playMovesTheVehicle()
    {
        cDriveTestWindow *window = open();
        QVERIFY(window->simulate());
        auto *play = field<QPushButton>(window, "playButton");
        auto *slider = field<QSlider>(window, "timeSlider");
        QCOMPARE(slider->value(), 0);
        QCOMPARE(play->text(), QStringLiteral("Play"));
        play->click();
        QCOMPARE(play->text(), QStringLiteral("Pause"));
        QTRY_VERIFY_WITH_TIMEOUT(slider->value() >= 3, 5000);
        play->click();
        QCOMPARE(play->text(), QStringLiteral("Play"));
        const int stopped = slider->value();
        // The spy's wait fails when no signal comes, which is the wanted outcome: 400 ms without a
        // step show that the pause holds.
        QSignalSpy moved(slider, &QSlider::valueChanged);
        QVERIFY(!moved.wait(400));
        QCOMPARE(slider->value(), stopped);
        // 900 m at 30 km/h.
        const QString time = field<QLabel>(window, "timeLabel")->text();
        // 900 m at 8.33 m/s take 108 s, or 1:48, and 1:47 is accepted too; 30 km/h is the default
        // after init() cleared the settings. The elapsed part has slack because the wait may
        // notice the slider some seconds late.
        QVERIFY2(QRegularExpression(QStringLiteral("^0:0[3-9] / 1:4[78]$")).match(time).hasMatch(), qPrintable(time));
    }

    void badFilesLeaveTheDrive()
    {
        cDriveTestWindow *window = open();
        QVERIFY(window->simulate());
        const int fixes = window->fixCount();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("broken.gpx"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\"?>\n<gpx version=\"1.1\">\n<trk><trkseg>\n<trkpt lat=\"x\"/>\n");
        file.close();
        QString text;
        // Armed before the call, since the modal box blocks openDrive() until it is answered.
        testhelpers::answerNextMessageBox(QMessageBox::Ok, &text);
        QVERIFY(!window->openDrive(path));
        QCOMPARE(text, QStringLiteral("broken.gpx, line 4: the point has no valid lat and lon"));
        QCOMPARE(window->fixCount(), fixes);
        QCOMPARE(column(window, 1).at(0), QStringLiteral("announced"));
    }

    void longReadingCanBeCancelled()
    {
        cDriveTestWindow *window = open();
        QVERIFY(window->simulate());
        const int fixes = window->fixCount();
        // Tens of megabytes of log: Cancel comes long before the end.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("long.nmea"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 60 bytes a line, 10000 lines a chunk and 64 chunks make 38.4 MB.
        const QByteArray line = "$GPRMC,120000,A,5545.0000,N,03737.2000,E,10.0,45.0,140524,,\n";
        QByteArray chunk;
        for (int i = 0; i < 10000; ++i)
            chunk += line;
        for (int i = 0; i < 64; ++i)
            file.write(chunk);
        file.close();
        bool cancelled = false;
        // Queued before openDrive() blocks, this runs when the reading lets events through. If it
        // never did, or had no progress dialog up by then, cancelled would stay false and the
        // check below would fail.
        QTimer::singleShot(0, window, [&] {
            auto *progress = window->findChild<QProgressDialog *>();
            auto *cancel = progress ? progress->findChild<QPushButton *>() : nullptr;
            if (cancel) {
                cancel->click();
                cancelled = true;
            }
        });
        QVERIFY(!window->openDrive(path));
        QVERIFY(cancelled);
        QCOMPARE(window->fixCount(), fixes);
    }

    void readsARecordedDrive()
    {
        cDriveTestWindow *window = open();
        QVERIFY(window->openDrive(QStringLiteral(STCR_FIXTURES "/drive/across-midnight.nmea")));
        // The command-line test counts the same 39 fixes and 4 skipped in this log, so a change to
        // the file has to be matched in both.
        QCOMPARE(window->fixCount(), 39);
        // The log runs north through A, away from the rest of the branch.
        QCOMPARE(column(window, 1), (QStringList { "announced", "missed", "missed", "missed" }));
        QCOMPARE(column(window, 4).at(1), QStringLiteral("300 m"));
        QVERIFY(field<QLabel>(window, "sourceLabel")
                    ->text()
                    .endsWith(QStringLiteral(": 39 fixes, 4 skipped (2 invalid, 2 broken)")));
    }
};

QTEST_MAIN(tst_DriveTest)
#include "tst_drivetest.moc"
