// Shows the map window as the program does, with tiles from a local tile
// server, a stop and its course: for looking at the window (see
// map-screenshot.sh). With the argument "branch", the stop's branch is
// around it; with "failure", the server answers every tile with an error;
// with "settings", the network settings are open over it (and with "bad",
// an address the map cannot use typed in); with "smallest",
// the window is as small as it goes; with "en", the texts stay English.
// Uses the settings of whatever home it runs in.
#include "cmapviewer.h"
#include "startup.h"
#include "tileserver.h"

#include <QApplication>
#include <QLineEdit>
#include <QSettings>
#include <QTimer>
#include <QToolButton>

int main(int argc, char *argv[])
{
    startup::setIdentity();
    QApplication app(argc, argv);
    startup::setLook(app);
    const bool english = app.arguments().contains(QStringLiteral("en"));
    const QList<QTranslator *> translators = english ? QList<QTranslator *>() : startup::installTranslators(app);

    TileServer tiles;
    if (!tiles.start())
        return 1;
    if (app.arguments().contains(QStringLiteral("failure")))
        tiles.setAnswer("/osm", TileServer::NotFound);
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
        if (app.arguments().contains(QStringLiteral("smallest")))
            QTimer::singleShot(500, &viewer, [&viewer] { viewer.resize(1, 1); });
        if (app.arguments().contains(QStringLiteral("settings")))
            QTimer::singleShot(500, &viewer, [&viewer] { viewer.findChild<QToolButton *>()->click(); });
        // An address the map cannot use, typed into the open settings.
        if (app.arguments().contains(QStringLiteral("bad")))
            QTimer::singleShot(1000, &viewer, [] {
                if (QWidget *dialog = QApplication::activeModalWidget())
                    if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("GoogleTileUrlEdit")))
                        edit->setText(QStringLiteral("https://tiles.example/{z}/{x}.png"));
            });
        result = app.exec();
    }
    qDeleteAll(translators);
    return result;
}
