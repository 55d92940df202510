#pragma once

#include "ceditplace.h"
#include "cprojectdocument.h"
#include "records.h"

#include <QUndoCommand>

#include <memory>

class cUndoStack;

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
