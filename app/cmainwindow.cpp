#include "cmainwindow.h"

#include "cprojectfileactions.h"
#include "cprojectmanager.h"
#include "crouteeditor.h"
#include "crouteselector.h"
#include "cstopeditor.h"
#include "cundostack.h"
#include "identity.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QLayout>
#include <QMessageBox>
#include <QSettings>
#include <QTabWidget>

namespace {
const QRect kDefaultGeometry(40, 40, 860, 650);
}

cMainWindow::cMainWindow(QWidget *parent)
    : QMainWindow(parent)
    , m_logger(this, QString(), true)
{
    setWindowTitle(QCoreApplication::applicationName());
    m_baseTitle
        = QStringLiteral("[*] %1 %2.%3")
              .arg(windowTitle(), QString::number(identity::kVersionMajor), QString::number(identity::kVersionMinor));
    setWindowTitle(m_baseTitle);

    // The manager announces its first, empty project before any connection
    // exists, so the window starts without the modified mark.
    m_projectManager = new cProjectManager(this);
    // The history of the project's edits, beside the project.
    m_undoStack = new cUndoStack(m_projectManager, this);

    m_routeSelector = new cRouteSelector(m_projectManager, this);
    addDockWidget(Qt::LeftDockWidgetArea, m_routeSelector);

    m_routeEditor = new cRouteEditor(m_projectManager, this);
    m_stopEditor = new cStopEditor(m_projectManager, this);
    m_stopEditor->setUndoStack(m_undoStack);
    m_routeSelector->addHistoryButtons(m_undoStack->undoAction(), m_undoStack->redoAction());
    m_undoStack->attachTo(this);

    makeConnections();

    m_tabWidget = new QTabWidget(this);
    m_tabWidget->setEnabled(false);
    m_tabWidget->addTab(m_routeEditor, QIcon(QStringLiteral(":icon/settings.ico")), tr("Main"));
    m_tabWidget->addTab(m_stopEditor, QIcon(QStringLiteral(":icon/bus_stop.ico")), tr("Stops"));
    m_tabWidget->addTab(new QWidget(m_tabWidget), QIcon(QStringLiteral(":icon/event.ico")), tr("Events"));
    setCentralWidget(m_tabWidget);
    fitMainPage();

    restoreWindowState();

    qDebug() << windowTitle() << "application started, version:" << identity::versionText()
             << ", build date:" << identity::kBuildDate << identity::kBuildTime;
    qDebug() << "Current date:" << QDateTime::currentDateTime();
}

cMainWindow::~cMainWindow()
{
    saveWindowState();
}

void cMainWindow::makeConnections()
{
    // The order is that of the program's connection table.
    connect(m_routeEditor, &cRouteEditor::routeChanged, m_routeSelector, &cRouteSelector::routeChangedSlot);
    connect(m_routeSelector, &cRouteSelector::routeChanged, m_routeEditor, &cRouteEditor::routeChangedSlot);
    connect(m_routeSelector, &cRouteSelector::routeSelected, m_routeEditor, &cRouteEditor::routeSelected);
    connect(m_routeSelector, &cRouteSelector::routeSelected, m_stopEditor, &cStopEditor::routeSelected);
    connect(m_routeSelector, &cRouteSelector::routeSelected, this, &cMainWindow::routeSelected);
    // Every change of the project is an edit in its history, and the
    // unsaved-changes mark shows whether the history stands where the
    // project was last saved or opened: an undo back there clears it. A
    // fresh project stands nowhere in a file.
    connect(m_undoStack, &QUndoStack::cleanChanged, this, [this](bool clean) {
        if (clean)
            noChangesDetectedSlot();
        else
            changesDetectedSlot();
    });
    connect(m_projectManager, &cProjectManager::projectCreated, this, &cMainWindow::projectReplaced);
    connect(m_projectManager, &cProjectManager::projectSaved, m_undoStack, &QUndoStack::setClean);
    connect(m_projectManager, &cProjectManager::projectSaved, this, &cMainWindow::updateTitle);
    // A file name is announced once the project is what that file holds.
    connect(m_routeSelector, &cRouteSelector::fileNameChanged, this, [this](const QString &fn) {
        if (!fn.isEmpty())
            m_undoStack->setClean();
    });
    connect(m_routeSelector, &cRouteSelector::projectModified, m_undoStack, &QUndoStack::resetClean);
    connect(m_undoStack, &cUndoStack::placeRestored, this, &cMainWindow::showPlace);
    connect(m_routeSelector, &cRouteSelector::fileNameChanged, this, &cMainWindow::projectFileNameChanged);
    connect(m_routeSelector, &cRouteSelector::fileNameChanged, m_stopEditor, &cStopEditor::setProjectFileName);
    connect(m_routeSelector, &cRouteSelector::stopRequested, this, &cMainWindow::showStopsPage);
}

// The pages scroll where the window is too small for them. The window's
// minimum keeps the Main page whole as far as the default width allows, so
// that a larger font makes the page scroll rather than the window open wider.
void cMainWindow::fitMainPage()
{
    // The style sheet's sizes count.
    ensurePolished();
    const int whole = m_routeEditor->wholeWidth();
    m_routeEditor->setMinimumWidth(whole);
    m_tabWidget->updateGeometry();
    layout()->invalidate();
    const int over = minimumSizeHint().width() - kDefaultGeometry.width();
    if (over <= 0)
        return;
    m_routeEditor->setMinimumWidth(qMax(0, whole - over));
    // The window's own minimum follows at once, before its geometry is set.
    m_tabWidget->updateGeometry();
    layout()->invalidate();
    layout()->activate();
}

void cMainWindow::projectReplaced()
{
    m_undoStack->clear();
    m_undoStack->resetClean();
}

void cMainWindow::showPlace(const cEditPlace &place)
{
    m_routeSelector->showRoute(place.route, place.occurrence);
    if (place.route.isNull())
        return;
    if (place.page == cEditPlace::RoutePage)
        m_tabWidget->setCurrentWidget(m_routeEditor);
    else if (place.page == cEditPlace::StopsPage)
        showStopsPage(place.branch == 1, place.stop);
}

void cMainWindow::showStopsPage(bool reverse, const QUuid &stopId)
{
    m_tabWidget->setCurrentWidget(m_stopEditor);
    m_stopEditor->showBranchStop(reverse, stopId);
}

void cMainWindow::restoreWindowState()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("MainWindow"));
    restoreState(settings.value(QStringLiteral("State")).toByteArray(), 0);
    setGeometry(settings.value(QStringLiteral("Geometry"), kDefaultGeometry).toRect());
    if (settings.value(QStringLiteral("IsMaximized"), false).toBool())
        setWindowState(windowState() | Qt::WindowMaximized);
    settings.endGroup();
}

void cMainWindow::saveWindowState()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("MainWindow"));
    settings.setValue(QStringLiteral("State"), saveState(0));
    settings.setValue(QStringLiteral("IsMaximized"), isMaximized());
    settings.setValue(QStringLiteral("Geometry"), geometry());
    settings.endGroup();
    settings.sync();
}

void cMainWindow::closeEvent(QCloseEvent *event)
{
    // Closing would cut an export short without a word.
    if (m_routeSelector->isConverting()) {
        const auto answer = QMessageBox::question(this, tr("Exit?"),
            tr("Sound files are being converted. Stop the conversion and exit?"), QMessageBox::Yes | QMessageBox::No,
            QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            event->ignore();
            return;
        }
        m_routeSelector->stopConversion();
    }
    if (m_routeSelector->fileActions()->exitAllowed(m_modified))
        event->accept();
    else
        event->ignore();
}

void cMainWindow::routeSelected(const QUuid &id)
{
    m_tabWidget->setEnabled(!id.isNull());
}

void cMainWindow::changesDetectedSlot()
{
    m_modified = true;
    setWindowModified(true);
}

void cMainWindow::noChangesDetectedSlot()
{
    m_modified = false;
    setWindowModified(false);
}

void cMainWindow::projectFileNameChanged(const QString &fn)
{
    m_fileName = fn;
    updateTitle();
}

// A file keeps the encoding it was read in, so the title says which one the
// next save writes when it is not the usual one: Windows-1251 for a file
// from a Russian Windows.
void cMainWindow::updateTitle()
{
    QString title = m_baseTitle;
    if (!m_fileName.isEmpty()) {
        const textencoding::FileEncoding &encoding = m_projectManager->fileEncoding();
        title += QStringLiteral(" - %1").arg(QDir::toNativeSeparators(m_fileName));
        if (!textencoding::isUtf8(encoding))
            title += QStringLiteral(" (%1)").arg(textencoding::name(encoding));
    }
    setWindowTitle(title);
}
