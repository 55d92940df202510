#include "crouteselector.h"

#include "cfileload.h"
#include "cfilesave.h"
#include "cfindingsdialog.h"
#include "cexportrunner.h"
#include "cgtfsdialog.h"
#include "cloadprogress.h"
#include "cprojectmanager.h"
#include "exportplan.h"

#include <QAction>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSettings>
#include <QShortcut>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kGroup = QStringLiteral("RouteSelector");
const QString kLastProjectDir = QStringLiteral("LastProjectDir");
const QString kLastImportDir = QStringLiteral("LastImportDir");

QString readSetting(const QString &key)
{
    QSettings settings;
    settings.beginGroup(kGroup);
    return settings.value(key).toString();
}

void writeSetting(const QString &key, const QString &path)
{
    QSettings settings;
    settings.beginGroup(kGroup);
    settings.setValue(key, QFileInfo(path).absoluteFilePath());
    settings.endGroup();
    settings.sync();
}

} // namespace

// Tells whether the project manager replaced the project while an operation
// ran.
class cOperationWatch
{
public:
    explicit cOperationWatch(cProjectManager *pm)
    {
        m_connection = QObject::connect(pm, &cProjectManager::projectCreated, [this]() { m_replaced = true; });
    }
    ~cOperationWatch() { QObject::disconnect(m_connection); }
    bool replaced() const { return m_replaced; }

private:
    QMetaObject::Connection m_connection;
    bool m_replaced = false;
};

cRouteSelector::cRouteSelector(cProjectManager *pm, QWidget *parent)
    : QDockWidget(tr("Routes"), parent)
    , m_pm(pm)
{
    setObjectName(QStringLiteral("routeSelector"));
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
    connect(newBtn, &QPushButton::clicked, this, &cRouteSelector::newProject);
    connect(openBtn, &QPushButton::clicked, this, &cRouteSelector::openProject);
    connect(saveBtn, &QPushButton::clicked, this, &cRouteSelector::saveProject);
    connect(saveAsBtn, &QPushButton::clicked, this, &cRouteSelector::saveAsProject);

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

    auto *importMenu = new QMenu(this);
    importMenu->addAction(tr("Import Evt-file"), this, &cRouteSelector::importRouteEvt);
    importMenu->addAction(tr("Import Lua-file"), this, &cRouteSelector::importRouteLua);
    importMenu->addAction(tr("Import GTFS feed…"), this, &cRouteSelector::importGtfs);
    importBtn->setMenu(importMenu);

    m_routeList->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_routeList->setContextMenuPolicy(Qt::CustomContextMenu);
    m_routeList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(m_routeList, &QListWidget::itemChanged, this, &cRouteSelector::itemChanged);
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

    m_export = new cExportRunner(m_pm, this);
    connect(m_export, &cExportRunner::findingActivated, this, &cRouteSelector::showFinding);
}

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

QListWidgetItem *cRouteSelector::makeRouteItem(const QString &name, const QUuid &id) const
{
    auto *item = new QListWidgetItem(name);
    item->setData(Qt::UserRole, QVariant::fromValue(id));
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
    return item;
}

QUuid cRouteSelector::itemId(const QListWidgetItem *item)
{
    return item ? item->data(Qt::UserRole).value<QUuid>() : QUuid();
}

void cRouteSelector::setFileName(const QString &fileName)
{
    m_fileName = fileName;
    emit fileNameChanged(m_fileName);
}

void cRouteSelector::setErrorState(bool error, const QString &message)
{
    m_routeList->setStyleSheet(error ? QStringLiteral("border: 1px solid red; background-color: #FFF5F5;") : QString());
    if (!error)
        return;
    qDebug() << message;
    QMessageBox::critical(this, tr("Error"), message, QMessageBox::Ok);
}

bool cRouteSelector::unsavedChangesSettled()
{
    if (!window()->isWindowModified())
        return true;
    const auto answer
        = QMessageBox::question(this, tr("Save changes?"), tr("The project has unsaved changes. Save them first?"),
            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Discard)
        return true;
    return answer == QMessageBox::Save && saveProject();
}

void cRouteSelector::newProject()
{
    if (!unsavedChangesSettled())
        return;
    m_pm->newProject();
    const QScopedValueRollback<bool> quiet(m_changingList, true);
    m_routeList->clear();
    m_fileName.clear();
    emit routeSelected(QUuid());
    emit fileNameChanged(m_fileName);
}

void cRouteSelector::openProject()
{
    if (!unsavedChangesSettled())
        return;
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Open File"), readSetting(kLastProjectDir), tr("Stopcaster project files (*.stcr);;All files (*.*)"));
    if (path.isEmpty())
        return;
    openFile(path);
    writeSetting(kLastProjectDir, path);
}

void cRouteSelector::openProjectFile(const QString &path)
{
    if (unsavedChangesSettled())
        openFile(path);
}

void cRouteSelector::openFile(const QString &path)
{
    cFileLoad load(cFileLoad::Kind::Project, path);
    cLoadProgress::run(load, window());
    if (load.outcome() == cFileLoad::Outcome::Cancelled)
        return;
    const cOperationWatch watch(m_pm);
    QString reason;
    bool opened = false;
    {
        const QScopedValueRollback<const cOperationWatch *> opening(m_opening, &watch);
        opened = m_pm->finishLoad(load, reason);
    }
    if (opened) {
        setErrorState(false, QString());
        setFileName(path);
        return;
    }
    if (watch.replaced()) {
        // The project now holds what could be read of the rejected file. The
        // previous file name is forgotten, so that a later Save asks for a
        // name instead of writing this over the previous project.
        setFileName(QString());
        emit projectModified();
    }
    // A file that could not be read has no errors to speak of.
    QStringList message { QDir::toNativeSeparators(path) };
    if (load.outcome() != cFileLoad::Outcome::Unreadable)
        message.prepend(tr("Project has some errors, failed to open."));
    if (!reason.isEmpty())
        message << reason;
    setErrorState(true, message.join(QLatin1Char('\n')));
}

bool cRouteSelector::saveProject()
{
    if (m_fileName.isEmpty())
        return saveAsProject();
    return saveTo(m_fileName, false);
}

bool cRouteSelector::saveAsProject()
{
    QFileDialog dialog(this, tr("Save project"), readSetting(kLastProjectDir),
        tr("Stopcaster project files (*.stcr);;All files (*.*)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without a suffix gets the project's; the dialog then asks
    // before it replaces a file of that name.
    dialog.setDefaultSuffix(QStringLiteral("stcr"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    QString path = dialog.selectedFiles().constFirst();
    // Qt's own dialog adds no suffix where the folder's path holds a dot, and
    // then has asked about the name without it.
    if (QFileInfo(path).suffix().isEmpty()) {
        path += QStringLiteral(".stcr");
        if (QFileInfo::exists(path)
            && QMessageBox::question(this, tr("Save project"),
                   tr("%1 already exists.\nDo you want to replace it?").arg(QDir::toNativeSeparators(path)),
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                != QMessageBox::Yes)
            return false;
    }
    // The folder is remembered for the next dialog only once a file is in it.
    if (!saveTo(path, true))
        return false;
    writeSetting(kLastProjectDir, path);
    return true;
}

bool cRouteSelector::saveTo(const QString &path, bool rename)
{
    const std::unique_ptr<cFileSave> save = m_pm->beginSave(path);
    cLoadProgress::run(*save, window());
    // A cancelled save is no failure: the old file and the mark stay as they were.
    if (save->outcome() == cFileSave::Outcome::Cancelled)
        return false;
    if (save->outcome() == cFileSave::Outcome::Unencodable) {
        // The file stays as it was unless the user lets it change its encoding.
        const auto answer = QMessageBox::question(this, tr("Save project"),
            tr("%1\nThe project cannot be saved in %2, the encoding it was read in. Save it in UTF-8 instead?")
                .arg(save->error(), textencoding::name(save->encoding())),
            QMessageBox::Save | QMessageBox::Cancel, QMessageBox::Cancel);
        if (answer != QMessageBox::Save)
            return false;
        m_pm->setFileEncoding(textencoding::Encoding::Utf8);
        return saveTo(path, rename);
    }
    QString reason;
    if (!m_pm->finishSave(*save, &reason)) {
        setErrorState(true,
            tr("Failed to save project.") + QStringLiteral("\n%1\n%2").arg(QDir::toNativeSeparators(path), reason));
        return false;
    }
    setErrorState(false, QString());
    if (rename)
        setFileName(path);
    return true;
}

void cRouteSelector::addRoute()
{
    QStringList taken;
    for (int row = 0; row < m_routeList->count(); ++row)
        taken << m_routeList->item(row)->text();
    const QString candidate = newRecordName(tr("New route"), taken);

    const cProject before = m_pm->project();
    cRoute route;
    route.name = candidate;
    route.id = QUuid::createUuid();
    route.base_text.current = tr("Stop: ");
    route.base_text.next = tr("Next: ");
    route.base_text.last = tr(". Last");
    m_pm->project().routes.append(route);

    selectOnly(addRouteItem(route));
    emit projectEdited(before, tr("adding a route"));
    emit routeAdded(route.id);
}

void cRouteSelector::importRouteEvt()
{
    importRoute(ImportKind::Evt);
}

void cRouteSelector::importRouteLua()
{
    importRoute(ImportKind::Lua);
}

void cRouteSelector::importRoute(ImportKind kind)
{
    const bool evt = kind == ImportKind::Evt;
    const QString path = QFileDialog::getOpenFileName(this, tr("Route file"), readSetting(kLastImportDir),
        evt ? tr("Evt files (*.evt);;All files (*.*)") : tr("Lua files (*.lua);;All files (*.*)"));
    if (path.isEmpty())
        return;

    cFileLoad load(evt ? cFileLoad::Kind::RouteEvt : cFileLoad::Kind::RouteLua, path);
    cLoadProgress::run(load, window());
    if (load.outcome() != cFileLoad::Outcome::Cancelled)
        finishImport(load);
    writeSetting(kLastImportDir, path);
}

void cRouteSelector::finishImport(cFileLoad &load)
{
    const cProject before = m_pm->project();
    const int routesBefore = before.routes.size();
    QString error;
    const bool ok = m_pm->finishLoad(load, error);
    emit projectEdited(before, tr("importing a route"));
    // The new route alone is selected, so that the export takes only what the user picks.
    if (ok && m_routeList->count() > routesBefore)
        selectOnly(m_routeList->item(m_routeList->count() - 1));
    if (!ok) {
        qDebug() << (load.kind() == cFileLoad::Kind::RouteEvt ? "Error importing evt-route!"
                                                              : "Error importing lua-route!");
        QMessageBox::critical(
            this, tr("Error"), tr("Failed to import route to project:\n%1").arg(error), QMessageBox::Ok);
    }
}

void cRouteSelector::importGtfs()
{
    // A feed is a zip archive or a folder, which is picked by one of its files.
    const QString path = QFileDialog::getOpenFileName(
        this, tr("GTFS feed"), readSetting(kLastImportDir), tr("GTFS feeds (*.zip routes.txt);;All files (*.*)"));
    if (path.isEmpty())
        return;
    writeSetting(kLastImportDir, path);
    cGtfsDialog dialog(this);
    QList<cRoute> routes;
    if (!dialog.importFeed(path, routes))
        return;
    const cProject before = m_pm->project();
    m_pm->importRoutes(routes);
    emit projectEdited(before, routes.size() == 1 ? tr("importing a route") : tr("importing routes"));
}

void cRouteSelector::projectOpened()
{
    // A file whose Lua did not run leaves the project as it was, and so the
    // list, its selection and the editors.
    if (m_opening && !m_opening->replaced())
        return;
    reloadRoutes();
    if (m_routeList->count() > 0)
        selectOnly(m_routeList->item(0));
    else
        emit routeSelected(QUuid());
}

void cRouteSelector::reloadRoutes()
{
    const QScopedValueRollback<bool> quiet(m_changingList, true);
    m_routeList->clear();
    for (const cRoute &route : m_pm->project().routes)
        addRouteItem(route);
}

void cRouteSelector::showRoute(const QUuid &id, int occurrence)
{
    // The n-th item of an identifier stands for the n-th route of it; one
    // pass over each list, however many routes the project has.
    const QList<cRoute> &routes = m_pm->project().routes;
    QHash<QPair<QUuid, int>, int> indexes;
    QHash<QUuid, int> seen;
    for (int i = 0; i < routes.size(); ++i)
        indexes.insert(qMakePair(routes.at(i).id, seen[routes.at(i).id]++), i);
    seen.clear();
    QListWidgetItem *shown = nullptr;
    {
        // The names are only shown: no notice of a rename goes out.
        const QSignalBlocker blocker(m_routeList);
        for (int row = 0; row < m_routeList->count(); ++row) {
            QListWidgetItem *item = m_routeList->item(row);
            const int itemOccurrence = seen[itemId(item)]++;
            const int index = indexes.value(qMakePair(itemId(item), itemOccurrence), -1);
            if (index >= 0 && item->text() != routes.at(index).name)
                item->setText(routes.at(index).name);
            if (!id.isNull() && itemId(item) == id && itemOccurrence == occurrence)
                shown = item;
        }
    }
    if (shown) {
        selectOnly(shown);
        return;
    }
    const QScopedValueRollback<bool> quiet(m_changingList, true);
    m_routeList->setCurrentItem(nullptr);
    emit routeSelected(QUuid());
}

QListWidgetItem *cRouteSelector::addRouteItem(const cRoute &route)
{
    const QScopedValueRollback<bool> quiet(m_changingList, true);
    QListWidgetItem *item = makeRouteItem(route.name, route.id);
    m_routeList->addItem(item);
    return item;
}

// Routes may share an identifier (after an import): the n-th item showing an
// identifier stands for the n-th route carrying it.
int cRouteSelector::occurrenceOf(const QListWidgetItem *item) const
{
    const QUuid id = itemId(item);
    const int itemRow = m_routeList->row(item);
    int occurrence = 0;
    for (int row = 0; row < itemRow; ++row)
        occurrence += itemId(m_routeList->item(row)) == id ? 1 : 0;
    return occurrence;
}

int cRouteSelector::routeIndexOf(const QListWidgetItem *item) const
{
    return exportplan::routeIndex(m_pm->project(), itemId(item), occurrenceOf(item));
}

void cRouteSelector::itemChanged(QListWidgetItem *item)
{
    const cProject before = m_pm->project();
    const int index = routeIndexOf(item);
    if (index >= 0)
        m_pm->project().routes[index].name = item->text();
    // A name that the list only shows again changes nothing and records nothing.
    emit projectEdited(before, tr("renaming the route"));
    emit routeChanged(itemId(item), occurrenceOf(item));
}

void cRouteSelector::itemClicked(QListWidgetItem *item)
{
    emit routeSelected(itemId(item), occurrenceOf(item));
}

void cRouteSelector::routeChangedSlot(const QUuid &id)
{
    for (int row = 0; row < m_routeList->count(); ++row) {
        QListWidgetItem *item = m_routeList->item(row);
        if (itemId(item) != id)
            continue;
        const int index = routeIndexOf(item);
        // Setting an unchanged text raises nothing, which ends the exchange
        // of notices between this list and the route editor.
        if (index >= 0 && item->text() != m_pm->project().routes.at(index).name)
            item->setText(m_pm->project().routes.at(index).name);
    }
}

void cRouteSelector::routeListContextMenu(const QPoint &p)
{
    m_deleteAction->setEnabled(m_routeList->itemAt(p) != nullptr);
    m_contextMenu->popup(m_routeList->mapToGlobal(p));
}

void cRouteSelector::routeDeleteRequest()
{
    QListWidgetItem *item = m_routeList->currentItem();
    if (!item)
        return;
    const QUuid id = itemId(item);
    const int index = routeIndexOf(item);
    if (index < 0)
        return;
    const cProject before = m_pm->project();
    m_pm->project().routes.removeAt(index);
    {
        const QScopedValueRollback<bool> quiet(m_changingList, true);
        delete m_routeList->takeItem(m_routeList->row(item));
    }
    itemClicked(m_routeList->currentItem());
    emit projectEdited(before, tr("deleting the route"));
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

void cRouteSelector::selectOnly(QListWidgetItem *item)
{
    {
        const QScopedValueRollback<bool> quiet(m_changingList, true);
        m_routeList->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
    }
    emit routeSelected(itemId(item), occurrenceOf(item));
}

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
    const QList<cRoute> &routes = m_pm->project().routes;
    int index = finding.routeIndex;
    if (index < 0 || index >= routes.size() || routes.at(index).id != finding.routeId)
        index = exportplan::routeIndex(m_pm->project(), finding.routeId, 0);
    for (int row = 0; index >= 0 && row < m_routeList->count(); ++row) {
        QListWidgetItem *item = m_routeList->item(row);
        if (routeIndexOf(item) != index)
            continue;
        {
            const QScopedValueRollback<bool> quiet(m_changingList, true);
            m_routeList->setCurrentItem(item);
        }
        m_routeList->scrollToItem(item);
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
