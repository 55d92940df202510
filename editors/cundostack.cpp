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
    m_document->setHistory(
        [this](std::unique_ptr<cDocumentEdit> edit, const cEditNote &note) { return record(std::move(edit), note); });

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

bool cUndoStack::record(std::unique_ptr<cDocumentEdit> edit, const cEditNote &note)
{
    if (m_restoring) {
        // Kept, it would drop the commands that could be redone.
        qWarning() << "Edit not recorded, made while the history was shown:" << note.text;
        edit->redo(*m_pm->document());
        return false;
    }
    push(new cEditCommand(this, std::move(edit), note, m_clock(), m_typingRun));
    return true;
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
    const cProject &project = m_pm->document()->project();
    if (index >= 0 && index < project.routes.size()) {
        place.route = project.routes.at(index).id;
        place.occurrence = routeOccurrence(project, index);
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
