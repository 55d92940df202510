#pragma once

#include <QPersistentModelIndex>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <array>
#include <memory>

class QAction;
class QItemSelectionModel;
class QLabel;
class QLineEdit;
class QMenu;
class QStandardItem;
class QStandardItemModel;
class QToolButton;
class cDriveTestWindow;
class cMapViewer;
class cPlayer;
class cProjectManager;
class cSoundSelector;
class cSpeakButton;
class cUndoStack;
struct cEditPlace;
struct cBranch;
struct cRoute;
struct cStop;
class ExpanderWidget;

namespace Ui {
class cStopEditor;
}

// The "Stops" page: the two branches of the selected route, the stop list of
// the branch shown, and the properties of the stop current in that list,
// written straight into the route in the project.
class cStopEditor : public QWidget
{
    Q_OBJECT

public:
    cStopEditor(cProjectManager *pm, QWidget *parent = nullptr);
    ~cStopEditor() override;

    // The map window that this page opens, for the program's start and tests.
    cMapViewer *mapViewer() const { return m_map; }
    // The drive-test window, once "Drive test…" has opened it.
    cDriveTestWindow *driveTestWindow() const { return m_driveTest; }

    // Every edit of the page is recorded there; none is without a stack.
    void setUndoStack(cUndoStack *stack);

signals:
    void stopChanged(const QUuid &id);
    // The alternate first or last stop name of a branch changed.
    void branchChanged();

public slots:
    void clear(bool clearRoute);
    void clear();
    // Routes may share an identifier; `occurrence` tells which of them
    // (0 is the first route carrying `id` in the project's order).
    void routeSelected(const QUuid &id, int occurrence = 0);
    // Spoken stop names go into the folder "sounds" beside this file.
    void setProjectFileName(const QString &fileName);
    // Shows a branch of the route shown, and in it the stop `stopId` when
    // the branch has one of that identifier.
    void showBranchStop(bool reverse, const QUuid &stopId);

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void addStop();
    void delStop();
    void upStop();
    void downStop();
    void routeRenamed(const QString &oldName, const QString &newName);
    void routeDirectionChanged(int val);
    void itemChanged(QStandardItem *item);
    void itemClicked(const QModelIndex &index);
    void stopListContextMenu(const QPoint &p);
    void currentChanged(const QModelIndex &curr, const QModelIndex &prev);
    void branchEdited();
    void showMap();
    void mapOk();
    void courseEnable(bool en);
    void stopEdited();
    void clearEditors();
    void stopsSpoken(const QList<QUuid> &stops);
    // The page follows the project's document.
    void stopRecordChanged(const QUuid &route, int occurrence, int branch, int index);
    void branchRecordChanged(const QUuid &route, int occurrence, int branch);
    void routeRecordChanged(const QUuid &route, int occurrence);
    void showDriveTest();

private:
    void retranslate();
    void orderTabStops();
    // The split between the list and the properties is where the user left it.
    void restoreSplitter();
    void keepSplit();
    const cRoute *route() const;
    // The branch and model that the slider shows; null for other values.
    const cBranch *shownBranch() const;
    QStandardItemModel *shownModel() const;
    const cStop *stopOf(const QModelIndex &index) const;
    QStandardItem *newItem(const cStop &stop) const;
    // Fills the property editors from `stop`; `changed` when it is the stop
    // shown already, changed by an edit, whose coordinate fields may hold
    // the stored coordinates as the user types them.
    void showStop(const cStop &stop, bool changed = false);
    bool isShownRoute(const QUuid &route, int occurrence) const;
    QStandardItemModel *modelOf(int branch) const;
    // The property editors, the map buttons and Up/Down work only while a
    // stop is shown; without one they are disabled and show nothing.
    void setStopShown(bool shown);
    // The map window, while open, shows the stop current in the list.
    void followOnMap();
    void showStopOnMap(const cStop *stop);
    void showBranchOnMap(const cStop &stop);
    void moveStop(int delta);
    // The stop `stop` of the branch shown, on this page.
    cEditPlace placeOf(const QUuid &stop) const;
    // The stop current in the list, none when there is none.
    QUuid currentStopId() const;
    // What an edit of the stop's properties made through `widget` is called
    // in the history.
    QString editText(const QObject *widget) const;

    cProjectManager *m_pm = nullptr;
    cUndoStack *m_undo = nullptr;
    cMapViewer *m_map = nullptr;
    QStandardItemModel *m_directModel = nullptr;
    QStandardItemModel *m_reverseModel = nullptr;
    QUuid m_currentRoute;
    int m_currentOccurrence = 0;
    QMenu *m_contextMenu = nullptr;
    QAction *m_addAction = nullptr;
    QAction *m_deleteAction = nullptr;
    cPlayer *m_player = nullptr;
    QPersistentModelIndex m_directCurrent;
    QPersistentModelIndex m_reverseCurrent;
    ExpanderWidget *m_expander = nullptr;
    QLabel *m_firstNameLabel = nullptr;
    QLabel *m_lastNameLabel = nullptr;
    QLineEdit *m_alternateFirstName = nullptr;
    QLineEdit *m_alternateLastName = nullptr;
    cSoundSelector *m_stopSound = nullptr;
    cSpeakButton *m_speak = nullptr;
    std::array<cSoundSelector *, 5> m_otherSounds {};
    QPointer<QItemSelectionModel> m_connectedSelection;
    // The stop whose place and course the map window shows.
    QUuid m_mapStop;
    bool m_stopShown = true;
    QToolButton *m_driveTestButton = nullptr;
    cDriveTestWindow *m_driveTest = nullptr;
    std::unique_ptr<Ui::cStopEditor> ui;
};
