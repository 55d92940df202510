/*
 * Runs the imports a user starts: a file is picked and read, the result is handed to the project
 * manager, and problems are told in a message box. The two single-file imports share importRoute()
 * and finishImport(), while a transit feed goes through its own dialog, which delivers the chosen
 * routes.
 */
#include "cimportactions.h"

#include "cfileload.h"
#include "cgtfsdialog.h"
#include "cloadprogress.h"
#include "cprojectmanager.h"
#include "lastfolder.h"

#include <QDebug>
#include <QMessageBox>
#include <QWidget>

cImportActions::cImportActions(cProjectManager *pm, QWidget *parent)
    : QObject(parent)
    , m_pm(pm)
    , m_parent(parent)
{
}

void cImportActions::importRouteEvt()
{
    importRoute(Kind::Evt);
}

void cImportActions::importRouteLua()
{
    importRoute(Kind::Lua);
}

void cImportActions::importRoute(Kind kind)
{
    const bool evt = kind == Kind::Evt;
    const QString path = lastfolder::openFile(m_parent, tr("Route file"), lastfolder::Kind::Import,
        evt ? lastfolder::Filter::Evt : lastfolder::Filter::Lua,
        evt ? tr("Evt files (*.evt);;All files (*.*)") : tr("Lua files (*.lua);;All files (*.*)"));
    if (path.isEmpty())
        return;

    cFileLoad load(evt ? cFileLoad::Kind::RouteEvt : cFileLoad::Kind::RouteLua, path);
    cLoadProgress::run(load, m_parent->window());
    // A cancelled load skips the project manager, and fileImported is not emitted for it.
    if (load.outcome() != cFileLoad::Outcome::Cancelled)
        finishImport(load);
    // Reached after a cancelled or failed load too, so the chosen path is recorded either way.
    lastfolder::write(lastfolder::Kind::Import, path);
}

void cImportActions::finishImport(cFileLoad &load)
{
    // Taken before finishLoad(), which may add a route: the listener compares it with the count
    // afterwards.
    const int routesBefore = m_pm->project().routes.size();
    QString error;
    cEditNote note;
    note.text = tr("importing a route");
    const bool ok = m_pm->finishLoad(load, error, note);
    // Sent before the message box, which blocks until it is answered, so the listener has already
    // reacted by then.
    emit fileImported(ok, routesBefore);
    if (!ok) {
        qDebug() << (load.kind() == cFileLoad::Kind::RouteEvt ? "Error importing evt-route!"
                                                              : "Error importing lua-route!");
        QMessageBox::critical(
            m_parent, tr("Error"), tr("Failed to import route to project:\n%1").arg(error), QMessageBox::Ok);
    }
}

void cImportActions::importGtfs()
{
    // A feed is a zip archive or a folder, which is picked by one of its files.
    const QString path = lastfolder::openFile(m_parent, tr("GTFS feed"), lastfolder::Kind::Import,
        lastfolder::Filter::Gtfs, tr("GTFS feeds (*.zip routes.txt);;All files (*.*)"));
    if (path.isEmpty())
        return;
    // Recorded before the feed is read, so a cancelled or failed import keeps it as well.
    lastfolder::write(lastfolder::Kind::Import, path);
    cGtfsDialog dialog(m_parent);
    QList<cRoute> routes;
    if (!dialog.importFeed(path, routes))
        return;
    cEditNote note;
    note.text = routes.size() == 1 ? tr("importing a route") : tr("importing routes");
    m_pm->importRoutes(routes, note);
    if (!dialog.notes().isEmpty())
        QMessageBox::information(m_parent, tr("Import GTFS feed"), dialog.notes().join(QLatin1Char('\n')));
}
