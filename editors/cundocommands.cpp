/*
 * Puts the user's edits of the project on Qt's undo stack as commands that can be taken back, made
 * again and, while typing, joined into one step. Commands built on cProjectCommand hold copies of
 * routes and are pushed after the change, whereas cEditCommand owns an edit object and makes the
 * change itself in its first redo(). Undo and later redos pass through a run() that sets the
 * stack's m_restoring, puts the data back and then announces the place to show. When the project
 * no longer matches what was recorded, run() only logs a warning.
 */
#include "cundocommands.h"

#include "cprojectmanager.h"
#include "cundostack.h"

#include <QDebug>

cProjectCommand::cProjectCommand(cUndoStack *stack, const QString &text)
    : m_stack(stack)
{
    setText(text);
}

void cProjectCommand::undo()
{
    run(false);
}

void cProjectCommand::redo()
{
    // m_made starts true and is cleared here once, so the second and later calls reach run().
    if (m_made) {
        m_made = false;
        return;
    }
    run(true);
}

void cProjectCommand::run(bool redo)
{
    // The flag stays set during announce() too. It gets its earlier value back rather than false,
    // so a run nested in another does not clear it early.
    const bool wasRestoring = m_stack->m_restoring;
    m_stack->m_restoring = true;
    cEditPlace shown;
    if (restore(redo, shown))
        m_stack->announce(shown, changesRouteList());
    else
        qWarning() << "The project no longer holds what the history recorded:" << text();
    m_stack->m_restoring = wasRestoring;
}

cRouteCommand::cRouteCommand(cUndoStack *stack, const QString &text, const cRoute &before, const cRoute &after,
    const cEditPlace &shownBefore, const cEditPlace &shownAfter, const QString &field, qint64 time, int typingRun)
    : cProjectCommand(stack, text)
    , m_route(shownAfter.route)
    , m_occurrence(shownAfter.occurrence)
    , m_before(before)
    , m_after(after)
    , m_shownBefore(shownBefore)
    , m_shownAfter(shownAfter)
    , m_field(field)
    , m_time(time)
    , m_typingRun(typingRun)
{
}

int cRouteCommand::id() const
{
    // QUndoStack never tries to merge commands whose id is -1, so an edit without a field name
    // stays a step of its own.
    return m_field.isEmpty() ? -1 : kTypingId;
}

bool cRouteCommand::mergeWith(const QUndoCommand *other)
{
    if (other->id() != id())
        return false;
    // The cast relies on the id check: cEditCommand uses a different typing id.
    const auto *next = static_cast<const cRouteCommand *>(other);
    const bool samePlace = next->m_route == m_route && next->m_occurrence == m_occurrence
        && next->m_shownBefore.branch == m_shownAfter.branch && next->m_shownBefore.stop == m_shownAfter.stop;
    // Measured from the last edit merged, not the first: edits at 1000, 1600 and 2200 give pauses
    // of 600 each. A clock set back gives a negative pause, which prevents merging.
    const qint64 pause = next->m_time - m_time;
    if (!samePlace || next->m_field != m_field || next->m_typingRun != m_typingRun || pause < 0
        || pause > cUndoStack::kTypingPause)
        return false;
    // m_before and m_shownBefore stay as they are, so one undo goes back to before the first edit
    // of the run.
    m_after = next->m_after;
    m_shownAfter = next->m_shownAfter;
    m_time = next->m_time;
    // Typing that ends where it began changed nothing.
    setObsolete(m_after == m_before);
    return true;
}

bool cRouteCommand::restore(bool redo, cEditPlace &shown)
{
    cRoute *route = findRoute(m_stack->project(), m_route, m_occurrence);
    if (!route)
        return false;
    *route = redo ? m_after : m_before;
    shown = redo ? m_shownAfter : m_shownBefore;
    return true;
}

// Only the routes that differ are kept. With position 3, removed 2 and inserted 1, these are
// routes 3 and 4 of `before` and route 3 of `after`.
cRouteListCommand::cRouteListCommand(cUndoStack *stack, const QString &text, const cProject &before,
    const cProject &after, int position, int removed, int inserted)
    : cProjectCommand(stack, text)
    , m_position(position)
    , m_removed(before.routes.mid(position, removed))
    , m_inserted(after.routes.mid(position, inserted))
    , m_idBefore(before.id)
    , m_idAfter(after.id)
    , m_versionBefore(before.version)
    , m_versionAfter(after.version)
{
}

bool cRouteListCommand::restore(bool redo, cEditPlace &shown)
{
    const QList<cRoute> &out = redo ? m_removed : m_inserted;
    const QList<cRoute> &in = redo ? m_inserted : m_removed;
    QList<cRoute> &routes = m_stack->project().routes;
    // The routes to take out must be those that the command put there.
    if (m_position + out.size() > routes.size())
        return false;
    // All identifiers are compared before anything is erased, so a mismatch leaves the project
    // untouched.
    for (int i = 0; i < out.size(); ++i) {
        if (routes.at(m_position + i).id != out.at(i).id)
            return false;
    }
    routes.erase(routes.begin() + m_position, routes.begin() + m_position + out.size());
    for (int i = 0; i < in.size(); ++i)
        routes.insert(m_position + i, in.at(i));
    m_stack->project().id = redo ? m_idAfter : m_idBefore;
    m_stack->project().version = redo ? m_versionAfter : m_versionBefore;
    // The first route put back, or the one now where routes were taken out.
    shown = m_stack->placeOfRoute(qMin(m_position, routes.size() - 1));
    return true;
}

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
    // Here m_made starts false, the reverse of cProjectCommand: the first call has to make the
    // edit.
    if (m_made) {
        run(true);
        return;
    }
    // The user's own edit: the widgets show it already.
    m_made = true;
    // An edit that fails is marked obsolete, which makes QUndoStack::push drop the command instead
    // of keeping it.
    if (!m_edit->redo(*m_stack->projectManager()->document())) {
        qWarning() << "Edit not made, the project does not hold what it changes:" << text();
        setObsolete(true);
    }
}

void cEditCommand::run(bool redo)
{
    const bool wasRestoring = m_stack->m_restoring;
    m_stack->m_restoring = true;
    cProjectDocument *document = m_stack->projectManager()->document();
    if (redo ? m_edit->redo(*document) : m_edit->undo(*document)) {
        // A negative position counts as no change to the route list. Otherwise, if the note names
        // no route, the index is limited to the last one: with position 4 and four routes left,
        // route 3 is shown.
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
    const qint64 pause = next->m_time - m_time;
    // absorb() has to come last: it alters m_edit, so it may run only once every other condition
    // for merging holds.
    if (!samePlace || next->m_note.field != m_note.field || next->m_typingRun != m_typingRun || pause < 0
        || pause > cUndoStack::kTypingPause || !m_edit->absorb(*next->m_edit))
        return false;
    m_note.shownAfter = next->m_note.shownAfter;
    m_time = next->m_time;
    // Typing that ends where it began changed nothing.
    setObsolete(m_edit->changesNothing());
    return true;
}
