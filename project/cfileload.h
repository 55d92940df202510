#pragma once

#include "records.h"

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
        // The Lua text was refused, did not load or run, or reached a bound.
        NotRun,
        // The Lua text ran but left no `project` (or `route`) table.
        NoTable,
        // The table or the event lists were read; complete() tells whether all of it.
        Read,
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
    // The Lua text ran past its deadline (NotRun): the deadline it had, in ms.
    qint64 missedDeadlineMs() const { return m_missedDeadlineMs; }
    // Why the file could not be read (Outcome::Unreadable), or Lua's message
    // when it did not run (Outcome::NotRun).
    QString readError() const { return m_readError; }
    QString luaError() const { return m_luaError; }

    // Kind::Project: what was read, over a fresh project (Read only).
    cProject &project() { return m_project; }
    // Kind::RouteLua, Kind::RouteEvt: the route (Read only).
    cRoute &route() { return m_route; }
    // Kind::RouteEvt: the number of event lists found; the route's name was found.
    int branchCount() const { return m_branchCount; }
    bool routeNamed() const { return m_routeNamed; }

private:
    bool readBytes(QByteArray &bytes, bool textMode);
    void runLua(QByteArray text);
    void readEventLists(const QByteArray &bytes);

    const Kind m_kind;
    const QString m_path;
    std::atomic<bool> m_cancel { false };
    Outcome m_outcome = Outcome::Unreadable;
    bool m_complete = false;
    qint64 m_missedDeadlineMs = 0;
    QString m_readError;
    QString m_luaError;
    cProject m_project;
    cRoute m_route;
    int m_branchCount = 0;
    bool m_routeNamed = false;
};
