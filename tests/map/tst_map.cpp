/*
 * Drives the map window, its course pointer and the network settings dialog against two local
 * servers, one answering tile requests and one standing in as the proxy. Before every test init()
 * empties the settings, points the four tile addresses at the local server and resets the proxy,
 * so a test starts as on a first run apart from those addresses. Window tests send mouse, key and
 * wheel events to the map control and then check the viewer's values, the layers' geometries, the
 * stored settings or the requests received. Dialog tests register their answer before the click
 * that opens the dialog, because that click returns only once it has closed.
 */
#include "canglepointer.h"
#include "cmapviewer.h"
#include "cnetworksettingsdialog.h"
#include "cproxypassword.h"
#include "layer.h"
#include "mapadapter.h"
#include "mapcontrol.h"
#include "mapwindow.h"
#include "point.h"
#include "proxysettings.h"
#include "testhelpers.h"
#include "tileloader.h"
#include "tileserver.h"
#include "tileservers.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkProxy>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QToolButton>
#include <QTranslator>
#include <QtMath>
#include <QtTest>

#include <memory>

#include <unistd.h>

namespace {

// x is the longitude and y the latitude. The first is where a window without stored settings
// opens; the second lies elsewhere, so a marker put there cannot be confused with the default
// position.
const QPointF kDefaultCoord(37.33437, 55.50882);
const QPointF kStop(37.6173, 55.7558);

// ------------------------------------------------------------- course pointer

// The pointer drawn into a white image with the stop at (200, 200).
QImage drawPointer(cAnglePointer &pointer, const QPointF &centre, int zoom)
{
    // The adapter only turns the coordinate into pixels of the whole world at this zoom; no window
    // or tile is involved.
    tilemap::OSMMapAdapter adapter;
    adapter.setZoom(zoom);
    pointer.setCenter(centre);
    QImage image(400, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // At zoom 17 the world is 131072 tiles of 256 pixels wide, 33,554,432 in all, so the stop
    // would fall far outside a 400-pixel image. The shift brings it to the middle, by whole
    // pixels.
    painter.translate(QPoint(200, 200) - adapter.coordinateToDisplay(centre));
    pointer.draw(&painter, &adapter, QRect(), QPoint());
    return image;
}

// The point at `distance` pixels along compass `bearing` from the stop.
QPoint along(double bearing, double distance)
{
    // Bearings run clockwise from north while y grows downwards, hence the minus before the
    // cosine. Bearing 90 at 35 pixels is (235, 200); bearing 0 at 70 pixels is (200, 130).
    const double b = qDegreesToRadians(bearing);
    return QPoint(200, 200) + QPoint(qRound(std::sin(b) * distance), -qRound(std::cos(b) * distance));
}

// Whether red ink covers most of a pixel near `at` (lines are antialiased).
bool inked(const QImage &image, const QPoint &at)
{
    // Looks at the pixel and its eight neighbours, since rounding in along() can miss a thin
    // slanted line by one. Pure red covering half a white pixel gives about (255, 128, 128) and
    // counts; covering a quarter gives (255, 191, 191) and does not.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const QColor c = image.pixelColor(at + QPoint(dx, dy));
            if (c.red() > 200 && c.green() < 160 && c.blue() < 160)
                return true;
        }
    return false;
}

// The strict counterpart of inked(): one pixel, compared exactly, so even a faint antialiased
// trace of a line fails it.
bool blank(const QImage &image, const QPoint &at)
{
    return image.pixelColor(at) == QColor(Qt::white);
}

// ----------------------------------------------------------------- map window

void moveMouse(QWidget *widget, const QPoint &to, Qt::MouseButtons buttons = Qt::NoButton)
{
    // A move is caused by no button, so the first button argument stays empty; `buttons` tells
    // which are held down, and that is what makes the move a drag. The event goes straight to the
    // widget and has been handled when this returns.
    QMouseEvent move(QEvent::MouseMove, to, widget->mapToGlobal(to), Qt::NoButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

// Presses without releasing, so Ctrl counts as held until the test sends a keyRelease of its own.
void pressKey(QWidget *widget, Qt::Key key)
{
    QTest::keyPress(widget, key);
}

void wheel(QWidget *widget, int delta)
{
    // The wheel turns over the middle of the widget. `delta` is in eighths of a degree, the unit
    // of Qt's angle delta: 120 is one notch of a common mouse wheel, positive away from the user.
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent event(at, QPointF(widget->mapToGlobal(at.toPoint())), QPoint(), QPoint(0, delta), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &event);
}

// A new QSettings object sees what other objects of the same process have written, even before it
// reaches the file, so no sync() is needed here.
QVariant setting(const QString &key)
{
    return QSettings().value(key);
}

// Compares each axis by itself. The default tolerance of a millionth of a degree is about 0.1 m of
// latitude: enough for the rounding of a map projection, too little to hide a real move.
bool near(const QPointF &a, const QPointF &b, double tolerance = 1e-6)
{
    return std::abs(a.x() - b.x()) < tolerance && std::abs(a.y() - b.y()) < tolerance;
}

// The user "nobody", who owns nothing of the test's.
constexpr uid_t kNobody = 65534;

// The owner's, group's and others' permission bits.
const QFile::Permissions kModeBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
    | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

#ifndef Q_OS_WIN
// Files, folders and links (broken ones too) in `dir`, sorted.
QStringList entriesIn(const QString &dir)
{
    // Without QDir::System a broken link would be left out of the list. Sorting by name makes
    // lists taken before and after a test comparable as they are.
    QStringList names
        = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    return names;
}
#endif

QString settingsFileText()
{
    // Changes are written to the file with a delay; without the sync() this would read an older
    // state.
    QSettings().sync();
    QFile file(QSettings().fileName());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

// All tests run on one object, so the two servers start once and keep their ports for the whole
// run. What a server has recorded or been told to answer outlives a test unless init() clears it.
class tst_map : public QObject
{
    Q_OBJECT

    TileServer m_tiles;
    // A second server that is entered in the settings as the proxy; a request that reached it in
    // that role has viaProxy set.
    TileServer m_proxy;

    std::unique_ptr<cMapViewer> newViewer(bool show = true)
    {
        auto viewer = std::make_unique<cMapViewer>();
        if (show) {
            viewer->show();
            // A failed wait is only reported: QVERIFY returns without a value and so cannot stand
            // in a function that returns the viewer.
            if (!QTest::qWaitForWindowExposed(viewer.get()))
                qWarning() << "map window not exposed";
        }
        // The source chosen in the constructor arrives through the event loop.
        QCoreApplication::processEvents();
        return viewer;
    }

    // A viewer with a marker at kStop and a course handed over.
    std::unique_ptr<cMapViewer> viewerWithCourse(int course, int tolerance)
    {
        auto viewer = newViewer();
        // The stop needs a name: with an empty one Enter hands nothing over, as keysAndCourseHint
        // checks.
        viewer->setStopName(QStringLiteral("Stop"));
        viewer->setPosition(kStop, true);
        viewer->setCourseValues(course, tolerance);
        return viewer;
    }

    // Runs the settings command and answers the dialog with `answer`.
    void runSettingsDialog(cMapViewer &viewer, std::function<void(cNetworkSettingsDialog *)> answer)
    {
        // Catches a click that opened no settings dialog, in which case the answer below would
        // never run and its checks would be skipped silently.
        bool answered = false;
        // Registered first, because the click below does not return while the dialog is open. That
        // is also why the lambda may hold references to locals. `answer` has to close the dialog,
        // by confirm() or the Cancel button, or the click never comes back.
        testhelpers::onNextModal([&](QWidget *modal) {
            auto *dialog = qobject_cast<cNetworkSettingsDialog *>(modal);
            // Another modal window is not answered; false tells the helper that this was not the
            // one waited for.
            if (!dialog)
                return false;
            answer(dialog);
            answered = true;
            return true;
        });
        // The settings button is found by its type alone, so a further QToolButton in the window
        // could be found in its place. A QVERIFY that fails in this helper leaves only the helper;
        // the calling test goes on, already marked as failed.
        viewer.findChild<QToolButton *>()->click();
        QVERIFY(answered);
    }

    // Clicks the button instead of checking it, so that whatever is connected to clicked() runs as
    // it does for a user. The object name must exist in the dialog, since the result of the search
    // is used as it is.
    static void pick(cNetworkSettingsDialog *dialog, const char *radio)
    {
        dialog->findChild<QRadioButton *>(QLatin1String(radio))->click();
    }
    // setText() replaces the whole content and emits textChanged() but not textEdited(), so only
    // checks connected to the former notice it.
    static void fill(cNetworkSettingsDialog *dialog, const char *edit, const QString &text)
    {
        dialog->findChild<QLineEdit *>(QLatin1String(edit))->setText(text);
    }
    // The log lines of a password that the credential store did not take.
    static void expectStoreRefusal()
    {
        // To be called before the confirm() that causes the warnings: an announced message that
        // never arrives fails the test. The second pattern begins with a quotation mark because a
        // QString streamed into qWarning() is printed in quotes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Cannot put the proxy password")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\"The proxy password could not")));
    }
    static void confirm(cNetworkSettingsDialog *dialog)
    {
        dialog->findChild<QPushButton *>(QStringLiteral("okBtn"))->click();
    }

private slots:
    void initTestCase()
    {
        // Organization and application name decide which file QSettings() opens, so they are set
        // before any test touches the settings. Name and version come back in the user agent that
        // firstRunDefaults expects.
        QCoreApplication::setOrganizationName(QStringLiteral("Velmora"));
        QCoreApplication::setApplicationName(QStringLiteral("Stopcaster"));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.21.0.1"));
        QVERIFY(m_tiles.start());
        QVERIFY(m_proxy.start());
    }

    // Runs before each test and before each row of a test with data.
    void init()
    {
        QSettings settings;
        // A viewer writes its position, zoom, source and geometry as it is used and closed; the
        // next test must not open with them.
        settings.clear();
        settings.beginGroup(QStringLiteral("MapViewer"));
        // Each layer gets its own path on the local server, so the start of a request's path tells
        // which layer asked for it, and setAnswer() can fail one layer alone.
        settings.setValue(QStringLiteral("OsmTileUrl"), m_tiles.url(QStringLiteral("/osm/{z}/{x}/{y}.png")));
        settings.setValue(QStringLiteral("GoogleTileUrl"), m_tiles.url(QStringLiteral("/road/{z}/{x}/{y}.png")));
        settings.setValue(QStringLiteral("GoogleSatTileUrl"), m_tiles.url(QStringLiteral("/sat/{z}/{x}/{y}.png")));
        settings.setValue(QStringLiteral("GoogleHybTileUrl"), m_tiles.url(QStringLiteral("/hyb/{z}/{x}/{y}.png")));
        settings.sync();
        m_tiles.clearRequests();
        m_tiles.clearAnswers();
        m_proxy.clearRequests();
        // The application proxy belongs to the whole process, and several tests leave one
        // installed.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        // dialogChoices sets http_proxy, which would pass for a system proxy in later tests.
        qunsetenv("http_proxy");
        qunsetenv("all_proxy");
        // Forgets a password that an earlier test left for "this run".
        cProxyPassword::toStored(QString(), QString());
    }

    // ---------------------------------------------------------- course pointer

    void pointerWithoutCourseDrawsNothing()
    {
        cAnglePointer pointer;
        // The comparison covers every pixel, so the blank image must share the size and the format
        // of the drawn one.
        const QImage image = drawPointer(pointer, kStop, 17);
        QImage white(image.size(), image.format());
        white.fill(Qt::white);
        QCOMPARE(image, white);
        // With null pointers course() only answers whether a course has been set.
        QVERIFY(!pointer.course(nullptr, nullptr));
    }

    void pointerDrawing_data()
    {
        QTest::addColumn<int>("course");
        QTest::addColumn<int>("diff");
        // `diff` is the full width of the sector: 60 around heading 0 puts the edges at 30 and -30
        // degrees, 90 around 225 puts them at 270 and 180. With 1 both edges lie half a degree off
        // the shaft.
        QTest::newRow("heading 0, diff 60") << 0 << 60;
        QTest::newRow("heading 90, diff 10") << 90 << 10;
        QTest::newRow("heading 225, diff 90") << 225 << 90;
        QTest::newRow("diff 1") << 300 << 1;
    }

    void pointerDrawing()
    {
        QFETCH(int, course);
        QFETCH(int, diff);
        cAnglePointer pointer;
        pointer.setCourse(course, diff);
        const QImage image = drawPointer(pointer, kStop, 17);

        // The shaft, 70 pixels long, and nothing beyond its tip.
        QVERIFY(inked(image, along(course, 35)));
        // 69 and 76 enclose the tip at 70: the first is still on the line, the second is clear of
        // its round cap.
        QVERIFY(inked(image, along(course, 69)));
        QVERIFY(blank(image, along(course, 76)));
        // The open head: two 13-pixel strokes back from the tip.
        const QPoint tip = along(course, 70);
        // 160 and 200 are 180 less and plus 20, so the strokes lead back from the tip, 20 degrees
        // to either side of the shaft. For heading 0 the tip is (200, 130) and the strokes end at
        // (204, 142) and (196, 142).
        for (int side : { 160, 200 }) {
            const double b = qDegreesToRadians(double(course + side));
            const QPoint end = tip + QPoint(qRound(std::sin(b) * 13), -qRound(std::cos(b) * 13));
            QVERIFY2(inked(image, end), qPrintable(QStringLiteral("head stroke %1").arg(side)));
        }
        // The sector edges, 50 pixels at half the diff on either side.
        for (double edge : { course + diff * 0.5, course - diff * 0.5 }) {
            // 45 lies inside an edge of 50 pixels and 56 outside it. Angles below 0 or above 360
            // need no wrapping, as sine and cosine repeat. With a diff of 10 the outer point would
            // be some 5 pixels from the shaft, right where a head stroke ends, which is why the
            // blank check is left to wider sectors.
            QVERIFY(inked(image, along(edge, 45)));
            // A narrow sector's edges run along the shaft.
            if (diff >= 20)
                QVERIFY(blank(image, along(edge, 56)));
        }
        // Nothing behind the stop.
        QVERIFY(blank(image, along(course + 180, 30)));
    }

    void pointerHeading90EndsExactly()
    {
        cAnglePointer pointer;
        pointer.setCourse(90, 20);
        const QImage image = drawPointer(pointer, kStop, 17);
        // The tip is exactly (P.x + 70, P.y): solid red there, white beyond
        // the round cap.
        QCOMPARE(image.pixelColor(270, 200).red(), 255);
        QVERIFY(image.pixelColor(270, 200).green() < 80);
        QVERIFY(blank(image, QPoint(273, 200)));
        // (200, 130) is where the tip of heading 0 would be, so a pointer that ignored its course
        // would show here.
        QVERIFY(blank(image, QPoint(200, 130)));
    }

    void pointerKeepsItsSizeAtEveryZoom()
    {
        cAnglePointer pointer;
        pointer.setCourse(33, 40);
        const QImage close = drawPointer(pointer, kStop, 17);
        // Zoom and place change only the whole-pixel offset that drawPointer() takes out again, so
        // the images must agree pixel for pixel, antialiasing included. A pointer measured in map
        // units would shrink at zoom 9.
        QCOMPARE(drawPointer(pointer, kStop, 9), close);
        QCOMPARE(drawPointer(pointer, kDefaultCoord, 4), close);
    }

    void pointerValuesAndGeometry()
    {
        cAnglePointer pointer;
        pointer.setCenter(kStop);
        pointer.setCourse(10, 20);
        // Replaces the tolerance only; the course of 10 has to survive.
        pointer.setDiff(35);
        int course = -1;
        int diff = -1;
        QVERIFY(pointer.course(&course, &diff));
        QCOMPARE(course, 10);
        QCOMPARE(diff, 35);
        // Either output may be null when only the other value is wanted.
        QVERIFY(pointer.course(nullptr, &diff));
        // The box starts at the stop itself, so its top left corner tells where a pointer stands;
        // the Ctrl test reads it that way.
        QCOMPARE(pointer.boundingBox(), QRectF(kStop, QSizeF(0.01, 0.01)));
        QVERIFY(pointer.points().isEmpty());
        tilemap::OSMMapAdapter adapter;
        // The pointer does not count as touched even at its own centre.
        QVERIFY(!pointer.Touches(kStop, &adapter));
    }

    // -------------------------------------------------------------- map window

    void firstRunDefaults()
    {
        // init() leaves nothing but tile addresses in the settings, so everything checked here is
        // a built-in default.
        auto viewer = newViewer(false);
        QVERIFY(!viewer->isVisible());
        QCOMPARE(viewer->geometry(), QRect(40, 40, 860, 650));
        tilemap::MapControl *map = mapOf(*viewer);
        QCOMPARE(map->currentZoom(), 17);
        QVERIFY(near(map->currentCoordinate(), kDefaultCoord));
        bool ok = false;
        // A position is reported, and `ok` is true, although no marker has been placed yet.
        QCOMPARE(viewer->position(&ok), kDefaultCoord);
        QVERIFY(ok);
        QVERIFY(!viewer->courseValues());
        QCOMPARE(viewer->findChild<QComboBox *>(QStringLiteral("mapSourceSelector"))->currentIndex(), 0);
        QStringList layerNames;
        for (tilemap::Layer *l : map->layers())
            layerNames << l->layername() + (l->isVisible() ? QStringLiteral("+") : QString());
        // A plus marks a visible layer. The order counts: GoogleHyb comes after GoogleSat, and
        // sources() takes the last visible layer for the top one.
        QCOMPARE(layerNames, QStringList({ "OSM", "Google+", "GoogleSat", "GoogleHyb" }));
        QCOMPARE(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);

        // The hidden window fetches nothing; shown, it asks for street tiles.
        QVERIFY(m_tiles.requests().isEmpty());
        viewer->show();
        QTRY_VERIFY_WITH_TIMEOUT(!m_tiles.requests().isEmpty(), 10000);
        const TileServer::Request first = m_tiles.requests().first();
        // The path holds the layer's prefix, then the zoom level, here the default 17.
        QVERIFY(first.path.startsWith("/road/17/"));
        QCOMPARE(first.headers.value("user-agent"), QByteArray("Stopcaster/1.21.0.1"));
    }

    // Shrunk as far as it goes, in English and in Russian, with the style
    // sheet the program uses and the longer text of each button, the window
    // still shows every button and the source whole; that smallest size fits
    // in the main window's default size.
    void smallestWindowShowsEveryButton_data()
    {
        QTest::addColumn<bool>("russian");
        QTest::newRow("English") << false;
        QTest::newRow("Russian") << true;
    }

    void smallestWindowShowsEveryButton()
    {
        QFETCH(bool, russian);
        QTranslator translator;
        if (russian) {
            QVERIFY(translator.load(QStringLiteral(":/tr/stcr.qm")));
            QCoreApplication::installTranslator(&translator);
        }
        // Guards and locals end in reverse order, also after a failed check: first the window
        // goes, then the old style sheet returns, then the translator is taken out before it is
        // destroyed. Later tests compare English texts and need it gone. In the English row there
        // is nothing to remove and the call has no effect.
        const auto removeTranslator = qScopeGuard([&] { QCoreApplication::removeTranslator(&translator); });
        const QString styleSheet = qApp->styleSheet();
        const auto restoreStyle = qScopeGuard([&] { qApp->setStyleSheet(styleSheet); });
        QFile css(QStringLiteral(":/css/stcr.css"));
        QVERIFY(css.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(css.readAll()));

        auto viewer = newViewer();
        viewer->setStopName(QStringLiteral("Stop"));
        viewer->setPosition(kStop, true);
        // Marker, course and a branch of two stops are all set, so that the parts of the window
        // that depend on them claim their room; the course hint, for one, shows only with a
        // course.
        viewer->setCourseValues(90, 20);
        viewer->setBranch(
            { { QStringLiteral("A"), kStop, 30 }, { QStringLiteral("B"), QPointF(kStop.x() + 0.01, kStop.y()), 30 } },
            0);
        // Qt raises a size this small to the least that the layout allows, which is the size to be
        // measured.
        viewer->resize(1, 1);
        QCoreApplication::processEvents();
        const QSize smallest = viewer->size();
        QVERIFY2(smallest.width() <= 860 && smallest.height() <= 650,
            qPrintable(QStringLiteral("%1 x %2").arg(smallest.width()).arg(smallest.height())));
        auto *whole = viewer->findChild<QPushButton *>(QStringLiteral("wholeBranchButton"));
        // The button is measured in both states, because its text may differ between them and so
        // change the width it asks for.
        for (bool checked : { false, true }) {
            whole->setChecked(checked);
            QCoreApplication::processEvents();
            const QRect inside = viewer->centralWidget()->rect();
            const QList<QWidget *> controls = viewer->findChildren<QWidget *>();
            for (QWidget *w : controls) {
                // QAbstractButton takes in push buttons as well as the tool button of the
                // settings. Hidden controls are passed over, since they take no room in the
                // layout.
                if (!w->isVisible() || !(qobject_cast<QAbstractButton *>(w) || qobject_cast<QComboBox *>(w)))
                    continue;
                // A control may sit in a nested container, so its place is converted to the
                // central widget's coordinates before it is compared with the visible area. The
                // name built next puts place and size into the failure message.
                const QRect at(w->mapTo(viewer->centralWidget(), QPoint(0, 0)), w->size());
                const QString name = w->objectName() + QStringLiteral(" at ") + QString::number(at.x())
                    + QLatin1Char(',') + QString::number(at.y()) + QStringLiteral(" ") + QString::number(at.width())
                    + QLatin1Char('x') + QString::number(at.height());
                QVERIFY2(inside.contains(at), qPrintable(name));
                // As wide as its text wants, or as the style sheet lets it be.
                const int wanted = qMin(w->sizeHint().width(), w->maximumWidth());
                QVERIFY2(w->width() >= wanted, qPrintable(name + QStringLiteral(" wants ") + QString::number(wanted)));
            }
            // The course hint, wrapped, has the height its lines need.
            auto *hint = viewer->findChild<QLabel *>(QStringLiteral("courseHint"));
            QVERIFY(hint->isVisible());
            // A wrapped label needs more height the narrower it gets; one squeezed below that
            // would lose its last line or run into the map.
            QVERIFY(hint->height() >= hint->heightForWidth(hint->width()));
            QVERIFY(
                !hint->geometry().intersects(viewer->findChild<QWidget *>(QStringLiteral("mapContainer"))->geometry()));
        }
    }

    void maximizedWindowStaysHiddenUntilShown()
    {
        QSettings().setValue(QStringLiteral("MapViewer/State/IsMaximized"), true);
        auto viewer = newViewer(false);
        // Showing a window maximized while it is being constructed would make it appear before the
        // program asks for it; the stored state may take effect only at show().
        QVERIFY(!viewer->isVisible());
        viewer->show();
        QVERIFY(viewer->isMaximized());
    }

    void sources_data()
    {
        // `index` is the entry in the source selector, `visible` lists the layers from the bottom
        // up, `marker` names the layer that carries the marker and `topPrefix` the server path of
        // the uppermost tiles. Hybrid alone stacks two layers, and the marker belongs on the upper
        // one, or the labels would cover it.
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("visible");
        QTest::addColumn<QString>("marker");
        QTest::addColumn<QByteArray>("topPrefix");
        QTest::newRow("street") << 0 << QStringList({ "Google" }) << "Google" << QByteArray("/road");
        QTest::newRow("satellite") << 1 << QStringList({ "GoogleSat" }) << "GoogleSat" << QByteArray("/sat");
        QTest::newRow("hybrid") << 2 << QStringList({ "GoogleSat", "GoogleHyb" }) << "GoogleHyb" << QByteArray("/hyb");
        QTest::newRow("OSM") << 3 << QStringList({ "OSM" }) << "OSM" << QByteArray("/osm");
    }

    void sources()
    {
        QFETCH(int, index);
        QFETCH(QStringList, visible);
        QFETCH(QString, marker);
        QFETCH(QByteArray, topPrefix);
        auto viewer = newViewer();
        auto *selector = viewer->findChild<QComboBox *>(QStringLiteral("mapSourceSelector"));
        // The test goes to another source first, because choosing the current entry again signals
        // no change. 3 - index never equals index: 0 starts from 3, 1 from 2, and so on. For OSM
        // the first step chooses 0, which is already selected; a value not yet stored also reads
        // as 0, so the wait ends there too.
        selector->setCurrentIndex(3 - index);
        QTRY_COMPARE(setting(QStringLiteral("MapViewer/CurrentMapIndex")).toInt(), 3 - index);
        // The marker is placed on the source before the tested one, so it has to move to the new
        // layer with the switch. The call also sets zoom 17, which the tile query below relies on.
        viewer->setPosition(kStop, true);
        selector->setCurrentIndex(index);
        QTRY_COMPARE(setting(QStringLiteral("MapViewer/CurrentMapIndex")).toInt(), index);

        tilemap::MapControl *map = mapOf(*viewer);
        QStringList shown;
        for (tilemap::Layer *l : map->layers())
            if (l->isVisible())
                shown << l->layername();
        QCOMPARE(shown, visible);
        QCOMPARE(markerLayer(*viewer)->layername(), marker);

        // The top layer's tiles, and the marker over them.
        m_tiles.clearRequests();
        const QPoint stop = map->coordinateToWidget(kStop);
        // 60 pixels aside in both directions is clear of the marker's picture, so this spot shows
        // the bare tile.
        const QPoint beside = stop + QPoint(60, 60);
        const tilemap::MapAdapter *top = map->layer(visible.last())->mapadapter();
        // From window pixel to coordinate to pixel of the whole world; dividing by the tile size
        // of 256 then gives column and row. World pixel 1000, for example, lies in column 3.
        const QPoint world = top->coordinateToDisplay(map->displayToCoordinate(beside));
        const QPoint tile(world.x() / 256, world.y() / 256);
        // The picture is taken only when this very tile has arrived; before that the spot could
        // show anything. The server paints each tile in a colour worked out from layer, zoom,
        // column and row, so the right colour proves the right tile in the right place.
        QTRY_VERIFY_WITH_TIMEOUT(map->tileLoader()->contains(top->query(tile.x(), tile.y(), 17)), 10000);
        const QImage shot = map->grab().toImage();
        QCOMPARE(shot.pixelColor(beside), TileServer::tileColour(topPrefix, 17, tile.x(), tile.y()));
        const QImage pin(QStringLiteral(":/icon/marker.png"));
        // 20 pixels above the stop the window shows column 14, row 20 of the picture, so the stop
        // itself lies at column 14, row 40: the marker stands on its foot and is not centred on
        // the stop.
        QCOMPARE(shot.pixelColor(stop + QPoint(0, -20)), pin.pixelColor(14, 20));
    }

    void storedSourceOutOfRangeFallsBack()
    {
        // The entries run from 0 to 3, so 4 is the first number past the end.
        QSettings().setValue(QStringLiteral("MapViewer/CurrentMapIndex"), 4);
        auto viewer = newViewer();
        QCOMPARE(viewer->findChild<QComboBox *>(QStringLiteral("mapSourceSelector"))->currentIndex(), 0);
        QVERIFY(mapOf(*viewer)->layer(QStringLiteral("Google"))->isVisible());
    }

    // Street tiles that fail are named over the map, with their server; the
    // line goes with a source whose tiles come, and with the street tiles
    // once they come.
    void failingTilesAreNamedInTheWindow()
    {
        // Set before the window exists, so that its first requests already fail.
        m_tiles.setAnswer("/road", TileServer::NotFound);
        auto viewer = newViewer();
        tilemap::MapControl *map = mapOf(*viewer);
        auto *line = map->findChild<QLabel *>(QStringLiteral("tileFailureLine"));
        QVERIFY(line);
        QTRY_VERIFY_WITH_TIMEOUT(line->isVisible(), 20000);
        QCOMPARE(line->text(),
            QStringLiteral("Map tiles from 127.0.0.1:%1 are not loading: the server answered 404 Not Found")
                .arg(m_tiles.port()));
        // The line belongs in the top quarter of the map.
        QVERIFY(line->geometry().bottom() < map->height() / 4);

        auto *selector = viewer->findChild<QComboBox *>(QStringLiteral("mapSourceSelector"));
        // Entry 3 is OSM, whose path still answers, so the line has to go although the street
        // tiles have not recovered.
        selector->setCurrentIndex(3);
        QTRY_VERIFY_WITH_TIMEOUT(!line->isVisible(), 20000);
        m_tiles.clearAnswers();
        selector->setCurrentIndex(0);
        // The failed tiles are asked for again at once only when asked to.
        QTRY_VERIFY(map->layer(QStringLiteral("Google"))->isVisible());
        map->updateRequestNew();
        const tilemap::MapAdapter *road = map->layer(QStringLiteral("Google"))->mapadapter();
        const QPoint world = road->coordinateToDisplay(map->currentCoordinate());
        // The tile under the middle of the map is certain to be among those requested, whatever
        // the size of the window.
        const QUrl centre = road->query(world.x() / 256, world.y() / 256, map->currentZoom());
        QTRY_VERIFY_WITH_TIMEOUT(map->tileLoader()->contains(centre), 20000);
        QVERIFY(!line->isVisible());
    }

    // The hybrid labels fail while the satellite tiles beneath them, from
    // the same server, come: the line stays.
    void failingLayerOverAServedOneIsNamed()
    {
        m_tiles.setAnswer("/hyb", TileServer::NotFound);
        auto viewer = newViewer();
        viewer->findChild<QComboBox *>(QStringLiteral("mapSourceSelector"))->setCurrentIndex(2);
        tilemap::MapControl *map = mapOf(*viewer);
        QTRY_VERIFY(map->layer(QStringLiteral("GoogleHyb"))->isVisible());
        auto *line = map->findChild<QLabel *>(QStringLiteral("tileFailureLine"));
        QTRY_VERIFY_WITH_TIMEOUT(line->isVisible(), 20000);
        // That the line stays means something only once every request is settled: by then the
        // satellite tiles from the same server have arrived and had their chance to hide it.
        QTRY_COMPARE_WITH_TIMEOUT(map->tileLoader()->pendingCount(), 0, 20000);
        const tilemap::MapAdapter *sat = map->layer(QStringLiteral("GoogleSat"))->mapadapter();
        const QPoint world = sat->coordinateToDisplay(map->currentCoordinate());
        // Makes sure that the satellite layer really was served; otherwise its own failure could
        // keep the line up.
        QVERIFY(map->tileLoader()->contains(sat->query(world.x() / 256, world.y() / 256, map->currentZoom())));
        QVERIFY(line->isVisible());
        QVERIFY(line->text().endsWith(QLatin1String("404 Not Found")));
    }

    void setPositionCentresTheMarker()
    {
        auto viewer = newViewer();
        tilemap::MapControl *map = mapOf(*viewer);
        // A zoom other than 17, so that the next call has something to change.
        map->setZoom(12);
        QTRY_COMPARE(setting(QStringLiteral("MapViewer/CurrentZoom")).toInt(), 12);

        // With true the map also goes to zoom 17; with false, further down, it keeps its zoom of
        // 15 and only moves.
        viewer->setPosition(kStop, true);
        QCOMPARE(map->currentZoom(), 17);
        QVERIFY(near(map->currentCoordinate(), kStop));
        QCOMPARE(viewer->position(), kStop);
        QCOMPARE(setting(QStringLiteral("MapViewer/CurrentZoom")).toInt(), 17);

        map->setZoom(15);
        const QPointF other(37.5, 55.6);
        viewer->setPosition(other, false);
        QCOMPARE(map->currentZoom(), 15);
        QVERIFY(near(map->currentCoordinate(), other));
        // The second call moves the marker; one that added another would leave two geometries.
        QCOMPARE(markerLayer(*viewer)->geometries().size(), 1);

        // The remembered position is not the marker's until OK or Cancel.
        viewer.reset();
        // Closing the window stored the default, not the place handed over by setPosition().
        // clickPlacesDragNever is the opposite case: a click is remembered.
        QCOMPARE(setting(QStringLiteral("MapViewer/LastCoord")).toPointF(), kDefaultCoord);
    }

    void clickPlacesDragNever()
    {
        auto viewer = newViewer();
        viewer->setPosition(kStop, true);
        tilemap::MapControl *map = mapOf(*viewer);

        // A drag pans the map; the marker stays where it was.
        const QPointF centreBefore = map->currentCoordinate();
        QTest::mousePress(map, Qt::LeftButton, {}, QPoint(100, 100));
        // A pixel first and then a longer stretch, with the button held throughout, as a hand
        // would drag. The release comes at the last point, so the release adds no movement.
        moveMouse(map, QPoint(101, 100), Qt::LeftButton);
        moveMouse(map, QPoint(140, 130), Qt::LeftButton);
        QTest::mouseRelease(map, Qt::LeftButton, {}, QPoint(140, 130));
        QCOMPARE(viewer->position(), kStop);
        QVERIFY(!near(map->currentCoordinate(), centreBefore));

        // A click without movement moves it, and it is the new remembered
        // position.
        const QPoint at(150, 120);
        // Read before the click, so that the expected place does not depend on anything the click
        // does to the map.
        const QPointF clicked = map->displayToCoordinate(at);
        QTest::mouseClick(map, Qt::LeftButton, {}, at);
        QCOMPARE(viewer->position(), clicked);
        QCOMPARE(markerLayer(*viewer)->geometries().size(), 1);
        viewer.reset();
        QCOMPARE(setting(QStringLiteral("MapViewer/LastCoord")).toPointF(), clicked);
    }

    void ctrlShowsThePointerOnlyWithACourse_data()
    {
        QTest::addColumn<bool>("marker");
        QTest::addColumn<bool>("course");
        // The pointer needs both, a marker to stand on and a course to show; each of the last two
        // rows leaves one out.
        QTest::newRow("marker and course") << true << true;
        QTest::newRow("no course") << true << false;
        QTest::newRow("no marker") << false << true;
    }

    void ctrlShowsThePointerOnlyWithACourse()
    {
        QFETCH(bool, marker);
        QFETCH(bool, course);
        auto viewer = newViewer();
        if (marker)
            viewer->setPosition(kStop, true);
        if (course)
            viewer->setCourseValues(45, 30);
        tilemap::MapControl *map = mapOf(*viewer);
        tilemap::Layer *layer = map->layer(QStringLiteral("Google"));

        // The message comes in every row, also when there is nothing to edit, and has to be
        // announced before the key is pressed.
        QTest::ignoreMessage(QtDebugMsg, "Pressed!");
        pressKey(map, Qt::Key_Control);
        const bool editing = marker && course;
        auto *pointer = geometryOn<cAnglePointer>(layer);
        // While Ctrl is held the pointer takes the marker's place on the layer, so exactly one of
        // the two is there, or neither without a marker.
        QCOMPARE(pointer != nullptr, editing);
        QCOMPARE(geometryOn<tilemap::ImagePoint>(layer) != nullptr, marker && !editing);
        // Dragging and wheel zoom are switched off during editing, because mouse and wheel then
        // change the course and its tolerance.
        QCOMPARE(map->mouseMode(), editing ? tilemap::MapControl::None : tilemap::MapControl::Panning);
        QCOMPARE(map->mouseWheelEventsEnabled(), !editing);
        if (pointer) {
            int value = 0;
            int tolerance = 0;
            QVERIFY(pointer->course(&value, &tolerance));
            QCOMPARE(value, 45);
            QCOMPARE(tolerance, 30);
            QCOMPARE(pointer->boundingBox().topLeft(), kStop);
        }
        // A held key repeats its press; that changes nothing.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, QString(), true);
        QCoreApplication::sendEvent(map, &repeat);
        // Had the repeated press put a second pointer on the layer, there would be two geometries.
        QCOMPARE(layer->geometries().size(), marker ? 1 : 0);

        QTest::ignoreMessage(QtDebugMsg, "Released!");
        QTest::keyRelease(map, Qt::Key_Control);
        QVERIFY(!geometryOn<cAnglePointer>(layer));
        // Releasing Ctrl undoes all of it: the marker returns, if there was one, and the map can
        // be dragged and zoomed again.
        QCOMPARE(geometryOn<tilemap::ImagePoint>(layer) != nullptr, marker);
        QCOMPARE(map->mouseMode(), tilemap::MapControl::Panning);
        QVERIFY(map->mouseWheelEventsEnabled());
    }

    void keysAndWheelWhileEditing_data()
    {
        QTest::addColumn<int>("course");
        QTest::addColumn<int>("tolerance");
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("newCourse");
        QTest::addColumn<int>("newTolerance");
        // Left adds a degree and right takes one away, so left turns the pointer clockwise in
        // compass terms. The course wraps within 0 to 359, while the tolerance stops at 1 and 180:
        // 359 plus 1 is 0, but 180 plus 1 stays 180.
        QTest::newRow("left turns up") << 10 << 30 << "left" << 11 << 30;
        QTest::newRow("left wraps 359 to 0") << 359 << 30 << "left" << 0 << 30;
        QTest::newRow("right turns down") << 10 << 30 << "right" << 9 << 30;
        QTest::newRow("right wraps 0 to 359") << 0 << 30 << "right" << 359 << 30;
        QTest::newRow("up widens") << 10 << 179 << "up" << 10 << 180;
        QTest::newRow("up stops at 180") << 10 << 180 << "up" << 10 << 180;
        QTest::newRow("down narrows") << 10 << 2 << "down" << 10 << 1;
        QTest::newRow("down stops at 1") << 10 << 1 << "down" << 10 << 1;
        // One notch of the wheel changes the tolerance by one, just as the up and down keys do.
        QTest::newRow("wheel forward widens") << 10 << 30 << "wheel+" << 10 << 31;
        QTest::newRow("wheel back narrows") << 10 << 30 << "wheel-" << 10 << 29;
        QTest::newRow("wheel stops at 180") << 10 << 180 << "wheel+" << 10 << 180;
        QTest::newRow("wheel stops at 1") << 10 << 1 << "wheel-" << 10 << 1;
        QTest::newRow("other keys do nothing") << 10 << 30 << "pageup" << 10 << 30;
    }

    void keysAndWheelWhileEditing()
    {
        QFETCH(int, course);
        QFETCH(int, tolerance);
        QFETCH(QString, input);
        QFETCH(int, newCourse);
        QFETCH(int, newTolerance);
        auto viewer = viewerWithCourse(course, tolerance);
        tilemap::MapControl *map = mapOf(*viewer);
        // Ctrl stays down through the input below; without it the same keys leave the course
        // alone, as the next test shows.
        pressKey(map, Qt::Key_Control);
        if (input == QLatin1String("left"))
            pressKey(map, Qt::Key_Left);
        else if (input == QLatin1String("right"))
            pressKey(map, Qt::Key_Right);
        else if (input == QLatin1String("up"))
            pressKey(map, Qt::Key_Up);
        else if (input == QLatin1String("down"))
            pressKey(map, Qt::Key_Down);
        else if (input == QLatin1String("pageup"))
            pressKey(map, Qt::Key_PageUp);
        else
            wheel(map, input.endsWith(QLatin1Char('+')) ? 120 : -120);

        // The pointer shows the new values at once; the wheel did not zoom.
        int value = -1;
        int tol = -1;
        geometryOn<cAnglePointer>(map->layer(QStringLiteral("Google")))->course(&value, &tol);
        QCOMPARE(value, newCourse);
        QCOMPARE(tol, newTolerance);
        QCOMPARE(map->currentZoom(), 17);

        // The values are asked of the pointer first and of the viewer only after the release: the
        // edited course has to outlive the pointer that showed it.
        QTest::keyRelease(map, Qt::Key_Control);
        QVERIFY(viewer->courseValues(&value, &tol));
        QCOMPARE(value, newCourse);
        QCOMPARE(tol, newTolerance);
    }

    void keysAndWheelWithoutCtrlLeaveTheCourse()
    {
        auto viewer = viewerWithCourse(10, 30);
        tilemap::MapControl *map = mapOf(*viewer);
        pressKey(map, Qt::Key_Left);
        pressKey(map, Qt::Key_Up);
        // The same notch that changes the tolerance under Ctrl takes the map from zoom 17 to 18
        // here.
        wheel(map, 120);
        int value = -1;
        int tol = -1;
        QVERIFY(viewer->courseValues(&value, &tol));
        QCOMPARE(value, 10);
        QCOMPARE(tol, 30);
        // Without the pointer the wheel zooms the map.
        QCOMPARE(map->currentZoom(), 18);
    }

    void clickSetsTheBearing_data()
    {
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<int>("bearing");
        // Offsets are in window pixels with y growing downwards, so (0, -80) is north. (-1, -100)
        // is about 0.57 degrees west of north, or 359.43, and counts as 359, neither 0 nor 360. On
        // the stop itself there is no direction, and the course becomes 0.
        QTest::newRow("straight up") << QPoint(0, -80) << 0;
        QTest::newRow("right") << QPoint(80, 0) << 90;
        QTest::newRow("down") << QPoint(0, 80) << 180;
        QTest::newRow("left") << QPoint(-80, 0) << 270;
        QTest::newRow("up right") << QPoint(50, -50) << 45;
        QTest::newRow("just west of north") << QPoint(-1, -100) << 359;
        QTest::newRow("on the stop") << QPoint(0, 0) << 0;
    }

    void clickSetsTheBearing()
    {
        QFETCH(QPoint, offset);
        QFETCH(int, bearing);
        // The course starts at 200, which no row expects, so a click that did nothing cannot pass.
        auto viewer = viewerWithCourse(200, 30);
        tilemap::MapControl *map = mapOf(*viewer);
        pressKey(map, Qt::Key_Control);
        // The marker is in the middle of the map, but its pixel depends on the size of the window,
        // so it is asked for and not assumed.
        const QPoint stop = map->coordinateToWidget(kStop);
        QTest::mouseClick(map, Qt::LeftButton, {}, stop + offset);
        QTest::keyRelease(map, Qt::Key_Control);

        int value = -1;
        QVERIFY(viewer->courseValues(&value));
        QCOMPARE(value, bearing);
        // The click set the course; it neither moved the marker nor the map.
        QCOMPARE(viewer->position(), kStop);
        QVERIFY(near(map->currentCoordinate(), kStop));
    }

    void mouseMovementTurnsTheCourse_data()
    {
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("course");
        // The step grows with the distance moved: 1 to 4 pixels turn by 1 degree, 5 to 9 by 3, and
        // 10 or more by 5, however far. Right lowers the course and left raises it: from 100, 9
        // pixels right give 97 and 12 left give 105. The rows sit on either side of the limits at
        // 5 and 10.
        QTest::newRow("1 right") << 1 << 99;
        QTest::newRow("4 right") << 4 << 99;
        QTest::newRow("5 right") << 5 << 97;
        QTest::newRow("9 right") << 9 << 97;
        QTest::newRow("10 right") << 10 << 95;
        QTest::newRow("40 right") << 40 << 95;
        QTest::newRow("3 left") << -3 << 101;
        QTest::newRow("7 left") << -7 << 103;
        QTest::newRow("12 left") << -12 << 105;
        QTest::newRow("straight down") << 0 << 100;
    }

    void mouseMovementTurnsTheCourse()
    {
        QFETCH(int, dx);
        QFETCH(int, course);
        auto viewer = viewerWithCourse(100, 30);
        tilemap::MapControl *map = mapOf(*viewer);
        // Sets the place from which the next move is measured. Without it the distance would be
        // counted from wherever the mouse was last seen.
        moveMouse(map, QPoint(200, 150));
        pressKey(map, Qt::Key_Control);
        // The mouse also goes down 20 pixels in every row, and only the sideways part may count:
        // with dx 0 the course stays at 100.
        moveMouse(map, QPoint(200 + dx, 170));
        int value = -1;
        geometryOn<cAnglePointer>(map->layer(QStringLiteral("Google")))->course(&value, nullptr);
        QCOMPARE(value, course);
    }

    void mouseMovementWrapsTheCourse()
    {
        auto viewer = viewerWithCourse(2, 30);
        tilemap::MapControl *map = mapOf(*viewer);
        moveMouse(map, QPoint(200, 150));
        pressKey(map, Qt::Key_Control);
        // 20 pixels right is the largest step, 5 degrees down: 2 - 5 = -3, which becomes 357.
        moveMouse(map, QPoint(220, 150));
        QTest::keyRelease(map, Qt::Key_Control);
        int value = -1;
        viewer->courseValues(&value);
        QCOMPARE(value, 357);

        pressKey(map, Qt::Key_Control);
        // The mouse was last at 220, so this is 20 pixels left and already turns the course: 357 +
        // 5 = 362, which becomes 2. The next 20 pixels make it 7.
        moveMouse(map, QPoint(200, 150));
        moveMouse(map, QPoint(180, 150));
        QTest::keyRelease(map, Qt::Key_Control);
        viewer->courseValues(&value);
        QCOMPARE(value, 7);
    }

    void courseClickReleasedAfterCtrlDoesNotPlace()
    {
        auto viewer = viewerWithCourse(0, 30);
        tilemap::MapControl *map = mapOf(*viewer);
        pressKey(map, Qt::Key_Control);
        const QPoint at = map->coordinateToWidget(kStop) + QPoint(80, 0);
        QTest::mousePress(map, Qt::LeftButton, {}, at);
        QTest::keyRelease(map, Qt::Key_Control);
        // The press set the course to 90, the stop lying 80 pixels to the left. By the time of
        // this release the map is back in its normal mode, where a press and release on one spot
        // places the marker; this pair began as a course click and must not.
        QTest::mouseRelease(map, Qt::LeftButton, {}, at);
        QCOMPARE(viewer->position(), kStop);
        int value = -1;
        QVERIFY(viewer->courseValues(&value));
        QCOMPARE(value, 90);
    }

    void okHandsBackCancelDiscards_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("releaseFirst");
        // Ctrl may still be down when the window is closed, for instance when the button is
        // clicked with the mouse; the edited values must count, or be dropped, just the same.
        QTest::newRow("OK") << true << true;
        QTest::newRow("OK with Ctrl still held") << true << false;
        QTest::newRow("Cancel") << false << true;
        QTest::newRow("Cancel with Ctrl still held") << false << false;
    }

    // Enter is OK and Escape Cancel wherever the focus is; the hint on
    // setting the course shows while there is a course.
    void keysAndCourseHint()
    {
        auto viewer = viewerWithCourse(10, 20);
        auto *hint = viewer->findChild<QLabel *>(QStringLiteral("courseHint"));
        QVERIFY(hint);
        QVERIFY(hint->isVisible());
        QVERIFY(hint->text().contains(QStringLiteral("Ctrl")));
        QSignalSpy oks(viewer.get(), &cMapViewer::ok);
        // Return goes to the map and, further down, Escape to the source selector, so neither key
        // depends on a button having the focus. Key_Enter, at the end, is the key of the number
        // pad.
        QTest::keyClick(mapOf(*viewer), Qt::Key_Return);
        QCOMPARE(oks.count(), 1);
        QVERIFY(!viewer->isVisible());

        viewer->clearCourse();
        viewer->show();
        QVERIFY(QTest::qWaitForWindowExposed(viewer.get()));
        QVERIFY(!hint->isVisible());
        QTest::keyClick(viewer->findChild<QComboBox *>(QStringLiteral("mapSourceSelector")), Qt::Key_Escape);
        QVERIFY(!viewer->isVisible());
        // Still 1: Escape closed the window without handing anything over.
        QCOMPARE(oks.count(), 1);

        // Without a stop, Enter hands nothing over.
        viewer->setStopName(QString());
        viewer->show();
        QVERIFY(QTest::qWaitForWindowExposed(viewer.get()));
        QTest::keyClick(mapOf(*viewer), Qt::Key_Enter);
        QCOMPARE(oks.count(), 1);
        QVERIFY(viewer->isVisible());
    }

    void okHandsBackCancelDiscards()
    {
        QFETCH(bool, confirm);
        QFETCH(bool, releaseFirst);
        auto viewer = viewerWithCourse(10, 20);
        tilemap::MapControl *map = mapOf(*viewer);
        QSignalSpy oks(viewer.get(), &cMapViewer::ok);
        // The click happens before Ctrl goes down, so it places the marker and does not set a
        // course.
        const QPointF placed = map->displayToCoordinate(QPoint(120, 90));
        QTest::mouseClick(map, Qt::LeftButton, {}, QPoint(120, 90));
        pressKey(map, Qt::Key_Control);
        // Two steps left and one down: from 10 and 20 to 12 and 19, the values that OK has to hand
        // back.
        pressKey(map, Qt::Key_Left);
        pressKey(map, Qt::Key_Left);
        pressKey(map, Qt::Key_Down);
        if (releaseFirst)
            QTest::keyRelease(map, Qt::Key_Control);

        const QString button = confirm ? QStringLiteral("mapOkButton") : QStringLiteral("mapCancelButton");
        viewer->findChild<QPushButton *>(button)->click();

        QVERIFY(!viewer->isVisible());
        QCOMPARE(oks.count(), confirm ? 1 : 0);
        int value = -1;
        int tolerance = -1;
        // After Cancel there is no course at all, not the earlier one of 10.
        QCOMPARE(viewer->courseValues(&value, &tolerance), confirm);
        if (confirm) {
            QCOMPARE(value, 12);
            QCOMPARE(tolerance, 19);
        }
        // Cancel drops the course only: the marker stays where it was clicked, and either button
        // stores that place.
        QCOMPARE(viewer->position(), placed);
        QCOMPARE(setting(QStringLiteral("MapViewer/LastCoord")).toPointF(), placed);

        // Shown again, the marker is back on the map and Ctrl starts afresh.
        viewer->show();
        QVERIFY(geometryOn<tilemap::ImagePoint>(markerLayer(*viewer)));
        QVERIFY(!geometryOn<cAnglePointer>(markerLayer(*viewer)));
        // A window closed with Ctrl held never saw the key released, so the editing mode must have
        // ended with the closing, or the map could no longer be dragged.
        QCOMPARE(map->mouseMode(), tilemap::MapControl::Panning);
    }

    void settingsSurviveASecondWindow()
    {
        QPointF clicked;
        QByteArray state;
        // Differs from the default geometry in place and size, so a window that ignored the stored
        // one would show it.
        const QRect geometry(120, 80, 700, 500);
        {
            auto viewer = newViewer();
            viewer->findChild<QComboBox *>(QStringLiteral("mapSourceSelector"))->setCurrentIndex(3);
            QTRY_VERIFY(mapOf(*viewer)->layer(QStringLiteral("OSM"))->isVisible());
            tilemap::MapControl *map = mapOf(*viewer);
            clicked = map->displayToCoordinate(QPoint(100, 80));
            QTest::mouseClick(map, Qt::LeftButton, {}, QPoint(100, 80));
            // The click comes first and the zoom after it: the second window has to bring back
            // both, the clicked place and a zoom other than 17.
            map->setZoom(14);
            viewer->setGeometry(geometry);
            state = viewer->saveState();
        }
        // The first viewer has been destroyed at the end of the block and has written its
        // settings; a second one made earlier would not see them all.
        auto second = newViewer(false);
        QCOMPARE(second->findChild<QComboBox *>(QStringLiteral("mapSourceSelector"))->currentIndex(), 3);
        QVERIFY(mapOf(*second)->layer(QStringLiteral("OSM"))->isVisible());
        QCOMPARE(second->geometry(), geometry);
        QCOMPARE(second->saveState(), state);
        QCOMPARE(mapOf(*second)->currentZoom(), 14);
        QVERIFY(near(mapOf(*second)->currentCoordinate(), clicked));
        QCOMPARE(second->position(), clicked);
    }

    // Where the tile cache goes when its folder is taken by something else:
    // never into a folder that is not the program's own, whose permissions
    // stay as they were and whose files survive.
    void tileCacheFolderIsPrivate_data()
    {
#ifdef Q_OS_WIN
        QSKIP("POSIX folder permissions and links");
#else
        // The first column is what is planted at the shared name, the second what is planted at
        // the name with the user's number, and the third the folder that has to be used. No third
        // value means that neither can be used and tiles stay in memory.
        QTest::addColumn<QString>("inTheWay");
        QTest::addColumn<QString>("ownInTheWay");
        QTest::addColumn<QString>("cache");
        // The name carries the effective user id, so two users of one temporary folder do not fall
        // back to the same place.
        const QString fallback = QStringLiteral("stcr_map_cache-%1").arg(::geteuid());
        QTest::newRow("fresh") << QString() << QString() << "stcr_map_cache";
        QTest::newRow("planted link") << "link" << QString() << fallback;
        QTest::newRow("a file") << "file" << QString() << fallback;
        QTest::newRow("a folder open to others") << "open folder" << QString() << fallback;
        // Private, but another user's: who owns it could read and plant tiles.
        QTest::newRow("another user's private folder") << "another's folder" << QString() << fallback;
        QTest::newRow("both planted") << "link"
                                      << "link" << QString();
        QTest::newRow("a file and an open folder") << "file"
                                                   << "open folder" << QString();
#endif
    }

    void tileCacheFolderIsPrivate()
    {
#ifndef Q_OS_WIN
        QFETCH(QString, inTheWay);
        QFETCH(QString, ownInTheWay);
        QFETCH(QString, cache);
        const QDir temp(QDir::tempPath());
        const QString first = temp.filePath(QStringLiteral("stcr_map_cache"));
        const QString own = temp.filePath(QStringLiteral("stcr_map_cache-%1").arg(::geteuid()));
        // What lies there may be a folder, a file or a link, so both ways of removing are tried
        // and a failure of either is ignored.
        auto removePlanted = [&] {
            for (const QString &path : { first, own }) {
                QDir(path).removeRecursively();
                QFile::remove(path);
            }
        };
        // Earlier tests opened map windows and may have left a cache here. The guard repeats the
        // removal at the end, also when a check fails or the row is skipped.
        removePlanted();
        const auto tidy = qScopeGuard(removePlanted);
        // The target of the planted links. It has to be empty at the end: a cache that followed a
        // link would leave its tiles in it.
        QTemporaryDir elsewhere;
        // Someone else's files beside the cache, as a build leaves them.
        const QString beside = temp.filePath(QStringLiteral("object.d"));
        QVERIFY(testhelpers::writeFile(beside, "not the cache's"));
        const QFile::Permissions openPermissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
            | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        // The temporary folder has to belong to the test's user, or this fails. With 0755 on it, a
        // program that narrowed the parent folder instead of its own cache folder would be noticed
        // below.
        QVERIFY(QFile::setPermissions(temp.path(), openPermissions));
        auto plant = [&](const QString &what, const QString &path) {
            if (what == QLatin1String("link"))
                return QFile::link(elsewhere.path(), path);
            if (what == QLatin1String("file"))
                return testhelpers::writeFile(path, "mine");
            if (what == QLatin1String("open folder"))
                return QDir().mkdir(path) && QFile::setPermissions(path, openPermissions);
            // The folder is private in its mode, so only the owner gives it away. The mode is set
            // before the owner changes.
            if (what == QLatin1String("another's folder"))
                return QDir().mkdir(path)
                    && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
                    && ::chown(QFile::encodeName(path).constData(), kNobody, kNobody) == 0;
            // An empty name plants nothing, and that counts as success.
            return true;
        };
        // Only the superuser gives a folder to another user.
        if (inTheWay == QLatin1String("another's folder") && ::geteuid() != 0)
            QSKIP("a folder owned by another user can be made by the superuser only");
        QVERIFY(plant(inTheWay, first));
        QVERIFY(plant(ownInTheWay, own));
        const QStringList before = entriesIn(temp.path());
        // Mode and owner are noted so that both can be compared later. The mask leaves out the
        // flags that tell what the current user may do, since those depend on who runs the test.
        QHash<QString, QPair<QFile::Permissions, uint>> planted;
        for (const QString &path : { first, own })
            planted.insert(path, { QFileInfo(path).permissions() & kModeBits, QFileInfo(path).ownerId() });

        // Announced before the window is made, because the folder is chosen while the viewer is
        // constructed. The first choice is taken without a warning, so nothing is announced for
        // it.
        if (cache.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("kept in memory only$")));
        else if (cache != QLatin1String("stcr_map_cache"))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("it uses \".*/%1\"$").arg(cache)));
        auto viewer = newViewer();
        tilemap::MapControl *map = mapOf(*viewer);
        QTRY_VERIFY_WITH_TIMEOUT(!m_tiles.requests().isEmpty(), 10000);
        // One request has arrived and none is pending: the tiles have had their chance to be
        // stored. The window is then closed before the folders are examined.
        QTRY_COMPARE_WITH_TIMEOUT(map->tileLoader()->pendingCount(), 0, 10000);
        viewer.reset();

        QCOMPARE(QFileInfo(temp.path()).permissions() & kModeBits, openPermissions);
        QCOMPARE(testhelpers::readFile(beside), QByteArray("not the cache's"));
        QVERIFY(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        QStringList after = entriesIn(temp.path());
        if (!cache.isEmpty()) {
            const QString folder = temp.filePath(cache);
            const QFileInfo info(folder);
            // QFileInfo follows links, so a link to a folder also counts as a folder and must be
            // ruled out by itself.
            QVERIFY(info.isDir() && !info.isSymLink());
            QCOMPARE(info.permissions() & kModeBits, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            // An empty folder would only show that the cache was made; a filled one shows that the
            // tiles went into it.
            QVERIFY(!QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
            // The cache folder is the one entry allowed to be new; with it taken out, the two
            // lists must be equal.
            after.removeOne(cache);
        }
        // Nothing else was made, and what was in the way is as it was.
        QCOMPARE(after, before);
        // A planted file still has its text, and a planted folder its mode, its owner and no
        // content. A link is covered by the check of its target above, and the folder in use is
        // left out because it was meant to be filled.
        for (const QString &path : { first, own }) {
            const QFileInfo info(path);
            if (info.isFile())
                QCOMPARE(testhelpers::readFile(path), QByteArray("mine"));
            else if (info.isDir() && !info.isSymLink() && path != temp.filePath(cache)) {
                QCOMPARE(info.permissions() & kModeBits, planted.value(path).first);
                QCOMPARE(info.ownerId(), planted.value(path).second);
                // Nothing of the cache's went into it.
                QVERIFY(QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
            }
        }
        QFile::remove(beside);
#endif
    }

    // The map is made again for the new proxy; the marker stays, and so
    // does the view the user had moved to, as well as the whole branch.
    void rebuildAfterNetworkSettingsKeepsTheMarkerAndTheView()
    {
        // Qt never sends loopback addresses through a proxy; this host can be
        // reached only through ours.
        QSettings().setValue(
            QStringLiteral("MapViewer/OsmTileUrl"), QStringLiteral("http://tiles.invalid/osm/{z}/{x}/{y}.png"));
        auto viewer = newViewer();
        viewer->setPosition(kStop, true);
        viewer->findChild<QComboBox *>(QStringLiteral("mapSourceSelector"))->setCurrentIndex(3);
        QTRY_VERIFY(mapOf(*viewer)->layer(QStringLiteral("OSM"))->isVisible());
        // Zoom and centre both differ from what setPosition() gives, so a new map that merely
        // returned to the marker would not pass.
        mapOf(*viewer)->setZoom(13);
        const QPointF moved(kStop.x() + 0.02, kStop.y() - 0.01);
        mapOf(*viewer)->setView(moved);
        // A QPointer becomes null when its object is destroyed, which is how the test learns that
        // the old map was replaced and not just updated.
        const QPointer<tilemap::MapControl> before = mapOf(*viewer);

        runSettingsDialog(*viewer, [&](cNetworkSettingsDialog *dialog) {
            pick(dialog, "customProxyRadioButton");
            fill(dialog, "hostEdit", QStringLiteral("127.0.0.1"));
            dialog->findChild<QSpinBox *>(QStringLiteral("portEdit"))->setValue(m_proxy.port());
            confirm(dialog);
        });

        QVERIFY(before.isNull());
        // Asked for again, since the pointer to the old map no longer leads anywhere.
        tilemap::MapControl *map = mapOf(*viewer);
        QCOMPARE(viewer->position(), kStop);
        QCOMPARE(markerLayer(*viewer)->layername(), QStringLiteral("OSM"));
        QVERIFY(near(map->currentCoordinate(), moved));
        QCOMPARE(map->currentZoom(), 13);
        QCOMPARE(QNetworkProxy::applicationProxy().port(), m_proxy.port());

        // The new map's tiles come through the new proxy.
        QTRY_VERIFY_WITH_TIMEOUT(!m_proxy.requests().isEmpty(), 10000);
        QVERIFY(m_proxy.requests().first().viaProxy);
        // The lambda is run again at each try. A proxy is given the full address with the host in
        // it, so the path is searched for inside the target and not at its start. 13 in the path
        // shows that the kept zoom is the one being loaded.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const auto &request : m_proxy.requests())
                    if (request.target.contains("/osm/13/"))
                        return true;
                return false;
            }(),
            10000);
    }

    // -------------------------------------------------------- network settings

    void freshDialog()
    {
        cNetworkSettingsDialog dialog;
        const cProxySettings stored = cProxySettings::read();
        // The dialog does not fetch the proxy settings by itself in this test; they are read from
        // the store and handed to it.
        dialog.setProxySettings(stored.type, stored.host, stored.port, stored.user, stored.password);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Network settings"));
        // Wider and taller than the proxy alone needs: the tile servers'
        // addresses are long.
        QCOMPARE(dialog.size(), QSize(640, 460));
        // init() has stored another address, yet a dialog made on its own shows this one. Opened
        // from the map window it shows what the map uses, as tileServersInTheDialog checks.
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("OsmTileUrlEdit"))->text(),
            QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png"));
        QVERIFY(dialog.findChild<QRadioButton *>(QStringLiteral("noProxyRadioButton"))->isChecked());
        QVERIFY(!dialog.findChild<QFrame *>(QStringLiteral("proxySettingsFrame"))->isEnabled());
        // Start values that no default has, so an output left unwritten would show.
        int type = -1;
        int port = -1;
        QString host = QStringLiteral("x");
        QString user = QStringLiteral("x");
        QString password = QStringLiteral("x");
        dialog.proxySettings(&type, &host, &port, &user, &password);
        QCOMPARE(type, 0);
        QCOMPARE(host, QString());
        QCOMPARE(port, 8080);
        QCOMPARE(user, QString());
        QCOMPARE(password, QString());
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("passEdit"))->echoMode(), QLineEdit::Password);
        applyProxySettings();
        QCOMPARE(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);
    }

    void dialogChoices_data()
    {
        QTest::addColumn<QString>("radio");
        QTest::addColumn<QString>("systemProxy");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("frameEnabled");
        QTest::addColumn<bool>("hostEnabled");
        QTest::addColumn<int>("installed");
        // The stored type is 0 for no proxy, 1 for the system's and 2 for one's own. Host and port
        // can be edited only for the last, while the login stays open for the system's proxy as
        // well.
        QTest::newRow("custom") << "customProxyRadioButton" << QString() << 2 << "10.0.0.1" << 3128 << true << true
                                << int(QNetworkProxy::HttpProxy);
        // With no system proxy to be found the earlier host and port stay, and are installed,
        // under the new type.
        QTest::newRow("system, none set") << "systemProxyRadioButton" << QString() << 1 << "old.host" << 1234 << true
                                          << false << int(QNetworkProxy::HttpProxy);
        QTest::newRow("system, set") << "systemProxyRadioButton"
                                     << "http://10.1.2.3:3129" << 1 << "10.1.2.3" << 3129 << true << false
                                     << int(QNetworkProxy::HttpProxy);
        // Choosing no proxy locks the fields but stores them unchanged, so the next switch back
        // finds them filled in.
        QTest::newRow("none keeps the fields") << "noProxyRadioButton" << QString() << 0 << "old.host" << 1234 << false
                                               << false << int(QNetworkProxy::NoProxy);
    }

    void dialogChoices()
    {
        QFETCH(QString, radio);
        QFETCH(QString, systemProxy);
        QFETCH(int, type);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(bool, frameEnabled);
        QFETCH(bool, hostEnabled);
        QFETCH(int, installed);
        // The variable is set before the window exists; init() removes it again before the next
        // row.
        if (!systemProxy.isEmpty())
            qputenv("http_proxy", systemProxy.toLatin1());
        QSettings settings;
        settings.beginGroup(QStringLiteral("MapViewer/Proxy"));
        // Every row starts from a complete custom proxy, so it shows which values a choice
        // replaces and which it leaves.
        settings.setValue(QStringLiteral("ProxyType"), 2);
        settings.setValue(QStringLiteral("Host"), QStringLiteral("old.host"));
        settings.setValue(QStringLiteral("Port"), 1234);
        settings.setValue(QStringLiteral("User"), QStringLiteral("ann"));
        settings.endGroup();
        auto viewer = newViewer(false);

        runSettingsDialog(*viewer, [&](cNetworkSettingsDialog *dialog) {
            // The click itself writes this message, so it is announced just before.
            if (radio == QLatin1String("systemProxyRadioButton") && systemProxy.isEmpty())
                QTest::ignoreMessage(QtDebugMsg, "No system proxy");
            pick(dialog, radio.toLatin1().constData());
            if (radio == QLatin1String("customProxyRadioButton")) {
                fill(dialog, "hostEdit", host);
                dialog->findChild<QSpinBox *>(QStringLiteral("portEdit"))->setValue(port);
            }
            QCOMPARE(dialog->findChild<QFrame *>(QStringLiteral("proxySettingsFrame"))->isEnabled(), frameEnabled);
            QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("hostEdit"))->isEnabled(), hostEnabled);
            QCOMPARE(dialog->findChild<QSpinBox *>(QStringLiteral("portEdit"))->isEnabled(), hostEnabled);
            // The login follows the whole frame, not the host field: the two differ in both system
            // rows.
            QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("userEdit"))->isEnabled(), frameEnabled);
            confirm(dialog);
        });

        settings.beginGroup(QStringLiteral("MapViewer/Proxy"));
        QCOMPARE(settings.value(QStringLiteral("ProxyType")).toInt(), type);
        QCOMPARE(settings.value(QStringLiteral("Host")).toString(), host);
        QCOMPARE(settings.value(QStringLiteral("Port")).toInt(), port);
        QCOMPARE(settings.value(QStringLiteral("User")).toString(), QStringLiteral("ann"));
        // The key is written even though no password was typed.
        QVERIFY(settings.contains(QStringLiteral("Pass")));
        const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
        QCOMPARE(int(proxy.type()), installed);
        if (installed == QNetworkProxy::HttpProxy) {
            QCOMPARE(proxy.hostName(), host);
            QCOMPARE(int(proxy.port()), port);
            QCOMPARE(proxy.user(), QStringLiteral("ann"));
        }
    }

    // The map's tile servers are set in the dialog: it shows what the map
    // uses, keeps a changed address under the layer's key, and the map takes
    // it at once; "Default" puts the built-in address back and drops the key.
    void tileServersInTheDialog()
    {
        // One the map cannot use is not what it uses.
        QSettings().setValue(QStringLiteral("MapViewer/GoogleSatTileUrl"), QStringLiteral("http://sat.invalid/x.png"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Ignoring the tile address")));
        auto viewer = newViewer();
        viewer->findChild<QComboBox *>(QStringLiteral("mapSourceSelector"))->setCurrentIndex(3);
        QTRY_VERIFY(mapOf(*viewer)->layer(QStringLiteral("OSM"))->isVisible());
        const QString moved = m_tiles.url(QStringLiteral("/moved/{z}/{x}/{y}.png"));
        const QString road = cTileServers::builtIn(cTileServers::Google);
        QStringList shown;
        // Announced a second time because each call covers a single message: the first was for
        // making the window, this one for opening the dialog.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Ignoring the tile address")));
        runSettingsDialog(*viewer, [&](cNetworkSettingsDialog *dialog) {
            // The edits are named after the settings keys, and the list is compared below in this
            // order. The third shows the built-in address, since the stored one has no
            // placeholders.
            for (const char *key : { "OsmTileUrl", "GoogleTileUrl", "GoogleSatTileUrl", "GoogleHybTileUrl" })
                shown << dialog->findChild<QLineEdit *>(QLatin1String(key) + QStringLiteral("Edit"))->text();
            // The two spaces in front must be gone from what is stored, as after a careless paste.
            fill(dialog, "OsmTileUrlEdit", QStringLiteral("  ") + moved);
            dialog->findChild<QPushButton *>(QStringLiteral("GoogleTileUrlDefault"))->click();
            QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("GoogleTileUrlEdit"))->text(), road);
            confirm(dialog);
        });
        QCOMPARE(shown,
            QStringList({ m_tiles.url(QStringLiteral("/osm/{z}/{x}/{y}.png")),
                m_tiles.url(QStringLiteral("/road/{z}/{x}/{y}.png")), cTileServers::builtIn(cTileServers::GoogleSat),
                m_tiles.url(QStringLiteral("/hyb/{z}/{x}/{y}.png")) }));

        QCOMPARE(setting(QStringLiteral("MapViewer/OsmTileUrl")).toString(), moved);
        QVERIFY(!QSettings().contains(QStringLiteral("MapViewer/GoogleTileUrl")));
        // The unusable address was never touched in the dialog, yet OK drops it too: the field
        // held the built-in address, and that is not stored.
        QVERIFY(!QSettings().contains(QStringLiteral("MapViewer/GoogleSatTileUrl")));
        QCOMPARE(setting(QStringLiteral("MapViewer/GoogleHybTileUrl")).toString(),
            m_tiles.url(QStringLiteral("/hyb/{z}/{x}/{y}.png")));
        tilemap::MapControl *map = mapOf(*viewer);
        // The street layer took its built-in address without the source being switched or the
        // window reopened.
        QCOMPARE(map->layer(QStringLiteral("Google"))->mapadapter()->serverUrl(), road);
        // The map window, as it is, asks the new server.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const auto &request : m_tiles.requests())
                    if (request.path.startsWith("/moved/17/"))
                        return true;
                return false;
            }(),
            10000);
        QCOMPARE(cTileServers::address(cTileServers::Osm), moved);
    }

    // An address the map cannot use is refused with the reason, and OK (or
    // Enter) does nothing until it is mended.
    void tileServerAddressesAreChecked_data()
    {
        // An empty problem means that the address is accepted. The placeholders may stand
        // anywhere, also in the query, and in any order; the missing ones are always named as {x},
        // {y}, {z}.
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("problem");
        QTest::newRow("http") << "http://tiles.example/{z}/{x}/{y}.png" << QString();
        QTest::newRow("query") << "https://mt.google.com/vt/lyrs=m&x={x}&y={y}&z={z}" << QString();
        QTest::newRow("local files") << "file:///srv/tiles/{z}/{x}/{y}.png" << QString();
        QTest::newRow("no row") << "http://tiles.example/{z}/{x}.png"
                                << "The address lacks {y}: the map puts the tile's column, row and zoom level there.";
        QTest::newRow("no placeholder") << "http://tiles.example/tile.png"
                                        << "The address lacks {x}, {y}, {z}: the map puts the tile's column, row and "
                                           "zoom level there.";
        QTest::newRow("empty") << ""
                               << "The address lacks {x}, {y}, {z}: the map puts the tile's column, row and zoom "
                                  "level there.";
        QTest::newRow("ftp") << "ftp://tiles.example/{z}/{x}/{y}.png"
                             << "The address must begin with http://, https:// or file://.";
        QTest::newRow("no scheme") << "tiles.example/{z}/{x}/{y}.png"
                                   << "The address must begin with http://, https:// or file://.";
        QTest::newRow("no server") << "http:///{z}/{x}/{y}.png"
                                   << "The address names no server.";
    }

    void tileServerAddressesAreChecked()
    {
        QFETCH(QString, address);
        QFETCH(QString, problem);
        cNetworkSettingsDialog dialog;
        // Needed for the checks below: a child of a window that is not shown is never visible,
        // whatever its own state.
        dialog.show();
        auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("okBtn"));
        auto *reason = dialog.findChild<QLabel *>(QStringLiteral("tileServerProblem"));
        QVERIFY(ok->isEnabled());
        QVERIFY(!reason->isVisible());
        fill(&dialog, "GoogleSatTileUrlEdit", address);
        // The dialog and cTileServers::problem() are held to one wording; the dialog puts the name
        // of the layer in front of it.
        QCOMPARE(cTileServers::problem(address), problem);
        QCOMPARE(ok->isEnabled(), problem.isEmpty());
        QCOMPARE(reason->isVisible(), !problem.isEmpty());
        if (problem.isEmpty()) {
            QVERIFY(tilemap::MapAdapter::isValidServerUrl(address));
            return;
        }
        QCOMPARE(reason->text(), QStringLiteral("Google satellite: ") + problem);
        // Called directly, as the disabled button cannot be clicked: this is the way Enter takes.
        // The dialog has to stay open by itself.
        dialog.accept();
        QVERIFY(dialog.isVisible());
        dialog.findChild<QPushButton *>(QStringLiteral("GoogleSatTileUrlDefault"))->click();
        QVERIFY(ok->isEnabled());
        QVERIFY(!reason->isVisible());
    }

    void cancelWritesNothing()
    {
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("keep.me"), 99));
        auto viewer = newViewer(false);
        // Making the window installs the stored proxy, so the recognizable one is set again
        // afterwards. If it is still there at the end, Cancel installed nothing.
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("keep.me"), 99));
        const QString before = settingsFileText();
        // Still set after the dialog: without a change the map must not be made again.
        const QPointer<tilemap::MapControl> map = mapOf(*viewer);
        runSettingsDialog(*viewer, [&](cNetworkSettingsDialog *dialog) {
            pick(dialog, "customProxyRadioButton");
            fill(dialog, "hostEdit", QStringLiteral("10.9.9.9"));
            fill(dialog, "OsmTileUrlEdit", QStringLiteral("http://elsewhere.invalid/{z}/{x}/{y}.png"));
            dialog->findChild<QPushButton *>(QStringLiteral("cancelBtn"))->click();
        });
        QCOMPARE(settingsFileText(), before);
        QCOMPARE(QNetworkProxy::applicationProxy().hostName(), QStringLiteral("keep.me"));
        QVERIFY(!map.isNull());
    }

    void unknownTypeChecksNothingAndIsKept()
    {
        // Known types end at 2. An unknown one is treated as an HTTP proxy with the stored host,
        // checks none of the three choices, and goes back unchanged on OK; turning it into 0 would
        // silently switch the proxy off.
        QSettings().setValue(QStringLiteral("MapViewer/Proxy/ProxyType"), 5);
        QSettings().setValue(QStringLiteral("MapViewer/Proxy/Host"), QStringLiteral("odd.host"));
        auto viewer = newViewer(false);
        QCOMPARE(QNetworkProxy::applicationProxy().type(), QNetworkProxy::HttpProxy);
        runSettingsDialog(*viewer, [&](cNetworkSettingsDialog *dialog) {
            for (QRadioButton *b : dialog->findChildren<QRadioButton *>())
                QVERIFY(!b->isChecked());
            confirm(dialog);
        });
        QCOMPARE(setting(QStringLiteral("MapViewer/Proxy/ProxyType")).toInt(), 5);
        QCOMPARE(QNetworkProxy::applicationProxy().hostName(), QStringLiteral("odd.host"));
    }

    // Without a session bus (as here) there is no credential store: the
    // dialog says so before and after OK, and the password serves this run.
    void passwordWithoutCredentialStore()
    {
        auto viewer = newViewer(false);
        QString told;
        QString title;
        QWidget *toldOver = nullptr;
        runSettingsDialog(*viewer, [&](cNetworkSettingsDialog *dialog) {
            auto *warning = dialog->findChild<QLabel *>(QStringLiteral("passStoreLabel"));
            // The state of the credential store may become known only after the dialog has opened,
            // so the notice is waited for.
            QTRY_VERIFY_WITH_TIMEOUT(warning->isVisible(), 10000);
            pick(dialog, "customProxyRadioButton");
            fill(dialog, "hostEdit", QStringLiteral("10.0.0.1"));
            fill(dialog, "userEdit", QStringLiteral("ann"));
            fill(dialog, "passEdit", QStringLiteral("Only4ThisRun"));
            // A second answer, registered from within the first: the click on OK opens a message
            // box on top of the dialog and returns only when both are done.
            testhelpers::onNextModal([&](QWidget *modal) {
                auto *box = qobject_cast<QMessageBox *>(modal);
                if (!box)
                    return false;
                told = box->text();
                title = box->windowTitle();
                // The dialog is still open while the user reads it.
                toldOver = dialog->isVisible() ? box->parentWidget() : nullptr;
                box->accept();
                return true;
            });
            // The refusal is logged during the click on OK, so it is announced just before.
            expectStoreRefusal();
            confirm(dialog);
            QCOMPARE(toldOver, dialog);
        });
        QCOMPARE(title, QStringLiteral("Error"));
        QVERIFY2(told.startsWith(QLatin1String("The proxy password could not be put into the credential store: "))
                && told.endsWith(QLatin1String("It is used until the program ends and will not be remembered.")),
            qPrintable(told));
        // The password may appear neither in the message nor in the settings file.
        QVERIFY(!told.contains(QLatin1String("Only4ThisRun")));
        QVERIFY(!settingsFileText().contains(QLatin1String("Only4ThisRun")));
        QCOMPARE(setting(QStringLiteral("MapViewer/Proxy/Pass")).toString(), QString());
        // For the rest of the run the password is at hand.
        QCOMPARE(QNetworkProxy::applicationProxy().password(), QStringLiteral("Only4ThisRun"));
        QCOMPARE(cProxySettings::read().password, QStringLiteral("Only4ThisRun"));
        runSettingsDialog(*viewer, [&](cNetworkSettingsDialog *dialog) {
            QCOMPARE(
                dialog->findChild<QLineEdit *>(QStringLiteral("passEdit"))->text(), QStringLiteral("Only4ThisRun"));
            // Emptying the field and confirming forgets the password kept for this run. No warning
            // is announced here, as there is no password to store.
            fill(dialog, "passEdit", QString());
            confirm(dialog);
        });
        QCOMPARE(cProxySettings::read().password, QString());
    }

    void plainTextPasswordIsReadThenReplaced()
    {
        QSettings().setValue(QStringLiteral("MapViewer/Proxy/ProxyType"), 2);
        QSettings().setValue(QStringLiteral("MapViewer/Proxy/Host"), QStringLiteral("10.0.0.1"));
        QSettings().setValue(QStringLiteral("MapViewer/Proxy/Pass"), QStringLiteral("OldPlainText"));
        auto viewer = newViewer(false);
        // A password found as plain text in the settings is used right away, before any dialog has
        // been opened.
        QCOMPARE(QNetworkProxy::applicationProxy().password(), QStringLiteral("OldPlainText"));
        runSettingsDialog(*viewer, [&](cNetworkSettingsDialog *dialog) {
            QCOMPARE(
                dialog->findChild<QLineEdit *>(QStringLiteral("passEdit"))->text(), QStringLiteral("OldPlainText"));
            expectStoreRefusal();
            // The box telling of the refused store would otherwise stay open and block the click
            // on OK.
            testhelpers::answerNextMessageBox(QMessageBox::Ok);
            confirm(dialog);
        });
        // OK takes the plain text out of the file even though the store refused the password; it
        // goes on serving from memory until the program ends.
        QVERIFY(!settingsFileText().contains(QLatin1String("OldPlainText")));
        QCOMPARE(QNetworkProxy::applicationProxy().password(), QStringLiteral("OldPlainText"));
    }

    void russianTexts()
    {
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/tr/stcr.qm")));
        // Installed before the dialog and the window are made, so that their texts are translated
        // as they are built.
        QCoreApplication::installTranslator(&translator);
        cNetworkSettingsDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Сетевые настройки"));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("label_3"))->text(), QStringLiteral("Логин"));
        // Which text the label holds depends on the credential store, so the test only rules out
        // the English one.
        QVERIFY(!dialog.findChild<QLabel *>(QStringLiteral("passStoreLabel"))->text().startsWith(QLatin1String("No ")));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("GoogleSatTileUrlLabel"))->text(),
            QStringLiteral("Google, спутник"));
        QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("OsmTileUrlDefault"))->text(),
            QStringLiteral("По умолчанию"));
        // The only missing placeholder is {z}, and it is the only one the message may name.
        fill(&dialog, "OsmTileUrlEdit", QStringLiteral("http://tiles.example/{x}/{y}.png"));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("tileServerProblem"))->text(),
            QStringLiteral("OpenStreetMap: В адресе нет {z}: туда подставляются столбец, строка и масштаб фрагмента "
                           "карты."));
        auto viewer = newViewer(false);
        auto *selector = viewer->findChild<QComboBox *>(QStringLiteral("mapSourceSelector"));
        QCOMPARE(selector->itemText(0), QStringLiteral("Карты Google (улицы)"));
        QCOMPARE(viewer->findChild<QToolButton *>()->toolTip(), QStringLiteral("Настройки"));
        QCOMPARE(viewer->findChild<QPushButton *>(QStringLiteral("mapCancelButton"))->text(), QStringLiteral("Отмена"));
        QCOMPARE(viewer->findChild<QPushButton *>(QStringLiteral("wholeBranchButton"))->text(),
            QStringLiteral("Показать всю ветку"));
        viewer->setPosition(kStop, true);
        QCOMPARE(geometryOn<tilemap::ImagePoint>(markerLayer(*viewer))->name(), QStringLiteral("Остановка"));

        // Early enough although the window exists already: hidden, it has requested no tiles yet,
        // as firstRunDefaults checks.
        m_tiles.setAnswer("/road", TileServer::NotFound);
        viewer->show();
        auto *line = mapOf(*viewer)->findChild<QLabel *>(QStringLiteral("tileFailureLine"));
        QTRY_VERIFY_WITH_TIMEOUT(line->isVisible(), 20000);
        QCOMPARE(line->text(),
            QStringLiteral("Карта с 127.0.0.1:%1 не загружается: сервер ответил 404 Not Found").arg(m_tiles.port()));
        QCoreApplication::removeTranslator(&translator);
    }
};

// Creates a QApplication, which the widgets need, and then runs the tests.
QTEST_MAIN(tst_map)
#include "tst_map.moc"
