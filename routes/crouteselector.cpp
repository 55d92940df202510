/*
 * Builds the dock with the route list and its buttons, and keeps the list in step with the project
 * document. Edits made here go to the document first; its signals then insert, remove or rename
 * the items, so undo, imports and other editors take the same path back. File commands, imports
 * and exports are passed to three helper objects. A route is named by its identifier and its
 * occurrence among equal identifiers, and routeSelected tells the editors which one to show. While
 * m_changingList is set, changes of the current item are not announced, and the code that set it
 * announces the route itself where that is needed.
 */
#include "crouteselector.h"

#include "cexportrunner.h"
#include "cfindingsdialog.h"
#include "cimportactions.h"
#include "cprojectdocument.h"
#include "cprojectfileactions.h"
#include "cprojectmanager.h"
#include "exportplan.h"

#include <QAction>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

cRouteSelector::cRouteSelector(cProjectManager *pm, QWidget *parent)
    : QDockWidget(tr("Routes"), parent)
    , m_pm(pm)
{
    setObjectName(QStringLiteral("routeSelector"));
    // Without the closable and floatable features the dock can be moved between areas but neither
    // closed nor torn off.
    setFeatures(QDockWidget::DockWidgetMovable);
    setAllowedAreas(Qt::AllDockWidgetAreas);

    auto *content = new QWidget(this);
    auto *layout = new QVBoxLayout(content);
    layout->setSpacing(10);
    // Narrow margins leave the pages beside the dock their room at the
    // window's default width.
    layout->setContentsMargins(6, 6, 6, 6);

    auto *projectButtons = new QGridLayout;
    projectButtons->setSpacing(5);
    auto makeButton = [this](const char *name, const QString &text, const QString &tip) {
        auto *button = new QPushButton(text, this);
        button->setObjectName(QString::fromLatin1(name));
        if (!tip.isEmpty())
            button->setToolTip(tip);
        return button;
    };
    QPushButton *newBtn = makeButton("newProjectBtn", tr("New project"), QString());
    QPushButton *openBtn = makeButton("openProjectBtn", tr("Open project"), QString());
    openBtn->setShortcut(QKeySequence::Open);
    QPushButton *saveBtn = makeButton("saveProjectBtn", tr("Save"), tr("Save project"));
    saveBtn->setShortcut(QKeySequence::Save);
    QPushButton *saveAsBtn = makeButton("saveAsProjectBtn", tr("Save as..."), tr("Select file and save project"));
    projectButtons->addWidget(newBtn, 0, 0);
    projectButtons->addWidget(openBtn, 0, 1);
    projectButtons->addWidget(saveBtn, 1, 0);
    projectButtons->addWidget(saveAsBtn, 1, 1);
    m_files = new cProjectFileActions(m_pm, this);
    connect(newBtn, &QPushButton::clicked, m_files, &cProjectFileActions::newProject);
    connect(openBtn, &QPushButton::clicked, m_files, &cProjectFileActions::openProject);
    connect(saveBtn, &QPushButton::clicked, m_files, &cProjectFileActions::saveProject);
    connect(saveAsBtn, &QPushButton::clicked, m_files, &cProjectFileActions::saveAsProject);
    connect(m_files, &cProjectFileActions::projectCleared, this, [this]() {
        {
            // Clearing the list changes its current item, which would announce a route by itself;
            // the guard leaves the single notice of "no route" below.
            const QScopedValueRollback<bool> quiet(m_changingList, true);
            m_routeList->clear();
        }
        emit routeSelected(QUuid());
    });
    connect(m_files, &cProjectFileActions::fileNameChanged, this, &cRouteSelector::fileNameChanged);
    connect(m_files, &cProjectFileActions::projectModified, this, &cRouteSelector::projectModified);
    connect(m_files, &cProjectFileActions::errorStateChanged, this, [this](bool error) {
        m_routeList->setStyleSheet(
            error ? QStringLiteral("border: 1px solid red; background-color: #FFF5F5;") : QString());
    });

    m_routeList = new QListWidget(content);
    m_routeList->setObjectName(QStringLiteral("routeList"));

    m_routeButtons = new QHBoxLayout;
    m_routeButtons->setSpacing(5);
    QPushButton *addBtn = makeButton("addRouteBtn", tr("Add"), tr("Add new route to project"));
    QPushButton *importBtn = makeButton("importRouteBtn", tr("Import"), tr("Import route to project"));
    m_routeButtons->addWidget(addBtn);
    m_routeButtons->addWidget(importBtn);
    connect(addBtn, &QPushButton::clicked, this, &cRouteSelector::addRoute);

    QPushButton *exportBtn = makeButton(
        "saveRouteBtn", tr("Save selected routes"), tr("Save selected routes as separate files for loading to device"));
    // m_export is created at the end of this constructor. The lambda reads the member when the
    // button is clicked, so the order does no harm; connecting to the object directly here would
    // use an unset pointer.
    connect(exportBtn, &QPushButton::clicked, this, [this]() { m_export->run(selectedRouteIndexes()); });
    QPushButton *checkBtn
        = makeButton("checkProjectBtn", tr("Check project"), tr("Check every route of the project as an export would"));
    connect(checkBtn, &QPushButton::clicked, this, [this]() { m_export->checkProject(); });

    layout->addLayout(projectButtons);
    layout->addWidget(m_routeList);
    layout->addLayout(m_routeButtons);
    layout->addWidget(exportBtn);
    layout->addWidget(checkBtn);
    setWidget(content);

    m_imports = new cImportActions(m_pm, this);
    connect(m_imports, &cImportActions::fileImported, this, [this](bool ok, int routesBefore) {
        // The new route alone is selected, so that the export takes only what the user picks.
        if (ok && m_routeList->count() > routesBefore)
            selectOnly(m_routeList->item(m_routeList->count() - 1));
    });
    auto *importMenu = new QMenu(this);
    importMenu->addAction(tr("Import Evt-file…"), m_imports, &cImportActions::importRouteEvt);
    importMenu->addAction(tr("Import Lua-file…"), m_imports, &cImportActions::importRouteLua);
    importMenu->addAction(tr("Import GTFS feed…"), m_imports, &cImportActions::importGtfs);
    importBtn->setMenu(importMenu);

    m_routeList->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_routeList->setContextMenuPolicy(Qt::CustomContextMenu);
    m_routeList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(m_routeList, &QListWidget::itemChanged, this, &cRouteSelector::itemChanged);
    // A click announces the route even when it is already current, a case in which
    // currentItemChanged stays silent.
    connect(m_routeList, &QListWidget::itemClicked, this, &cRouteSelector::itemClicked);
    connect(m_routeList, &QListWidget::itemActivated, this, &cRouteSelector::itemClicked);
    connect(m_routeList, &QListWidget::customContextMenuRequested, this, &cRouteSelector::routeListContextMenu);
    // The editors show the list's current route however it became current:
    // by the keys, by a right click, or by the program.
    // Changes that the dock makes itself announce their route on their own.
    connect(m_routeList, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *current) {
        if (!m_changingList)
            emit routeSelected(itemId(current), occurrenceOf(current));
    });
    // Not while a name is being edited in place: the key then belongs to the editor.
    auto *deleteKey = new QShortcut(QKeySequence::Delete, m_routeList, nullptr, nullptr, Qt::WidgetShortcut);
    connect(deleteKey, &QShortcut::activated, this, &cRouteSelector::routeDeleteRequest);

    connect(m_pm, &cProjectManager::routeImported, this, &cRouteSelector::routeImported);

    m_contextMenu = new QMenu(m_routeList);
    m_addAction = m_contextMenu->addAction(tr("Add"), this, &cRouteSelector::addRoute);
    m_deleteAction = m_contextMenu->addAction(tr("Delete"), this, &cRouteSelector::routeDeleteRequest);

    connect(m_pm, &cProjectManager::projectOpened, this, &cRouteSelector::projectOpened);
    // The list follows every change of the route list and of the routes'
    // names, whoever made it: this dock, a page, an import, an undo or a redo.
    cProjectDocument *document = m_pm->document();
    connect(document, &cProjectDocument::routeChanged, this, &cRouteSelector::showName);
    connect(document, &cProjectDocument::routesInserted, this, &cRouteSelector::insertItems);
    connect(document, &cProjectDocument::routesRemoved, this, &cRouteSelector::removeItems);
    connect(document, &cProjectDocument::projectReplaced, this, &cRouteSelector::reloadRoutes);

    m_export = new cExportRunner(m_pm, this);
    connect(m_export, &cExportRunner::findingActivated, this, &cRouteSelector::showFinding);
}

// The default action gives each button its icon, tool tip and enabled state and is triggered by a
// click, so the buttons follow the undo and redo actions without further code.
void cRouteSelector::addHistoryButtons(QAction *undo, QAction *redo)
{
    for (QAction *action : { undo, redo }) {
        auto *button = new QToolButton(this);
        button->setObjectName(action == undo ? QStringLiteral("undoBtn") : QStringLiteral("redoBtn"));
        button->setDefaultAction(action);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        m_routeButtons->addWidget(button);
    }
}

// The item is filled before it enters a list, so none of these calls raises itemChanged. The flags
// allow renaming in place but no dragging, which would break the match between rows and route
// positions. The caller inserts the item and thereby hands it to the list.
QListWidgetItem *cRouteSelector::makeRouteItem(const QString &name, const QUuid &id) const
{
    auto *item = new QListWidgetItem(name);
    item->setData(Qt::UserRole, QVariant::fromValue(id));
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
    return item;
}

// A null item gives a null identifier, which routeSelected carries as "no route".
QUuid cRouteSelector::itemId(const QListWidgetItem *item)
{
    return item ? item->data(Qt::UserRole).value<QUuid>() : QUuid();
}

void cRouteSelector::addRoute()
{
    QStringList taken;
    for (int row = 0; row < m_routeList->count(); ++row)
        taken << m_routeList->item(row)->text();
    // The names now in the list are passed along so that the new one can differ from them.
    const QString candidate = newRecordName(tr("New route"), taken);

    cRoute route;
    route.name = candidate;
    route.id = QUuid::createUuid();
    route.base_text.current = tr("Stop: ");
    route.base_text.next = tr("Next: ");
    route.base_text.last = tr(". Last");
    cEditNote note;
    note.text = tr("adding a route");
    // Inserted behind the last route. The document's routesInserted signal adds the list item
    // through insertItems(), so this method must not add one itself.
    if (!m_pm->document()->insertRoutes(m_pm->document()->project().routes.size(), { route }, note))
        return;
    // The route went in at the end, so its item is the last row. It is selected before routeAdded
    // is sent, and the editors have been told of the route by then.
    selectOnly(m_routeList->item(m_routeList->count() - 1));
    emit routeAdded(route.id);
}

void cRouteSelector::projectOpened()
{
    // A file whose Lua did not run leaves the project as it was, and so the
    // list, its selection and the editors.
    if (m_files->openingKeptProject())
        return;
    // Reloading announces nothing, so the first route, or "no route" for an empty project, is
    // announced here.
    reloadRoutes();
    if (m_routeList->count() > 0)
        selectOnly(m_routeList->item(0));
    else
        emit routeSelected(QUuid());
}

// Clears the list before filling it, so it can run more than once for the same project without
// doubling the items. The current route is not announced; that is left to the caller.
void cRouteSelector::reloadRoutes()
{
    {
        const QScopedValueRollback<bool> quiet(m_changingList, true);
        m_routeList->clear();
    }
    insertItems(0, m_pm->document()->project().routes.size());
}

// The list holds one item for each route, in the project's order, so the
// routes' positions are the items' rows.
void cRouteSelector::insertItems(int position, int count)
{
    const QScopedValueRollback<bool> quiet(m_changingList, true);
    const QList<cRoute> &routes = m_pm->document()->project().routes;
    // Going upwards keeps rows and positions equal: 2 routes inserted at position 1 take rows 1
    // and 2, and the item that was in row 1 ends in row 3.
    for (int i = position; i < position + count && i < routes.size(); ++i)
        m_routeList->insertItem(i, makeRouteItem(routes.at(i).name, routes.at(i).id));
}

void cRouteSelector::removeItems(int position, int count)
{
    // Taking out the current item makes another one current, which would announce a route in the
    // middle of the removal.
    const QScopedValueRollback<bool> quiet(m_changingList, true);
    // The rows below move up after each removal, so the same position is taken every time:
    // position 1 and count 2 turn A, B, C, D into A, D. takeItem() gives up ownership, hence the
    // delete.
    for (int i = 0; i < count && position < m_routeList->count(); ++i)
        delete m_routeList->takeItem(position);
}

// A name changed in the list reaches itemChanged(), which announces the route
// as a rename in the list does.
void cRouteSelector::showName(const QUuid &id, int occurrence)
{
    const QList<cRoute> &routes = m_pm->document()->project().routes;
    const int index = routeIndex(m_pm->document()->project(), id, occurrence);
    if (index < 0 || index >= m_routeList->count())
        return;
    QListWidgetItem *item = m_routeList->item(index);
    // The comparison ends a circle: setText() raises itemChanged(), which calls setRoute() on the
    // document, whose routeChanged signal leads back here.
    if (item->text() != routes.at(index).name)
        item->setText(routes.at(index).name);
}

// Selects the route and announces it. A null identifier, or one that the project does not hold,
// leaves the list without a current item and announces "no route", so the editors get a notice in
// either case.
void cRouteSelector::showRoute(const QUuid &id, int occurrence)
{
    const int index = id.isNull() ? -1 : routeIndex(m_pm->document()->project(), id, occurrence);
    if (index >= 0 && index < m_routeList->count()) {
        selectOnly(m_routeList->item(index));
        return;
    }
    {
        const QScopedValueRollback<bool> quiet(m_changingList, true);
        m_routeList->setCurrentItem(nullptr);
    }
    emit routeSelected(QUuid());
}

// Routes may share an identifier (after an import): the n-th item showing an
// identifier stands for the n-th route carrying it.
int cRouteSelector::occurrenceOf(const QListWidgetItem *item) const
{
    const QUuid id = itemId(item);
    const int itemRow = m_routeList->row(item);
    int occurrence = 0;
    // Counts equal identifiers above the item: for rows with identifiers A, B, A the last row
    // gives 1 and the first gives 0. The result holds only as long as the rows follow the
    // project's order.
    for (int row = 0; row < itemRow; ++row)
        occurrence += itemId(m_routeList->item(row)) == id ? 1 : 0;
    return occurrence;
}

// Negative when the project has no such route; callers test for that before they use the position.
int cRouteSelector::routeIndexOf(const QListWidgetItem *item) const
{
    return exportplan::routeIndex(m_pm->document()->project(), itemId(item), occurrenceOf(item));
}

// Runs after a rename in place and also after setText() from showName() or routeChangedSlot(). In
// the latter cases the document already has the name.
void cRouteSelector::itemChanged(QListWidgetItem *item)
{
    const int index = routeIndexOf(item);
    if (index >= 0) {
        // A copy of the whole route with just the name replaced, because setRoute() takes all the
        // fields; the others go back as they were.
        cRoute fields = m_pm->document()->project().routes.at(index);
        fields.name = item->text();
        cEditNote note;
        note.text = tr("renaming the route");
        note.shownBefore.route = itemId(item);
        note.shownBefore.occurrence = occurrenceOf(item);
        // A rename changes neither the identifier nor the occurrence, so the same route is noted
        // for before and after.
        note.shownAfter = note.shownBefore;
        // A name that the list only shows again changes nothing and records nothing.
        m_pm->document()->setRoute(itemId(item), occurrenceOf(item), fields, note);
    }
    emit routeChanged(itemId(item), occurrenceOf(item));
}

void cRouteSelector::itemClicked(QListWidgetItem *item)
{
    emit routeSelected(itemId(item), occurrenceOf(item));
}

// The notice carries no occurrence, so each item with this identifier is compared with its own
// route; routes that share the identifier may have different names.
void cRouteSelector::routeChangedSlot(const QUuid &id)
{
    for (int row = 0; row < m_routeList->count(); ++row) {
        QListWidgetItem *item = m_routeList->item(row);
        if (itemId(item) != id)
            continue;
        const int index = routeIndexOf(item);
        // Setting an unchanged text raises nothing, which ends the exchange
        // of notices between this list and the route editor.
        if (index >= 0 && item->text() != m_pm->document()->project().routes.at(index).name)
            item->setText(m_pm->document()->project().routes.at(index).name);
    }
}

void cRouteSelector::routeListContextMenu(const QPoint &p)
{
    // Over empty space there is nothing to delete, while Add stays available.
    m_deleteAction->setEnabled(m_routeList->itemAt(p) != nullptr);
    m_contextMenu->popup(m_routeList->mapToGlobal(p));
}

// Deletes the current route, even when several are selected.
void cRouteSelector::routeDeleteRequest()
{
    QListWidgetItem *item = m_routeList->currentItem();
    if (!item)
        return;
    // Both are read before the removal, because removeItems() deletes the item while
    // removeRoutes() runs; the item pointer must not be used after that call.
    const QUuid id = itemId(item);
    const int index = routeIndexOf(item);
    if (index < 0)
        return;
    cEditNote note;
    note.text = tr("deleting the route");
    // The list takes the item out as the route goes.
    if (!m_pm->document()->removeRoutes(index, 1, note))
        return;
    // The list has made another item current in silence, so it is announced here. After the last
    // route is gone the item is null, and "no route" is announced. This comes before routeDeleted,
    // so listeners have been told of the new route by then.
    itemClicked(m_routeList->currentItem());
    emit routeDeleted(id);
}

void cRouteSelector::routeImported(const QUuid &id)
{
    // The imported route is the last one: an identifier already in the
    // project (the same script imported again) must not select the older route.
    for (int row = m_routeList->count() - 1; row >= 0; --row) {
        QListWidgetItem *item = m_routeList->item(row);
        if (itemId(item) == id) {
            selectOnly(item);
            return;
        }
    }
}

// Makes the item current and drops the rest of the selection. The guard silences
// currentItemChanged, so the route is announced exactly once, even if the item was current before.
void cRouteSelector::selectOnly(QListWidgetItem *item)
{
    {
        const QScopedValueRollback<bool> quiet(m_changingList, true);
        m_routeList->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
    }
    emit routeSelected(itemId(item), occurrenceOf(item));
}

// Positions in the project, in the order in which the list returns its selected items; the export
// uses the same order. Items without a route are left out, and no position appears twice.
QList<int> cRouteSelector::selectedRouteIndexes() const
{
    QList<int> indexes;
    const QList<QListWidgetItem *> selected = m_routeList->selectedItems();
    for (QListWidgetItem *item : selected) {
        const int index = routeIndexOf(item);
        if (index >= 0 && !indexes.contains(index))
            indexes << index;
    }
    return indexes;
}

void cRouteSelector::showFinding(const cFinding &finding)
{
    // The project may have changed since the check: the route's position is
    // trusted only while the identifier there is still the route's.
    const QList<cRoute> &routes = m_pm->document()->project().routes;
    int index = finding.routeIndex;
    if (index < 0 || index >= routes.size() || routes.at(index).id != finding.routeId)
        index = exportplan::routeIndex(m_pm->document()->project(), finding.routeId, 0);
    for (int row = 0; index >= 0 && row < m_routeList->count(); ++row) {
        QListWidgetItem *item = m_routeList->item(row);
        if (routeIndexOf(item) != index)
            continue;
        {
            const QScopedValueRollback<bool> quiet(m_changingList, true);
            m_routeList->setCurrentItem(item);
        }
        m_routeList->scrollToItem(item);
        // Announces the route before the stop is requested, because the stop belongs to the route
        // then shown.
        itemClicked(item);
        if (finding.branch != cFinding::Branch::None)
            emit stopRequested(finding.branch == cFinding::Branch::Reverse, finding.stopId);
        return;
    }
}

bool cRouteSelector::isConverting() const
{
    return m_export->isConverting();
}

void cRouteSelector::stopConversion()
{
    m_export->stopConversion();
}

// Unsaved changes are asked about first, so the old project may still be there when this returns.
void cRouteSelector::openProjectFile(const QString &path)
{
    m_files->openProjectFile(path);
}

// Empty for a project that has no file yet, and after a failed opening that replaced the project.
QString cRouteSelector::fileName() const
{
    return m_files->fileName();
}
