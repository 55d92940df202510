#pragma once

#include "cluastate.h"
#include "projectfile.h"
#include "recordbudget.h"
#include "records.h"
#include "textencoding.h"

#include <QDeadlineTimer>
#include <QString>

#include <atomic>

// Reads one file that comes from outside (a project file, a route script or
// an event list) into records of its own, apart from the project, so that
// the reading can run on a worker thread and be cancelled from another.
// The project manager then takes the records over on the GUI thread
// (cProjectManager::finishLoad), with the announcements that belong to them.
class cFileLoad
{
public:
    enum class Kind { Project, RouteLua, RouteEvt };

    // How far the reading got.
    enum class Outcome {
        // The file could not be opened or read.
        Unreadable,
        // Longer than a file may be (largestFile()); not read.
        TooLarge,
        // The Lua text was refused, did not load or run, or reached a bound;
        // or the event lists were still being read at the deadline.
        NotRun,
        // The Lua text ran but left no `project` (or `route`) table.
        NoTable,
        // The table or the event lists were read; complete() tells whether all of it.
        Read,
        // A route was read whole, but a project file holding it would not
        // load again (routeLoadsAgain()): it could never be saved.
        Unsavable,
        // cancel() stopped the reading.
        Cancelled,
    };

    cFileLoad(Kind kind, const QString &path);
    cFileLoad(const cFileLoad &) = delete;

    // The longest file read at all, in bytes: the longest text the Lua
    // interpreter takes, for event lists too.
    static qint64 largestFile();
    cFileLoad &operator=(const cFileLoad &) = delete;

    // Reads the file; once, on any thread.
    void run();
    // Stops a run() in progress on another thread as soon as it can.
    void cancel();

    Kind kind() const { return m_kind; }
    const QString &path() const { return m_path; }
    Outcome outcome() const { return m_outcome; }
    // Read, and every part of it without a failure.
    bool complete() const { return m_outcome == Outcome::Read && m_complete; }
    // The bound that stopped the reading (NotRun), as cLuaState::stop()
    // tells it; Stop::Deadline also for event lists read past theirs.
    cLuaState::Stop stop() const { return m_stop; }
    // The bounds the reading had.
    const cLuaState::Limits &limits() const { return m_limits; }
    // The reading ran past its deadline (NotRun): the deadline it had, in ms.
    qint64 missedDeadlineMs() const { return m_stop == cLuaState::Stop::Deadline ? m_limits.deadlineMs : 0; }
    // Why a project file would not hold the route (Unsavable).
    const cReloadFailure &reloadFailure() const { return m_reloadFailure; }
    // Why the file could not be read (Outcome::Unreadable), or Lua's message
    // when it did not run (Outcome::NotRun).
    QString readError() const { return m_readError; }
    // Why what was read is incomplete (Read, not complete()), in the user's
    // language, where the reader tells.
    QString contentError() const { return m_contentError; }
    QString luaError() const { return m_luaError; }

    // The encoding the text was read in.
    const textencoding::FileEncoding &encoding() const { return m_encoding; }

    // Kind::Project: what was read, over a fresh project (Read only).
    cProject &project() { return m_project; }
    // Kind::RouteLua, Kind::RouteEvt: the route (Read only).
    cRoute &route() { return m_route; }
    // Kind::RouteEvt: the number of event lists found; the route's name was found.
    int branchCount() const { return m_branchCount; }
    bool routeNamed() const { return m_routeNamed; }

private:
    void read();
    bool readBytes(QByteArray &bytes, bool textMode);
    // Reads a text in the program's own form without the interpreter;
    // false when it is not in that form, having read nothing.
    bool readOwnForm(const QByteArray &text);
    // Notes why a spent budget stopped the reading of the records, if it did.
    void noteBudgetStop(const cRecordBudget &budget);
    void runLua(QByteArray text);
    void readEventLists(const QByteArray &bytes);
    // Whether the reading is to end: cancelled, or past its deadline, which
    // is then noted as the stop.
    bool mustStop();

    const Kind m_kind;
    const QString m_path;
    std::atomic<bool> m_cancel { false };
    Outcome m_outcome = Outcome::Unreadable;
    bool m_complete = false;
    cLuaState::Stop m_stop = cLuaState::Stop::None;
    cLuaState::Limits m_limits = cLuaState::limits();
    // Event lists and texts in the program's own form; the interpreter has a deadline of its own.
    QDeadlineTimer m_deadline { QDeadlineTimer::Forever };
    // The own reader gave a part of the file's text back (readOwnForm()).
    bool m_textReleased = false;
    cReloadFailure m_reloadFailure;
    QString m_readError;
    QString m_luaError;
    QString m_contentError;
    textencoding::FileEncoding m_encoding;
    cProject m_project;
    cRoute m_route;
    int m_branchCount = 0;
    bool m_routeNamed = false;
};
