#pragma once

#include "ceditplace.h"

#include <QElapsedTimer>
#include <QKeySequence>
#include <QPointer>
#include <QUndoStack>

#include <functional>
#include <memory>

class QAction;
class cDocumentEdit;
class cProjectDocument;
struct cEditNote;
class cProjectManager;

// The history of the project's edits. Every edit of the project's document
// comes here as a command, whose first redo makes it; an undo takes it back
// and a redo makes it again, each announcing the place to show. Commands
// hold routes by identifier and occurrence (or by position in the route
// list), never by pointer, so they stay valid whatever the lists do.
class cUndoStack : public QUndoStack
{
    Q_OBJECT

public:
    // Edits of one field made within this many milliseconds of each other
    // form one command.
    static const int kTypingPause = 1000;

    explicit cUndoStack(cProjectManager *pm, QObject *parent = nullptr);
    ~cUndoStack() override;

    cProjectManager *projectManager() const { return m_pm; }

public slots:
    // The next edit starts a command of its own.
    void endTyping();

public:
    // True while an undo or redo puts the records back and announces it.
    bool isRestoring() const { return m_restoring; }

    // Undo and Redo, with our texts and keys; enabled while there is
    // something to undo or redo.
    QAction *undoAction() const { return m_undoAction; }
    QAction *redoAction() const { return m_redoAction; }

    // Gives `window` the keys of Undo and Redo, for every widget in it:
    // text fields would otherwise take them for their own undo of the text
    // they hold, which the project's history knows nothing of. A change of
    // the focus ends the typing.
    void attachTo(QWidget *window);

    // The time, in milliseconds, that decides which edits coalesce.
    void setClock(std::function<qint64()> clock);

signals:
    // An undo or redo added or removed routes (which the document announced
    // as it did), before the place to show.
    void routeListRestored();
    // An undo or redo put records back: the editors are to show this place.
    void placeRestored(const cEditPlace &place);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class cEditCommand;

    // Keeps an edit of the document as a command, which makes it; false when
    // it is made but not kept.
    bool record(std::unique_ptr<cDocumentEdit> edit, const cEditNote &note);
    // Records were put back: ends the typing and tells the editors.
    void announce(const cEditPlace &place, bool routeListChanged);
    // The route at `index` in the route list; no route for -1.
    cEditPlace placeOfRoute(int index) const;
    void updateActions();
    bool isHistoryKey(const QKeySequence &keys) const;

    cProjectManager *m_pm = nullptr;
    // The document whose edits this history keeps, while it exists.
    QPointer<cProjectDocument> m_document;
    QAction *m_undoAction = nullptr;
    QAction *m_redoAction = nullptr;
    QPointer<QWidget> m_window;
    QElapsedTimer m_elapsed;
    std::function<qint64()> m_clock;
    // Counts the breaks in typing: commands of different counts never merge.
    int m_typingRun = 0;
    bool m_restoring = false;
};
