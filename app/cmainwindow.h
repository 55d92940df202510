#pragma once

#include "clogger.h"

#include <QMainWindow>
#include <QUuid>

class QTabWidget;
class cProjectManager;
class cUndoStack;
struct cEditPlace;
class cRouteEditor;
class cRouteSelector;
class cStopEditor;

// The frame in which the editor's parts meet: it owns the project manager,
// the route list dock and the editor pages, and shows the project file and
// its unsaved-changes mark in the title.
class cMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit cMainWindow(QWidget *parent = nullptr);
    ~cMainWindow() override;

    // The window's parts, for the program's start and for tests.
    cProjectManager *projectManager() const { return m_projectManager; }
    cUndoStack *undoStack() const { return m_undoStack; }
    cRouteSelector *routeSelector() const { return m_routeSelector; }
    cRouteEditor *routeEditor() const { return m_routeEditor; }
    cStopEditor *stopEditor() const { return m_stopEditor; }
    QTabWidget *tabWidget() const { return m_tabWidget; }
    bool isModified() const { return m_modified; }

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void routeSelected(const QUuid &id);
    void changesDetectedSlot();
    void noChangesDetectedSlot();
    void projectFileNameChanged(const QString &fn);
    // The project was replaced by a fresh one, or by what a file holds.
    void projectReplaced();
    // An undo or redo: the route list, the route and the page of the change.
    void showPlace(const cEditPlace &place);

private:
    void showStopsPage(bool reverse, const QUuid &stopId);
    void makeConnections();
    void fitMainPage();
    void restoreWindowState();
    void saveWindowState();

    cRouteSelector *m_routeSelector = nullptr;
    QTabWidget *m_tabWidget = nullptr;
    cProjectManager *m_projectManager = nullptr;
    cUndoStack *m_undoStack = nullptr;
    cRouteEditor *m_routeEditor = nullptr;
    cStopEditor *m_stopEditor = nullptr;
    bool m_modified = false;
    QString m_baseTitle;
    // The project's file, which the title names with the encoding it is written in.
    QString m_fileName;
    void updateTitle();
    logger::cLogger m_logger;
};
