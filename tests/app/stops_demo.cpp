// Shows the main window as a user sees it while editing stops: a small
// project, its first route selected, the "Stops" page with a stop current,
// and with the argument "map" the map window opened from that stop, its
// tiles from a local tile server; with "page=main" the "Main" page instead,
// with "size=WxH" a window of that size (the window's own by default), and with
// "lang=en" the texts untranslated, as they stand in the sources. For
// looking at the windows (see stops-screenshot.sh); uses the settings of
// whatever home it runs in.
#include "cmainwindow.h"
#include "cprojectmanager.h"
#include "cstopeditor.h"
#include "startup.h"
#include "tileserver.h"

#include <QApplication>
#include <QFile>
#include <QListView>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

namespace {

cStop demoStop(const QString &name, double lon, double lat, const QString &sounds)
{
    cStop stop;
    stop.id = QUuid::createUuid();
    stop.name = name;
    stop.full_name = name + QStringLiteral(" (Central district)");
    stop.lon = lon;
    stop.lat = lat;
    stop.sound = sounds + QStringLiteral("/") + name.toLower().replace(QLatin1Char(' '), QLatin1Char('_'))
        + QStringLiteral(".wav");
    QFile(stop.sound).open(QIODevice::WriteOnly);
    stop.other_sounds << sounds + QStringLiteral("/ding.wav");
    return stop;
}

} // namespace

int main(int argc, char *argv[])
{
    startup::setIdentity();
    QApplication app(argc, argv);
    startup::setLook(app);
    const QList<QTranslator *> translators = app.arguments().contains(QStringLiteral("lang=en"))
        ? QList<QTranslator *>()
        : startup::installTranslators(app);
    const bool showMap = app.arguments().contains(QStringLiteral("map"));
    const bool mainPage = app.arguments().contains(QStringLiteral("page=main"));
    QSize size;
    for (const QString &argument : app.arguments()) {
        const QStringList wh
            = argument.startsWith(QStringLiteral("size=")) ? argument.mid(5).split(QLatin1Char('x')) : QStringList();
        if (wh.size() == 2)
            size = QSize(wh.at(0).toInt(), wh.at(1).toInt());
    }

    TileServer tiles;
    if (!tiles.start())
        return 1;
    QSettings settings;
    if (size.isValid())
        if (size.isValid())
            settings.setValue(QStringLiteral("MainWindow/Geometry"), QRect(QPoint(40, 40), size));
    settings.beginGroup(QStringLiteral("MapViewer"));
    settings.setValue(QStringLiteral("CurrentMapIndex"), 3);
    settings.setValue(QStringLiteral("OsmTileUrl"), tiles.url(QStringLiteral("/osm/{z}/{x}/{y}.png")));
    settings.sync();

    QTemporaryDir sounds;
    QFile(sounds.filePath(QStringLiteral("ding.wav"))).open(QIODevice::WriteOnly);
    int result = 0;
    {
        cMainWindow window;
        cRoute route;
        route.id = QUuid::createUuid();
        route.name = QStringLiteral("Route 5: Station - Harbour");
        route.short_name = QStringLiteral("5");
        route.direct.stops << demoStop(QStringLiteral("Station"), 37.6173, 55.7558, sounds.path())
                           << demoStop(QStringLiteral("Market Square"), 37.6219, 55.7531, sounds.path())
                           << demoStop(QStringLiteral("Library"), 37.6262, 55.7512, sounds.path())
                           << demoStop(QStringLiteral("Harbour"), 37.6311, 55.7489, sounds.path());
        route.direct.stops[1].is_key_stop = true;
        route.direct.stops[1].has_course = true;
        route.direct.stops[1].course_value = 60;
        route.direct.stops[1].course_diff = 50;
        route.direct.stops[1].other_text = QStringLiteral("Fresh bread at the market bakery");
        route.direct.first = QStringLiteral("Station");
        route.base_sound.current = sounds.filePath(QStringLiteral("stop.wav"));
        route.base_sound.next = sounds.filePath(QStringLiteral("next.wav"));
        for (const QString &file : { route.base_sound.current, route.base_sound.next })
            QFile(file).open(QIODevice::WriteOnly);
        route.base_text.current = QStringLiteral("Stop: ");
        route.base_text.next = QStringLiteral("Next: ");
        route.base_text.last = QStringLiteral(". Last");
        route.reverse.stops << demoStop(QStringLiteral("Harbour"), 37.6311, 55.7489, sounds.path());
        cRoute ring;
        ring.id = QUuid::createUuid();
        ring.name = QStringLiteral("Route 12: Ring");
        window.projectManager()->document()->records().routes << route << ring;
        emit window.projectManager()->projectOpened();

        window.show();
        window.tabWidget()->setCurrentIndex(mainPage ? 0 : 1);
        auto *stops = window.stopEditor()->findChild<QListView *>(QStringLiteral("stopList"));
        stops->setCurrentIndex(stops->model()->index(1, 0));
        if (showMap) {
            QTimer::singleShot(
                500, [&window] { window.stopEditor()->findChild<QToolButton *>(QStringLiteral("mapBtn"))->click(); });
        }
        result = app.exec();
    }
    qDeleteAll(translators);
    return result;
}
