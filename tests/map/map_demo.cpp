// Shows the map window as the program does, with tiles from a local tile
// server, a stop and its course: for looking at the window (see
// map-screenshot.sh). Uses the settings of whatever home it runs in.
#include "cmapviewer.h"
#include "startup.h"
#include "tileserver.h"

#include <QApplication>
#include <QSettings>

int main(int argc, char *argv[])
{
    startup::setIdentity();
    QApplication app(argc, argv);
    startup::setLook(app);
    const QList<QTranslator *> translators = startup::installTranslators(app);

    TileServer tiles;
    if (!tiles.start())
        return 1;
    QSettings settings;
    settings.beginGroup(QStringLiteral("MapViewer"));
    settings.setValue(QStringLiteral("CurrentMapIndex"), 3);
    settings.setValue(QStringLiteral("OsmTileUrl"), tiles.url(QStringLiteral("/osm/{z}/{x}/{y}.png")));
    settings.sync();

    int result = 0;
    {
        cMapViewer viewer;
        viewer.setWindowTitle(QStringLiteral("Map"));
        viewer.setPosition(QPointF(37.6173, 55.7558), true);
        viewer.setCourseValues(60, 50);
        viewer.show();
        result = app.exec();
    }
    qDeleteAll(translators);
    return result;
}
