#pragma once

#include <QDockWidget>
#include <QStringList>
#include <QUuid>

class QAction;
class QHBoxLayout;
class QListWidget;
class QListWidgetItem;
class QMenu;
class cExportRunner;
class cImportActions;
class cProjectFileActions;
class cProjectManager;
struct cFinding;
struct cProject;
struct cRoute;

// The dock with the project commands, the list of the project's routes, the
// commands that add, rename, delete and import routes, and the export of the
// selected routes for the device.
class cRouteSelector : public QDockWidget
{
    Q_OBJECT

public:
    cRouteSelector(cProjectManager *pm, QWidget *parent = nullptr);

    // Opens a project file as the "Open project" command does after its
    // dialog. The file is read on a worker thread while the windows go on
    // painting, behind a busy indicator with Cancel when it takes a while;
    // this returns once the opening has ended. It asks first what becomes
    // of unsaved changes.
    void openProjectFile(const QString &path);
    QString fileName() const;
    // New, Open, Save, Save as and the questions about unsaved changes.
    cProjectFileActions *fileActions() const { return m_files; }

    // Whether sound files are being converted for an export.
    bool isConverting() const;
    // Stops a conversion and waits for its end, reporting nothing: for a
    // program that is closing.
    void stopConversion();

    // Undo and Redo as tool buttons beside the route commands.
    void addHistoryButtons(QAction *undo, QAction *redo);

signals:
    // Routes may share an identifier; `occurrence` tells which of them (0 is
    // the first route carrying `id` in the project's order).
    void routeChanged(const QUuid &id, int occurrence = 0);
    void routeSelected(const QUuid &id, int occurrence = 0);
    void routeAdded(const QUuid &id);
    void routeDeleted(const QUuid &id);
    void fileNameChanged(const QString &fileName);
    // The project now differs from every file: a failed opening replaced it
    // with what could be read.
    void projectModified();
    // The user asked to see a branch of the route just announced by
    // routeSelected, and in it the stop `stopId` (none when null).
    void stopRequested(bool reverse, const QUuid &stopId);

public slots:
    void routeChangedSlot(const QUuid &id);
    // Selects the route of a finding, and shows its branch and stop.
    void showFinding(const cFinding &finding);
    // Builds the list again from the project, selecting nothing yet.
    void reloadRoutes();
    // Selects the route `id`, the `occurrence`-th carrying it; none when
    // null or gone.
    void showRoute(const QUuid &id, int occurrence);

private slots:
    void addRoute();
    void projectOpened();
    void itemChanged(QListWidgetItem *item);
    void itemClicked(QListWidgetItem *item);
    void routeListContextMenu(const QPoint &p);
    void routeDeleteRequest();
    void routeImported(const QUuid &id);
    // The list follows the project's document.
    void showName(const QUuid &id, int occurrence);
    void insertItems(int position, int count);
    void removeItems(int position, int count);

private:
    QListWidgetItem *makeRouteItem(const QString &name, const QUuid &id) const;
    static QUuid itemId(const QListWidgetItem *item);
    int occurrenceOf(const QListWidgetItem *item) const;
    // Makes the item current and the only one selected, and shows its route.
    void selectOnly(QListWidgetItem *item);
    int routeIndexOf(const QListWidgetItem *item) const;
    // The project's indexes of the selected routes, each once, in list order.
    QList<int> selectedRouteIndexes() const;

    QListWidget *m_routeList = nullptr;
    QHBoxLayout *m_routeButtons = nullptr;
    cProjectManager *m_pm = nullptr;
    QMenu *m_contextMenu = nullptr;
    QAction *m_addAction = nullptr;
    QAction *m_deleteAction = nullptr;
    cExportRunner *m_export = nullptr;
    cProjectFileActions *m_files = nullptr;
    cImportActions *m_imports = nullptr;
    // While the dock itself changes the list or its current item, the list's
    // own notice of a new current item is not passed on: the dock announces
    // the route once the list is whole (while a row is being taken out, the
    // list already makes its neighbour current, whose occurrence among
    // routes of one identifier is not yet what it will be), or announces
    // none while it rebuilds the list.
    bool m_changingList = false;
};
