#pragma once

#include "ceditplace.h"
#include "records.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class cProjectDocument;
class cProjectManager;

// One change of the project: redo() makes it, undo() takes it back, each
// leaving the records exactly as they were before the other. Edits find
// their routes by identifier and occurrence, or by position in the route
// list, never by pointer, so they stay valid whatever the lists do.
class cDocumentEdit
{
public:
    virtual ~cDocumentEdit() = default;
    // False, with nothing changed, when the records are not those that the
    // edit expects (the history and the project went apart).
    virtual bool redo(cProjectDocument &document) = 0;
    virtual bool undo(cProjectDocument &document) = 0;
    // Takes in `next`, made right after this one on the same records, so
    // that both are one edit; false when they cannot be one.
    virtual bool absorb(const cDocumentEdit &next);
    // True when the edit, after absorbing others, changes nothing.
    virtual bool changesNothing() const { return false; }
    // Where in the route list the edit adds or removes routes; -1 for an
    // edit within one route.
    virtual int routePosition() const { return -1; }
};

// What the history shows of an edit: its name and the places to show when
// it is undone and redone. Edits of one `field` at one place made while the
// user types form one step.
struct cEditNote
{
    QString text;
    cEditPlace shownBefore;
    cEditPlace shownAfter;
    QString field;
};

// The project as the editor changes it. Every change goes through one of the
// methods below, which makes it an edit and hands it to the history (or, with
// none, makes it at once); the document then announces what changed. Widgets
// read the records through project() only.
class cProjectDocument : public QObject
{
    Q_OBJECT

public:
    // The history takes each edit, makes it with redo() and keeps it; false
    // when it did not keep it.
    using History = std::function<bool(std::unique_ptr<cDocumentEdit> edit, const cEditNote &note)>;

    explicit cProjectDocument(cProjectManager *pm, QObject *parent = nullptr);

    const cProject &project() const;
    void setHistory(History history);

    // Each method returns false, and changes and records nothing, when there
    // is no such route or stop, or when the change would change nothing;
    // false too when the history did not keep the edit.
    // Branches are 0 for the direct one, 1 for the reverse one.

    // The route's own fields and its branches' alternate names; its stops
    // and identifier stay.
    bool setRoute(const QUuid &route, int occurrence, const cRoute &fields, const cEditNote &note = {});
    bool setStop(
        const QUuid &route, int occurrence, int branch, int index, const cStop &stop, const cEditNote &note = {});
    bool insertStop(
        const QUuid &route, int occurrence, int branch, int index, const cStop &stop, const cEditNote &note = {});
    bool removeStop(const QUuid &route, int occurrence, int branch, int index, const cEditNote &note = {});
    bool moveStop(const QUuid &route, int occurrence, int branch, int from, int to, const cEditNote &note = {});
    bool insertRoutes(int position, const QList<cRoute> &routes, const cEditNote &note = {});
    // As above, the project then carrying the identifier `projectId` and
    // the version `version`, as a route list of a file other than the
    // project's own makes it a project of its own.
    bool insertRoutes(
        int position, const QList<cRoute> &routes, const QUuid &projectId, int version, const cEditNote &note = {});
    bool removeRoutes(int position, int count, const cEditNote &note = {});
    bool moveRoute(int from, int to, const cEditNote &note = {});
    // The whole project, its identifier and version included.
    bool replaceProject(const cProject &project, const cEditNote &note = {});

    // For the edits: the records to change, and the announcements of what
    // they changed. The only way to change the records in place, besides the
    // edits taken by tests that set up a project or change it behind the
    // history's back.
    cProject &records();
    void announceRoute(int index);
    void announceStop(int route, int branch, int index);
    void announceBranch(int route, int branch);
    void announceRoutesInserted(int position, int count);
    void announceRoutesRemoved(int position, int count);
    void announceProjectReplaced();

signals:
    // The route `id`, the `occurrence`-th carrying it, changed.
    void routeChanged(const QUuid &id, int occurrence);
    void stopChanged(const QUuid &route, int occurrence, int branch, int index);
    // Stops were added to a branch, taken from it or moved in it.
    void branchChanged(const QUuid &route, int occurrence, int branch);
    void routesInserted(int position, int count);
    void routesRemoved(int position, int count);
    void projectReplaced();

private:
    bool submit(std::unique_ptr<cDocumentEdit> edit, const cEditNote &note);
    cRoute *routeAt(const QUuid &route, int occurrence);

    cProjectManager *m_pm = nullptr;
    History m_history;
};
