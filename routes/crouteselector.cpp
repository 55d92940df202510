#include "crouteselector.h"

#include "cconverter.h"
#include "cerrordialog.h"
#include "cfileload.h"
#include "cfilesave.h"
#include "cfindingsdialog.h"
#include "cgtfsdialog.h"
#include "cloadprogress.h"
#include "cprojectmanager.h"
#include "csavedialog.h"
#include "cscriptpage.h"
#include "cvalidator.h"
#include "exportplan.h"
#include "windowtitle.h"

#include <QAction>
#include <QCoreApplication>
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
#include <QProgressDialog>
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
    connect(exportBtn, &QPushButton::clicked, this, &cRouteSelector::saveRoute);
    QPushButton *checkBtn
        = makeButton("checkProjectBtn", tr("Check project"), tr("Check every route of the project as an export would"));
    connect(checkBtn, &QPushButton::clicked, this, &cRouteSelector::checkProject);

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

    m_saveDialog = new cSaveDialog(this);
    m_saveDialog->hide();
    m_converter = new cConverter(this);
    m_converter->setFileSaveType(cConverter::Overwrite);
    m_converter->setFileNameType(cConverter::ReplaceExtension);
    connect(m_converter, &cConverter::convertFinished, this, &cRouteSelector::convertFinished);
    connect(m_converter, &cConverter::fileProcessed, this, &cRouteSelector::fileProcessed);
    connect(m_converter, &cConverter::fileStarted, this, &cRouteSelector::fileStarted);
    connect(m_converter, &cConverter::convertCancelled, this, &cRouteSelector::convertCancelled);
    connect(m_converter, &cConverter::ffmpegUnavailable, this, &cRouteSelector::ffmpegUnavailable);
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

void cRouteSelector::saveRoute()
{
    const QList<int> routes = selectedRouteIndexes();
    if (routes.isEmpty() || !confirmFindings(routes))
        return;

    m_saveDialog->clearPages();
    for (int index : routes) {
        const cRoute &route = m_pm->project().routes.at(index);
        m_saveDialog->addPage(route.id, route.name, exportplan::scriptText(route), exportplan::baseName(route));
    }

    // The dialog comes back until every route has a file of its own.
    do {
        if (m_saveDialog->exec() != QDialog::Accepted)
            return;
    } while (!scriptFilesDistinct(routes, exportplan::scriptFolder(m_saveDialog->outputDirectory())));

    QList<const cRoute *> exported;
    for (int index : routes)
        exported << &m_pm->project().routes.at(index);
    QList<QByteArray> scripts;
    if (!encodeScripts(exported, scripts))
        return;
    const QStringList sounds = exportplan::soundFiles(exported);

    const QString output = m_saveDialog->outputDirectory();
    QString failed;
    if (!exportplan::makeFolders(output, &failed)) {
        qDebug() << "Folder was not created:" << failed;
        QMessageBox::critical(this, tr("Error"),
            tr("Failed to create the folder:\n%1").arg(QDir::toNativeSeparators(failed)), QMessageBox::Ok);
        return;
    }
    const QString scriptDir = exportplan::scriptFolder(output);
    m_exportFolder = QDir(output).absolutePath();
    m_scriptsWritten = 0;
    for (int i = 0; i < routes.size(); ++i) {
        const QString path = QDir(scriptDir).absoluteFilePath(m_saveDialog->page(i)->fileName());
        QString error;
        if (exportplan::writeScript(path, scripts.at(i), &error)) {
            ++m_scriptsWritten;
        } else {
            qDebug() << "File was not opened:" << path << error;
            QMessageBox::critical(this, tr("Error"), tr("Failed to save route, file wasn't opened."), QMessageBox::Ok);
        }
    }
    m_scriptFailed = m_scriptsWritten != routes.size();

    qDebug() << "Sound files:" << sounds;
    m_converter->setOutputDir(exportplan::soundFolder(output));
    if (sounds.isEmpty()) {
        if (!m_scriptFailed)
            showExportDone(0);
        return;
    }

    window()->setEnabled(false);
    m_failedSoundFiles.clear();
    m_exportSounds = sounds;
    m_finishedSounds.clear();
    m_firstUnfinished = 0;
    m_notConverted.clear();
    m_ffmpegProblem.clear();
    m_progress = new QProgressDialog(window());
    m_progress->setWindowTitle(tr("Save selected routes"));
    windowtitle::keepWhole(m_progress);
    m_progress->setRange(0, sounds.size());
    m_progress->setMinimumDuration(0);
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    connect(m_progress, &QProgressDialog::canceled, this, &cRouteSelector::cancelConversion);
    // A window inside the disabled main window is disabled with it; the
    // progress dialog alone stays usable, so the conversion can be cancelled.
    m_progress->setEnabled(true);
    updateProgress();
    m_progress->show();
    m_converter->convertFiles(sounds);
}

bool cRouteSelector::encodeScripts(const QList<const cRoute *> &routes, QList<QByteArray> &scripts)
{
    QStringList problems;
    if (exportplan::scriptsBytes(routes, exportplan::deviceEncoding(), scripts, problems))
        return true;
    qDebug() << "Texts the device's encoding cannot hold:" << problems;
    QMessageBox::critical(this, tr("Error"),
        tr("Nothing was saved: the device would not show these texts as they are.\n%1")
            .arg(problems.join(QLatin1Char('\n'))),
        QMessageBox::Ok);
    return false;
}

bool cRouteSelector::scriptFilesDistinct(const QList<int> &routes, const QString &scriptDir)
{
    QStringList paths;
    for (int i = 0; i < routes.size(); ++i)
        paths << QDir(scriptDir).absoluteFilePath(m_saveDialog->page(i)->fileName());
    const QList<QList<int>> shared = exportplan::sharedScriptFiles(paths);
    if (shared.isEmpty())
        return true;
    QStringList lines;
    for (const QList<int> &group : shared) {
        QStringList names;
        for (int i : group)
            names << m_pm->project().routes.at(routes.at(i)).name;
        lines << QStringLiteral("%1: %2").arg(
            QDir::toNativeSeparators(paths.at(group.first())), names.join(QStringLiteral(", ")));
    }
    qDebug() << "Routes share a script file:" << lines;
    QMessageBox::critical(this, tr("Error"),
        tr("These routes would be saved to one file, so only the last of them would be kept. Give them different file "
           "names:\n%1")
            .arg(lines.join(QLatin1Char('\n'))),
        QMessageBox::Ok);
    return false;
}

bool cRouteSelector::confirmFindings(const QList<int> &routes)
{
    const QList<cFinding> findings = cValidator::check(m_pm->project(), routes);
    if (findings.isEmpty())
        return true;
    qDebug() << "Findings before the export:" << findings.size();
    cFindingsDialog dialog(this);
    dialog.setFindings(findings, cFindingsDialog::Purpose::Export);
    connect(&dialog, &cFindingsDialog::findingActivated, this, &cRouteSelector::showFinding);
    return dialog.exec() == QDialog::Accepted;
}

void cRouteSelector::checkProject()
{
    if (!m_checkDialog) {
        m_checkDialog = new cFindingsDialog(this);
        connect(m_checkDialog, &cFindingsDialog::findingActivated, this, &cRouteSelector::showFinding);
        // The list speaks of a project that is gone once another replaces it.
        connect(m_pm, &cProjectManager::projectCreated, m_checkDialog, &QWidget::hide);
    }
    m_checkDialog->setFindings(cValidator::check(m_pm->project()), cFindingsDialog::Purpose::Check);
    m_checkDialog->show();
    m_checkDialog->raise();
    m_checkDialog->activateWindow();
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

void cRouteSelector::fileStarted(const QString &, int, int)
{
    updateProgress();
}

// Several files convert at once: the count is of the finished ones, and the
// name is that of the first file in the list not finished yet.
void cRouteSelector::updateProgress()
{
    if (!m_progress)
        return;
    while (m_firstUnfinished < m_exportSounds.size() && m_finishedSounds.contains(m_exportSounds.at(m_firstUnfinished)))
        ++m_firstUnfinished;
    const int total = m_exportSounds.size();
    const int done = m_finishedSounds.size();
    m_progress->setMaximum(total);
    m_progress->setValue(done);
    const QString current = m_exportSounds.value(qMin(m_firstUnfinished, total - 1));
    m_progress->setLabelText(
        tr("Converting sound file %1 of %2:\n%3")
            .arg(QString::number(qMin(done + 1, total)), QString::number(total), QDir::toNativeSeparators(current)));
}

bool cRouteSelector::isConverting() const
{
    return m_converter->isRunning();
}

void cRouteSelector::stopConversion()
{
    {
        const QSignalBlocker quiet(m_converter);
        m_converter->cancel();
        m_converter->wait();
    }
    if (m_progress) {
        m_progress->deleteLater();
        m_progress = nullptr;
    }
    window()->setEnabled(true);
}

void cRouteSelector::cancelConversion()
{
    m_converter->cancel();
}

void cRouteSelector::fileProcessed(const QString &fn, bool result)
{
    m_finishedSounds.insert(fn);
    updateProgress();
    if (result)
        return;
    m_failedSoundFiles << fn;
    qDebug() << "Error converting sound file:" << fn;
}

void cRouteSelector::convertCancelled(const QStringList &notConverted)
{
    m_notConverted = notConverted;
}

void cRouteSelector::ffmpegUnavailable(const QString &program, const QString &reason)
{
    m_ffmpegProblem = exportplan::ffmpegProblem(
        program, reason, cConverter::ffmpegSearchFolders(QCoreApplication::applicationDirPath()));
}

void cRouteSelector::closeProgress()
{
    if (!m_progress)
        return;
    // Hidden, not closed: closing a progress dialog reports a cancel. It
    // must be gone before a report of the run shows, which runs an event
    // loop of its own in which the deletion would not happen.
    disconnect(m_progress, nullptr, this, nullptr);
    m_progress->hide();
    m_progress->deleteLater();
    m_progress = nullptr;
}

void cRouteSelector::convertFinished(bool ok)
{
    closeProgress();
    window()->setEnabled(true);
    if (ok) {
        if (!m_scriptFailed)
            showExportDone(m_exportSounds.size());
        return;
    }
    qDebug() << "Error converting sound files";
    reportConversionFailure();
}

void cRouteSelector::reportConversionFailure()
{
    // Without ffmpeg every file fails for the one reason, said once.
    if (!m_ffmpegProblem.isEmpty()) {
        qDebug() << m_ffmpegProblem;
        QMessageBox::critical(this, tr("Error"), m_ffmpegProblem, QMessageBox::Ok);
        return;
    }
    QStringList failed;
    for (const QString &file : qAsConst(m_failedSoundFiles)) {
        if (!m_notConverted.contains(file))
            failed << file;
    }
    cErrorDialog dialog(this);
    if (m_notConverted.isEmpty())
        dialog.setFiles(failed);
    else
        dialog.setCancelled(m_notConverted, failed);
    dialog.exec();
}

// Says what an export wrote, in a message that leaves the window usable.
void cRouteSelector::showExportDone(int sounds)
{
    if (m_doneMessage)
        m_doneMessage->close();
    auto *box = new QMessageBox(QMessageBox::Information, tr("Save selected routes"),
        tr("The routes were saved to %1.\nRoute scripts: %2\nSound files: %3")
            .arg(QDir::toNativeSeparators(m_exportFolder), QString::number(m_scriptsWritten), QString::number(sounds)),
        QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("exportDoneMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
    m_doneMessage = box;
}
