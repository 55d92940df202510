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
#include "demoproject.h"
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
    int result = 0;
    {
        cMainWindow window;
        window.projectManager()->document()->records().routes
            = demoRoutes(sounds.path(), [](const QString &path) { QFile(path).open(QIODevice::WriteOnly); });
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
