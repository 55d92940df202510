/*
 * Makes, takes back and remakes one document edit for the history. Pushing a command runs its
 * first redo(), which just makes the edit; later calls go through run(), which also has the stack
 * announce the place to show. Typing is joined after that first redo(), when the stack offers the
 * new command to the previous one's mergeWith().
 */
#include "cundocommands.h"

#include "cprojectmanager.h"
#include "cundostack.h"

#include <QDebug>

cEditCommand::cEditCommand(
    cUndoStack *stack, std::unique_ptr<cDocumentEdit> edit, const cEditNote &note, qint64 time, int typingRun)
    : m_stack(stack)
    , m_edit(std::move(edit))
    , m_note(note)
    , m_time(time)
    , m_typingRun(typingRun)
{
    setText(note.text);
}

void cEditCommand::undo()
{
    run(false);
}

void cEditCommand::redo()
{
    if (m_made) {
        run(true);
        return;
    }
    // The user's own edit: the widgets show it already.
    m_made = true;
    if (!m_edit->redo(*m_stack->projectManager()->document())) {
        qWarning() << "Edit not made, the project does not hold what it changes:" << text();
        // The stack deletes an obsolete command once pushed, so a failed edit leaves no undo step.
        setObsolete(true);
    }
}

void cEditCommand::run(bool redo)
{
    // Stays set through announce(), so edits made by slots it reaches are not pushed.
    const bool wasRestoring = m_stack->m_restoring;
    m_stack->m_restoring = true;
    cProjectDocument *document = m_stack->projectManager()->document();
    if (redo ? m_edit->redo(*document) : m_edit->undo(*document)) {
        // If position is 3 and three routes remain, route 2 is shown; an empty list gives -1, so
        // no route.
        const int position = m_edit->routePosition();
        cEditPlace shown = redo ? m_note.shownAfter : m_note.shownBefore;
        // The first route put back, or the one now where routes were taken out.
        if (position >= 0 && shown.route.isNull())
            shown = m_stack->placeOfRoute(qMin(position, document->project().routes.size() - 1));
        m_stack->announce(shown, position >= 0);
    } else {
        qWarning() << "The project no longer holds what the history recorded:" << text();
    }
    m_stack->m_restoring = wasRestoring;
}

int cEditCommand::id() const
{
    return m_note.field.isEmpty() ? -1 : kTypingId;
}

bool cEditCommand::mergeWith(const QUndoCommand *other)
{
    if (other->id() != id())
        return false;
    const auto *next = static_cast<const cEditCommand *>(other);
    const cEditPlace &here = m_note.shownAfter;
    const cEditPlace &there = next->m_note.shownBefore;
    const bool samePlace = next->m_note.shownAfter.route == here.route
        && next->m_note.shownAfter.occurrence == here.occurrence && there.branch == here.branch
        && there.stop == here.stop;
    // Counted from the last edit merged, so edits at 0, 800 and 1600 ms form one command.
    const qint64 pause = next->m_time - m_time;
    // absorb() is tested last, so an edit refused on other grounds is never folded in.
    if (!samePlace || next->m_note.field != m_note.field || next->m_typingRun != m_typingRun || pause < 0
        || pause > cUndoStack::kTypingPause || !m_edit->absorb(*next->m_edit))
        return false;
    m_note.shownAfter = next->m_note.shownAfter;
    m_time = next->m_time;
    // Typing that ends where it began changed nothing.
    setObsolete(m_edit->changesNothing());
    return true;
}
