// Shows the map window as the program does, with tiles from a local tile
// server, a stop and its course (and with the argument "branch", the stop's
// branch around it): for looking at the window (see map-screenshot.sh).
// Uses the settings of whatever home it runs in.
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
        if (app.arguments().contains(QStringLiteral("branch"))) {
            // A stop among its neighbours, one of whose zones overlaps its own.
            viewer.setBranch({ { QStringLiteral("Central Square"), QPointF(37.6120, 55.7572), 40 },
                                 { QStringLiteral("Theatre"), QPointF(37.6146, 55.7565), 50 },
                                 { QStringLiteral("Market Street"), QPointF(37.6173, 55.7558), 60 },
                                 { QStringLiteral("Old Mill"), QPointF(37.6186, 55.7561), 40 },
                                 { QStringLiteral("Park Gate"), QPointF(37.6215, 55.7549), 50 },
                                 { QStringLiteral("Riverside"), QPointF(37.6243, 55.7540), 40 },
                                 { QStringLiteral("Depot"), QPointF(), 40 } },
                2);
        }
        viewer.show();
        result = app.exec();
    }
    qDeleteAll(translators);
    return result;
}
