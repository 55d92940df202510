#pragma once

#include <QObject>

class QWidget;
class cFileLoad;
class cProjectManager;

// The imports of the route list: a route from an event list or a device
// route script, and routes from a transit feed, appended to the project as
// edits of its document. The dialogs belong to `parent`.
class cImportActions : public QObject
{
    Q_OBJECT

public:
    cImportActions(cProjectManager *pm, QWidget *parent);

    void importRouteEvt();
    void importRouteLua();
    void importGtfs();

signals:
    // A file's import ended, `ok` or not, on a project that had `routesBefore` routes.
    void fileImported(bool ok, int routesBefore);

private:
    enum class Kind { Evt, Lua };
    void importRoute(Kind kind);
    void finishImport(cFileLoad &load);

    cProjectManager *m_pm = nullptr;
    QWidget *m_parent = nullptr;
};
