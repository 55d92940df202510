#pragma once

#include "ceditplace.h"
#include "cprojectdocument.h"
#include "records.h"

#include <QUndoCommand>

#include <memory>

class cUndoStack;

// A change of the project that has been made when the command is pushed:
// QUndoStack::push runs the first redo, which therefore has nothing to do.
class cProjectCommand : public QUndoCommand
{
public:
    void undo() override;
    void redo() override;

protected:
    cProjectCommand(cUndoStack *stack, const QString &text);
    // Puts the records as they were before the change (`redo` false) or
    // after it (true) and sets `shown` to the place to show; false when the
    // records are not those that the command left.
    virtual bool restore(bool redo, cEditPlace &shown) = 0;
    // Whether the command adds or removes routes.
    virtual bool changesRouteList() const { return false; }

    cUndoStack *m_stack = nullptr;

private:
    void run(bool redo);

    bool m_made = true;
};

// One route before and after an edit, found by its identifier and
// occurrence.
class cRouteCommand : public cProjectCommand
{
public:
    // Commands of this id may merge; the others never do.
    static const int kTypingId = 1;

    cRouteCommand(cUndoStack *stack, const QString &text, const cRoute &before, const cRoute &after,
        const cEditPlace &shownBefore, const cEditPlace &shownAfter, const QString &field, qint64 time, int typingRun);

    int id() const override;
    bool mergeWith(const QUndoCommand *other) override;

protected:
    bool restore(bool redo, cEditPlace &shown) override;

private:
    QUuid m_route;
    int m_occurrence = 0;
    cRoute m_before;
    cRoute m_after;
    cEditPlace m_shownBefore;
    cEditPlace m_shownAfter;
    QString m_field;
    // When the last edit merged into this command was made.
    qint64 m_time = 0;
    int m_typingRun = 0;
};

// Routes replaced in the route list, found by their position: routes added,
// deleted or imported. The project's identifier and version go with them,
// as an import may renew them.
class cRouteListCommand : public cProjectCommand
{
public:
    cRouteListCommand(cUndoStack *stack, const QString &text, const cProject &before, const cProject &after,
        int position, int removed, int inserted);

protected:
    bool restore(bool redo, cEditPlace &shown) override;
    bool changesRouteList() const override { return true; }

private:
    int m_position = 0;
    QList<cRoute> m_removed;
    QList<cRoute> m_inserted;
    QUuid m_idBefore;
    QUuid m_idAfter;
    int m_versionBefore = 0;
    int m_versionAfter = 0;
};

// An edit of the project's document in the history: redo() makes it, the
// first time as the user's own edit, later as a redo that shows its place;
// undo() takes it back and shows where.
class cEditCommand : public QUndoCommand
{
public:
    // Commands of this id may merge; the others never do.
    static const int kTypingId = 2;

    cEditCommand(
        cUndoStack *stack, std::unique_ptr<cDocumentEdit> edit, const cEditNote &note, qint64 time, int typingRun);

    void undo() override;
    void redo() override;
    int id() const override;
    bool mergeWith(const QUndoCommand *other) override;

private:
    void run(bool redo);

    cUndoStack *m_stack = nullptr;
    std::unique_ptr<cDocumentEdit> m_edit;
    cEditNote m_note;
    // When the last edit merged into this command was made.
    qint64 m_time = 0;
    int m_typingRun = 0;
    bool m_made = false;
};
