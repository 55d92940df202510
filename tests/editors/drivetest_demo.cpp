// Shows the drive-test window as the Stops page opens it, with tiles from a
// local tile server, a branch of six stops (one whose course is set the
// wrong way round, one off the street) and a simulated drive with GPS noise,
// the vehicle halfway: for looking at the window (see drivetest-screenshot.sh).
// With "lang=en" the texts untranslated. Uses the settings of whatever home
// it runs in.
#include "cdrivetestwindow.h"
#include "cprojectmanager.h"
#include "startup.h"
#include "tileserver.h"

#include <QApplication>
#include <QSettings>
#include <QSlider>
#include <QTimer>

int main(int argc, char *argv[])
{
    startup::setIdentity();
    QApplication app(argc, argv);
    startup::setLook(app);
    const QList<QTranslator *> translators = app.arguments().contains(QStringLiteral("lang=en"))
        ? QList<QTranslator *>()
        : startup::installTranslators(app);

    TileServer tiles;
    if (!tiles.start())
        return 1;
    QSettings settings;
    settings.setValue(QStringLiteral("MapViewer/OsmTileUrl"), tiles.url(QStringLiteral("/osm/{z}/{x}/{y}.png")));
    settings.setValue(QStringLiteral("DriveTest/Speed"), 36);
    settings.setValue(QStringLiteral("DriveTest/Noise"), 3);
    settings.setValue(QStringLiteral("DriveTest/Dwell"), 0);
    settings.setValue(QStringLiteral("DriveTest/Seed"), 3);
    settings.sync();

    cProjectManager manager;
    cRoute route;
    route.id = QUuid::createUuid();
    route.name = QStringLiteral("5 Station – Riverside");
    struct Place
    {
        const char *name;
        double lon, lat;
        int radius, course;
    };
    const Place places[] = { { "Central Square", 37.6120, 55.7572, 40, -1 }, { "Theatre", 37.6146, 55.7565, 35, 110 },
        { "Market Street", 37.6173, 55.7558, 40, 290 }, { "Old Mill", 37.6190, 55.7567, 25, -1 },
        { "Park Gate", 37.6215, 55.7549, 50, 110 }, { "Riverside", 37.6243, 55.7540, 40, -1 } };
    for (const Place &p : places) {
        cStop stop;
        stop.id = QUuid::createUuid();
        stop.name = QString::fromUtf8(p.name);
        stop.lon = p.lon;
        stop.lat = p.lat;
        stop.radius = p.radius;
        stop.has_course = p.course >= 0;
        stop.course_value = std::max(0, p.course);
        stop.course_diff = 90;
        route.direct.stops << stop;
    }
    // Old Mill lies off the street: the drive goes straight from Market
    // Street to Park Gate.
    manager.document()->records().routes << route;

    int result = 0;
    {
        cDriveTestWindow window(&manager);
        window.resize(1000, 700);
        window.setBranch(route.id, 0, false);
        window.show();
        QList<cStop> driven = route.direct.stops;
        driven.removeAt(3);
        manager.document()->records().routes[0].direct.stops = driven;
        window.simulate();
        manager.document()->records().routes[0].direct.stops = route.direct.stops;
        window.projectEdited();
        QTimer::singleShot(300, &window, [&window] {
            auto *slider = window.findChild<QSlider *>(QStringLiteral("timeSlider"));
            slider->setValue(slider->maximum() * 45 / 100);
        });
        result = app.exec();
    }
    qDeleteAll(translators);
    return result;
}
