/*
 * Keeps the project's undo history and the Undo and Redo actions that walk it. An edit arrives
 * either unmade, passed by the document to record(), where the push carries it out, or already
 * made, when routeEdited(), routesReplaced() and projectEdited() take the earlier state and push a
 * command unless there is nothing to record. While m_restoring is set no command is pushed.
 * m_clock and m_typingRun stamp the commands that may merge, and announce() tells the editors what
 * to show after an undo or redo.
 */
#include "cundostack.h"

#include "cprojectdocument.h"
#include "cprojectmanager.h"
#include "cundocommands.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QIcon>
#include <QKeyEvent>
#include <QWidget>

namespace {

// The text of an action with its first key, for its tool tip.
QString withKeys(const QAction *action)
{
    // shortcut() is the first key of the action's list, so the tool tip of Redo shows Ctrl+Shift+Z
    // and leaves out Ctrl+Y.
    const QKeySequence keys = action->shortcut();
    if (keys.isEmpty())
        return action->text();
    return QStringLiteral("%1 (%2)").arg(action->text(), keys.toString(QKeySequence::NativeText));
}

} // namespace

cUndoStack::cUndoStack(cProjectManager *pm, QObject *parent)
    : QUndoStack(parent)
    , m_pm(pm)
{
    qRegisterMetaType<cEditPlace>("cEditPlace");
    m_elapsed.start();
    m_clock = [this]() { return m_elapsed.elapsed(); };
    m_document = m_pm->document();
    // The handler holds a bare pointer to this stack, so the destructor has to take it away again,
    // unless the document went first and m_document is null.
    m_document->setHistory(
        [this](std::unique_ptr<cDocumentEdit> edit, const cEditNote &note) { record(std::move(edit), note); });

    m_undoAction = new QAction(this);
    m_undoAction->setObjectName(QStringLiteral("undoAction"));
    m_undoAction->setIcon(QIcon(QStringLiteral(":/icon/undo.ico")));
    m_undoAction->setShortcuts({ QKeySequence(Qt::CTRL | Qt::Key_Z) });
    m_redoAction = new QAction(this);
    m_redoAction->setObjectName(QStringLiteral("redoAction"));
    m_redoAction->setIcon(QIcon(QStringLiteral(":/icon/redo.ico")));
    m_redoAction->setShortcuts({ QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y) });
    connect(m_undoAction, &QAction::triggered, this, &QUndoStack::undo);
    connect(m_redoAction, &QAction::triggered, this, &QUndoStack::redo);
    connect(this, &QUndoStack::indexChanged, this, &cUndoStack::updateActions);
    connect(this, &QUndoStack::undoTextChanged, this, &cUndoStack::updateActions);
    connect(this, &QUndoStack::redoTextChanged, this, &cUndoStack::updateActions);
    updateActions();
}

cUndoStack::~cUndoStack()
{
    // Edits made without a history are made at once.
    if (m_document)
        m_document->setHistory({});
}

cProject &cUndoStack::project() const
{
    return m_pm->project();
}

void cUndoStack::record(std::unique_ptr<cDocumentEdit> edit, const cEditNote &note)
{
    // A push in the middle of an undo would delete the commands that could still be redone.
    if (m_restoring) {
        // As an edit recorded after it was made: made, but not kept.
        qWarning() << "Edit not recorded, made while the history was shown:" << note.text;
        edit->redo(*m_pm->document());
        return;
    }
    // push() calls the command's redo() at once, which makes the edit, and then may merge it into
    // the command before.
    push(new cEditCommand(this, std::move(edit), note, m_clock(), m_typingRun));
}

bool cUndoStack::routeEdited(const cRoute &before, const cEditPlace &shownBefore, const cEditPlace &shownAfter,
    const QString &text, const QString &field)
{
    const cRoute *route = findRoute(project(), shownAfter.route, shownAfter.occurrence);
    if (!route || *route == before)
        return false;
    // The place names another route than `before` came from; undoing such a command would put one
    // route's record over another's.
    if (route->id != before.id) {
        qWarning() << "Edit not recorded, the route is not the one edited:" << text;
        return false;
    }
    if (m_restoring) {
        qWarning() << "Edit not recorded, made while the history was shown:" << text;
        return false;
    }
    push(new cRouteCommand(this, text, before, *route, shownBefore, shownAfter, field, m_clock(), m_typingRun));
    return true;
}

bool cUndoStack::routeEdited(const cRoute &before, const cEditPlace &place, const QString &text, const QString &field)
{
    return routeEdited(before, place, place, text, field);
}

bool cUndoStack::routesReplaced(const cProject &before, int position, int removed, int inserted, const QString &text)
{
    const cProject &after = project();
    // Both stretches must lie inside their lists: with 5 routes before and position 3, removing 2
    // just fits and removing 3 is refused.
    if (position < 0 || removed < 0 || inserted < 0 || position + removed > before.routes.size()
        || position + inserted > after.routes.size()) {
        qWarning() << "Edit not recorded, no such routes:" << text << position << removed << inserted;
        return false;
    }
    // A new identifier or version of the project is worth a command even when no route was
    // replaced.
    if (removed == 0 && inserted == 0 && before.id == after.id && before.version == after.version)
        return false;
    if (m_restoring) {
        qWarning() << "Edit not recorded, made while the history was shown:" << text;
        return false;
    }
    push(new cRouteListCommand(this, text, before, after, position, removed, inserted));
    return true;
}

// Finds the changed stretch by counting equal routes from the front, then from the back. From A B
// C D to A X D one matches at each end, leaving position 1, 2 removed and 1 inserted.
bool cUndoStack::projectEdited(const cProject &before, const QString &text)
{
    const QList<cRoute> &was = before.routes;
    const QList<cRoute> &now = project().routes;
    int same = 0;
    while (same < was.size() && same < now.size() && was.at(same) == now.at(same))
        ++same;
    int sameAtEnd = 0;
    // Stops where the front count ended, so that no route counts twice: from A A to A the front
    // takes one and the back none, which leaves 1 removed.
    while (sameAtEnd < was.size() - same && sameAtEnd < now.size() - same
        && was.at(was.size() - 1 - sameAtEnd) == now.at(now.size() - 1 - sameAtEnd))
        ++sameAtEnd;
    const int removed = was.size() - same - sameAtEnd;
    const int inserted = now.size() - same - sameAtEnd;
    const bool sameHeader = before.id == project().id && before.version == project().version;
    // One route changed in place becomes a route command. Another identifier in its place or a
    // changed project header needs the list command, and an unchanged project ends there too, with
    // 0 and 0, unrecorded.
    if (removed == 1 && inserted == 1 && sameHeader && was.at(same).id == now.at(same).id)
        return routeEdited(was.at(same), placeOfRoute(same), text);
    return routesReplaced(before, same, removed, inserted, text);
}

void cUndoStack::endTyping()
{
    ++m_typingRun;
}

void cUndoStack::setClock(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
}

void cUndoStack::announce(const cEditPlace &place, bool routeListChanged)
{
    // Typing after an undo or redo is a new edit, never part of the one
    // shown.
    endTyping();
    // Sent before the place, so that directly connected editors have rebuilt the list by the time
    // they look for the place in it.
    if (routeListChanged)
        emit routeListRestored();
    emit placeRestored(place);
}

cEditPlace cUndoStack::placeOfRoute(int index) const
{
    cEditPlace place;
    if (index >= 0 && index < project().routes.size()) {
        place.route = project().routes.at(index).id;
        place.occurrence = routeOccurrence(project(), index);
    }
    return place;
}

void cUndoStack::updateActions()
{
    const QString undo = undoText();
    m_undoAction->setEnabled(canUndo());
    m_undoAction->setText(undo.isEmpty() ? tr("Undo") : tr("Undo %1").arg(undo));
    // Comes after setText(), because withKeys() reads the action's text.
    m_undoAction->setToolTip(withKeys(m_undoAction));
    const QString redo = redoText();
    m_redoAction->setEnabled(canRedo());
    m_redoAction->setText(redo.isEmpty() ? tr("Redo") : tr("Redo %1").arg(redo));
    m_redoAction->setToolTip(withKeys(m_redoAction));
}

void cUndoStack::attachTo(QWidget *window)
{
    m_window = window;
    window->addAction(m_undoAction);
    window->addAction(m_redoAction);
    // A filter on the application sees a key before the widget it is meant for; one on the window
    // would not.
    qApp->installEventFilter(this);
    // Typing ends where the user turns to another widget, even one that
    // edits the same field.
    connect(qApp, &QApplication::focusChanged, this, &cUndoStack::endTyping, Qt::UniqueConnection);
}

bool cUndoStack::isHistoryKey(const QKeySequence &keys) const
{
    return m_undoAction->shortcuts().contains(keys) || m_redoAction->shortcuts().contains(keys);
}

bool cUndoStack::eventFilter(QObject *watched, QEvent *event)
{
    if (m_window && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto *widget = qobject_cast<QWidget *>(watched);
        auto *key = static_cast<QKeyEvent *>(event);
        // Other top-level windows, such as dialogs, keep these keys for themselves. The keypad
        // flag is taken off because a key carrying it would not equal the actions' sequences.
        if (widget && widget->window() == m_window
            && isHistoryKey(QKeySequence(key->key() | int(key->modifiers() & ~Qt::KeypadModifier)))) {
            // Kept from the widget: the override left unaccepted lets the
            // window's action run; a key press reaches here only when the
            // action is disabled, and then does nothing.
            event->ignore();
            return true;
        }
    }
    return QUndoStack::eventFilter(watched, event);
}
