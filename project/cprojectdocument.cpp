/*
 * Turns changes to the project's routes and stops into edit objects that can be applied and taken
 * back. The public setters check their arguments against the current records, build an edit from
 * copies and pass it to submit(), which hands it to the history if one is set and otherwise
 * applies it at once. Applying an edit in either direction goes through its put(), which checks
 * that its target is still there, writes to the records held by the project manager and only then
 * calls the announce methods, which emit the signals.
 */
#include "cprojectdocument.h"

#include "cprojectmanager.h"

#include <QDebug>

// The default refuses to merge. cRouteListEdit keeps this default, so a change to the route list
// stays an edit of its own.
bool cDocumentEdit::absorb(const cDocumentEdit &)
{
    return false;
}

namespace {

// What an edit within one route tells when it is made or taken back.
struct cRouteAnnouncement
{
    enum Kind { Route, Stop, Branch };
    Kind kind = Route;
    // Branch and index keep their zeros where the kind does not use them, so that comparing two
    // announcements compares only what matters.
    int branch = 0;
    int index = 0;
};

bool operator==(const cRouteAnnouncement &a, const cRouteAnnouncement &b)
{
    return a.kind == b.kind && a.branch == b.branch && a.index == b.index;
}

// One route before and after, found by its identifier and occurrence. The
// whole route is kept, so that either state comes back exactly.
class cRouteEdit : public cDocumentEdit
{
public:
    // Both states are copied here, before put() overwrites the route that the caller's reference
    // points into.
    cRouteEdit(const QUuid &id, int occurrence, const cRoute &before, const cRoute &after,
        const cRouteAnnouncement &announcement)
        : m_id(id)
        , m_occurrence(occurrence)
        , m_before(before)
        , m_after(after)
        , m_announcement(announcement)
    {
    }

    bool redo(cProjectDocument &document) override { return put(document, m_after); }
    bool undo(cProjectDocument &document) override { return put(document, m_before); }

    // Merges a following edit of the same target by taking over its end state and keeping the own
    // start state: A to B followed by B to C becomes A to C, and one undo returns to A. The
    // announcements must match, so edits of stops 3 and 4 stay apart, while two edits announced
    // for the same branch as a whole can merge.
    bool absorb(const cDocumentEdit &next) override
    {
        const auto *edit = dynamic_cast<const cRouteEdit *>(&next);
        if (!edit || edit->m_id != m_id || edit->m_occurrence != m_occurrence
            || !(edit->m_announcement == m_announcement))
            return false;
        m_after = edit->m_after;
        return true;
    }

    // Can become true after absorb(), when the later edit leads back to the state before the first
    // one.
    bool changesNothing() const override { return m_after == m_before; }

private:
    bool put(cProjectDocument &document, const cRoute &route)
    {
        // The index is looked up on every call instead of being stored, because edits of the route
        // list may have moved the route since.
        const int index = routeIndex(document.records(), m_id, m_occurrence);
        if (index < 0)
            return false;
        document.records().routes[index] = route;
        switch (m_announcement.kind) {
        case cRouteAnnouncement::Route:
            document.announceRoute(index);
            break;
        case cRouteAnnouncement::Stop:
            document.announceStop(index, m_announcement.branch, m_announcement.index);
            break;
        case cRouteAnnouncement::Branch:
            document.announceBranch(index, m_announcement.branch);
            break;
        }
        return true;
    }

    QUuid m_id;
    int m_occurrence = 0;
    cRoute m_before;
    cRoute m_after;
    cRouteAnnouncement m_announcement;
};

// Routes replaced in the route list, found by their position, with the
// project's identifier and version, which an import or a replaced project
// may renew.
class cRouteListEdit : public cDocumentEdit
{
public:
    // Must be built before the list changes, as the routes to be taken out are copied from
    // `before`. A `removed` of 0 makes a pure insertion, an empty `inserted` a pure removal.
    cRouteListEdit(const cProject &before, int position, int removed, const QList<cRoute> &inserted, const QUuid &id,
        int version, bool wholeProject)
        : m_position(position)
        , m_removed(before.routes.mid(position, removed))
        , m_inserted(inserted)
        , m_idBefore(before.id)
        , m_idAfter(id)
        , m_versionBefore(before.version)
        , m_versionAfter(version)
        , m_wholeProject(wholeProject)
    {
    }

    bool redo(cProjectDocument &document) override
    {
        return put(document, m_removed, m_inserted, m_idAfter, m_versionAfter);
    }
    bool undo(cProjectDocument &document) override
    {
        return put(document, m_inserted, m_removed, m_idBefore, m_versionBefore);
    }
    int routePosition() const override { return m_position; }

private:
    // Swaps the run `out` at m_position for `in`; redo and undo differ only in which list plays
    // which part. Both checks come before the first write, so a refused edit leaves the project
    // untouched. Routes are compared by identifier and order only, not by content.
    bool put(
        cProjectDocument &document, const QList<cRoute> &out, const QList<cRoute> &in, const QUuid &id, int version)
    {
        cProject &project = document.records();
        // The routes to take out must be those that the edit put there.
        if (m_position + out.size() > project.routes.size())
            return false;
        for (int i = 0; i < out.size(); ++i) {
            if (project.routes.at(m_position + i).id != out.at(i).id)
                return false;
        }
        project.routes.erase(project.routes.begin() + m_position, project.routes.begin() + m_position + out.size());
        for (int i = 0; i < in.size(); ++i)
            project.routes.insert(m_position + i, in.at(i));
        project.id = id;
        project.version = version;
        // A replaced project is announced by one signal in place of the removal and insertion
        // signals, even if its route list is empty.
        if (m_wholeProject) {
            document.announceProjectReplaced();
            return true;
        }
        if (!out.isEmpty())
            document.announceRoutesRemoved(m_position, out.size());
        if (!in.isEmpty())
            document.announceRoutesInserted(m_position, in.size());
        return true;
    }

    int m_position = 0;
    QList<cRoute> m_removed;
    QList<cRoute> m_inserted;
    QUuid m_idBefore;
    QUuid m_idAfter;
    int m_versionBefore = 0;
    int m_versionAfter = 0;
    bool m_wholeProject = false;
};

// Any number other than 1 yields the direct branch, so callers check isBranch() first.
cBranch &branchOf(cRoute &route, int branch)
{
    return branch == 1 ? route.reverse : route.direct;
}

bool isBranch(int branch)
{
    return branch == 0 || branch == 1;
}

} // namespace

cProjectDocument::cProjectDocument(cProjectManager *pm, QObject *parent)
    : QObject(parent)
    , m_pm(pm)
{
}

const cProject &cProjectDocument::project() const
{
    return m_pm->project();
}

cProject &cProjectDocument::records()
{
    return m_pm->m_project;
}

void cProjectDocument::setHistory(History history)
{
    m_history = std::move(history);
}

// With a history set, nothing is applied here: the history receives ownership of the edit, and its
// answer is the result. Without one the edit is made once and then destroyed, so it cannot be
// taken back.
bool cProjectDocument::submit(std::unique_ptr<cDocumentEdit> edit, const cEditNote &note)
{
    if (m_history)
        return m_history(std::move(edit), note);
    if (!edit->redo(*this)) {
        qWarning() << "Edit not made, the project does not hold what it changes:" << note.text;
        return false;
    }
    return true;
}

// A null identifier finds nothing, so a route without one cannot be changed through the setters
// that use this. The pointer leads into the live records and must not be used after an edit has
// been submitted.
cRoute *cProjectDocument::routeAt(const QUuid &route, int occurrence)
{
    return route.isNull() ? nullptr : findRoute(records(), route, occurrence);
}

bool cProjectDocument::setRoute(const QUuid &id, int occurrence, const cRoute &fields, const cEditNote &note)
{
    const cRoute *route = routeAt(id, occurrence);
    if (!route)
        return false;
    cRoute after = fields;
    // The identifier must survive, as put() finds the route by it for undo and redo alike. The
    // stops stay as they are too; whatever else `fields` holds, in the branches as well, is taken
    // over.
    after.id = route->id;
    after.direct.stops = route->direct.stops;
    after.reverse.stops = route->reverse.stops;
    // Returning here keeps an edit without effect out of the history; false therefore also means
    // that nothing differed.
    if (after == *route)
        return false;
    return submit(std::make_unique<cRouteEdit>(id, occurrence, *route, after, cRouteAnnouncement {}), note);
}

bool cProjectDocument::setStop(
    const QUuid &id, int occurrence, int branch, int index, const cStop &stop, const cEditNote &note)
{
    cRoute *route = routeAt(id, occurrence);
    if (!route || !isBranch(branch) || index < 0 || index >= branchOf(*route, branch).stops.size())
        return false;
    cRoute after = *route;
    branchOf(after, branch).stops[index] = stop;
    if (after == *route)
        return false;
    const cRouteAnnouncement announcement { cRouteAnnouncement::Stop, branch, index };
    return submit(std::make_unique<cRouteEdit>(id, occurrence, *route, after, announcement), note);
}

bool cProjectDocument::insertStop(
    const QUuid &id, int occurrence, int branch, int index, const cStop &stop, const cEditNote &note)
{
    cRoute *route = routeAt(id, occurrence);
    // An index equal to the number of stops is allowed and appends: with 3 stops, 3 is valid here,
    // while setStop() and removeStop() accept at most 2.
    if (!route || !isBranch(branch) || index < 0 || index > branchOf(*route, branch).stops.size())
        return false;
    cRoute after = *route;
    branchOf(after, branch).stops.insert(index, stop);
    // Inserting shifts the stops behind it, so the whole branch is announced and the index stays
    // 0.
    const cRouteAnnouncement announcement { cRouteAnnouncement::Branch, branch, 0 };
    return submit(std::make_unique<cRouteEdit>(id, occurrence, *route, after, announcement), note);
}

bool cProjectDocument::removeStop(const QUuid &id, int occurrence, int branch, int index, const cEditNote &note)
{
    cRoute *route = routeAt(id, occurrence);
    if (!route || !isBranch(branch) || index < 0 || index >= branchOf(*route, branch).stops.size())
        return false;
    cRoute after = *route;
    branchOf(after, branch).stops.removeAt(index);
    const cRouteAnnouncement announcement { cRouteAnnouncement::Branch, branch, 0 };
    return submit(std::make_unique<cRouteEdit>(id, occurrence, *route, after, announcement), note);
}

bool cProjectDocument::moveStop(const QUuid &id, int occurrence, int branch, int from, int to, const cEditNote &note)
{
    cRoute *route = routeAt(id, occurrence);
    if (!route || !isBranch(branch))
        return false;
    const int count = branchOf(*route, branch).stops.size();
    // `to` is the stop's position after the move, so it has to be below the count, unlike an
    // insertion index.
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return false;
    cRoute after = *route;
    branchOf(after, branch).stops.move(from, to);
    const cRouteAnnouncement announcement { cRouteAnnouncement::Branch, branch, 0 };
    return submit(std::make_unique<cRouteEdit>(id, occurrence, *route, after, announcement), note);
}

bool cProjectDocument::insertRoutes(int position, const QList<cRoute> &routes, const cEditNote &note)
{
    return insertRoutes(position, routes, project().id, project().version, note);
}

bool cProjectDocument::insertRoutes(
    int position, const QList<cRoute> &routes, const QUuid &projectId, int version, const cEditNote &note)
{
    const cProject &now = project();
    // A position equal to the number of routes appends.
    if (position < 0 || position > now.routes.size() || routes.isEmpty())
        return false;
    return submit(std::make_unique<cRouteListEdit>(now, position, 0, routes, projectId, version, false), note);
}

bool cProjectDocument::removeRoutes(int position, int count, const cEditNote &note)
{
    const cProject &now = project();
    if (position < 0 || count <= 0 || position + count > now.routes.size())
        return false;
    return submit(
        std::make_unique<cRouteListEdit>(now, position, count, QList<cRoute>(), now.id, now.version, false), note);
}

bool cProjectDocument::moveRoute(int from, int to, const cEditNote &note)
{
    const cProject &now = project();
    if (from < 0 || from >= now.routes.size() || to < 0 || to >= now.routes.size() || from == to)
        return false;
    // A move is stored as the replacement of the shortest run that holds both positions. From 4 to
    // 1, first is 1 and count is 4; within the copied run the route goes from 3 to 0, so routes 1,
    // 2, 3, 4 become 4, 1, 2, 3 and those outside the run are not touched.
    const int first = qMin(from, to);
    const int count = qAbs(from - to) + 1;
    QList<cRoute> moved = now.routes.mid(first, count);
    moved.move(from - first, to - first);
    return submit(std::make_unique<cRouteListEdit>(now, first, count, moved, now.id, now.version, false), note);
}

bool cProjectDocument::replaceProject(const cProject &replacement, const cEditNote &note)
{
    const cProject &now = project();
    // Identifier, version and routes are what the edit carries over, so a replacement that differs
    // in none of them is not submitted.
    if (replacement.id == now.id && replacement.version == now.version && replacement.routes == now.routes)
        return false;
    return submit(std::make_unique<cRouteListEdit>(
                      now, 0, now.routes.size(), replacement.routes, replacement.id, replacement.version, true),
        note);
}

// The index must be valid in the records as they are after the write. Receivers get the identifier
// with its occurrence, which tells apart routes that share an identifier.
void cProjectDocument::announceRoute(int index)
{
    emit routeChanged(project().routes.at(index).id, routeOccurrence(project(), index));
}

void cProjectDocument::announceStop(int route, int branch, int index)
{
    emit stopChanged(project().routes.at(route).id, routeOccurrence(project(), route), branch, index);
}

void cProjectDocument::announceBranch(int route, int branch)
{
    emit branchChanged(project().routes.at(route).id, routeOccurrence(project(), route), branch);
}

void cProjectDocument::announceRoutesInserted(int position, int count)
{
    emit routesInserted(position, count);
}

void cProjectDocument::announceRoutesRemoved(int position, int count)
{
    emit routesRemoved(position, count);
}

void cProjectDocument::announceProjectReplaced()
{
    emit projectReplaced();
}
