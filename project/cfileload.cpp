#include "cfileload.h"

#include "canonicalreader.h"
#include "evtimport.h"
#include "newid.h"
#include "routescript.h"
#include "safefile.h"
#include "textencoding.h"

#include "debuglog.h"

#include <QDebug>
#include <QFile>

#ifdef Q_OS_UNIX
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <lua.hpp>

namespace {

// An event list's text goes to the log for diagnosis; of a longer one only
// its beginning, as a line of hundreds of megabytes would flood the log and
// keep the logger busy long after the reading.
constexpr int kLoggedCharacters = 64 * 1024;

// Below this, the text of a file in the program's own form stays whole
// until it has been read.
constexpr int kReleasedFrom = 16 * 1024 * 1024;

// Gives the memory of the part of `text` already read back to the system,
// so that a large project's text and its records do not add up. The text
// is the reader's own copy, read no more where released (the pages there
// read as zeros afterwards), and freed as a whole when the reading ends.
// `released` is set once a part is given back.
canonical::cReleaseText releaser(const QByteArray &text, bool &released)
{
#ifdef Q_OS_UNIX
    if (text.size() < kReleasedFrom)
        return {};
    const auto page = quintptr(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<quintptr>(text.constData());
    // Whole pages inside the text only: the allocator's own data lies before it.
    quintptr from = (start + page - 1) / page * page;
    return [from, start, page, &released](qint64 bytes) mutable {
        const quintptr end = (start + quintptr(bytes)) / page * page;
        if (end <= from)
            return;
        madvise(reinterpret_cast<void *>(from), end - from, MADV_DONTNEED);
        from = end;
        released = true;
    };
#else
    Q_UNUSED(text)
    Q_UNUSED(released)
    return {};
#endif
}

void logEventListText(const QString &text, qint64 fileBytes)
{
    if (text.size() <= kLoggedCharacters) {
        stcrDebug() << text;
        return;
    }
    stcrDebug() << text.left(kLoggedCharacters);
    stcrDebug().noquote() << "Only the first" << kLoggedCharacters << "characters of the text are logged; the file has"
                       << fileBytes << "bytes";
}

} // namespace

cFileLoad::cFileLoad(Kind kind, const QString &path)
    : m_kind(kind)
    , m_path(path)
{
}

void cFileLoad::cancel()
{
    m_cancel.store(true);
}

void cFileLoad::run()
{
    read();
    if (m_cancel.load())
        m_outcome = Outcome::Cancelled;
}

bool cFileLoad::mustStop()
{
    if (m_cancel.load())
        return true;
    if (!m_deadline.hasExpired())
        return false;
    m_stop = cLuaState::Stop::Deadline;
    return true;
}

void cFileLoad::read()
{
    const bool lua = m_kind != Kind::RouteEvt;
    QByteArray bytes;
    if (!readBytes(bytes, lua)) {
        if (m_outcome == Outcome::TooLarge)
            stcrDebug() << "File longer than" << largestFile() << "bytes, not read:" << m_path;
        return;
    }
    if (lua) {
        QByteArray text = textencoding::utf8FileText(bytes, m_path, &m_encoding);
        // Only one copy of the text, which the interpreter drops once it is compiled.
        bytes = QByteArray();
        if (!readOwnForm(text)) {
            // The own reader gave back a part of its text before it found
            // the file not in its form: the interpreter reads it anew.
            if (m_textReleased) {
                text = QByteArray();
                if (!readBytes(bytes, true))
                    return;
                text = textencoding::utf8FileText(bytes, m_path, &m_encoding);
                bytes = QByteArray();
            }
            runLua(std::move(text));
        }
    } else {
        m_limits = cLuaState::limitsFor(bytes.size());
        m_deadline = QDeadlineTimer(m_limits.deadlineMs);
        readEventLists(bytes);
    }
    if (m_kind == Kind::Project || !complete())
        return;
    // A route that no project file could hold would be refused by every
    // save; it is refused now, before the user works on it.
    if (!routeLoadsAgain(m_route, &m_reloadFailure, &m_cancel, [this]() { return mustStop(); }))
        m_outcome = m_stop == cLuaState::Stop::Deadline ? Outcome::NotRun : Outcome::Unsavable;
}

// A file longer than any text may be is refused before it is read whole, so
// that it cannot take the editor's memory.
bool cFileLoad::readBytes(QByteArray &bytes, bool textMode)
{
    QFile file(m_path);
    if (!storage::openRegular(
            file, &m_readError, textMode ? QIODevice::ReadOnly | QIODevice::Text : QIODevice::ReadOnly)) {
        return false;
    }
    const qint64 most = largestFile();
    bytes.clear();
    if (!file.isSequential()) {
        if (file.size() > most) {
            m_outcome = Outcome::TooLarge;
            return false;
        }
        bytes.reserve(int(file.size()));
    }
    while (bytes.size() <= most) {
        if (m_cancel.load())
            return false;
        const QByteArray chunk = file.read(qMin<qint64>(1 << 20, most + 1 - bytes.size()));
        if (chunk.isEmpty())
            break;
        bytes += chunk;
    }
    if (file.error() != QFileDevice::NoError) {
        m_readError = file.errorString();
        return false;
    }
    if (bytes.size() > most) {
        m_outcome = Outcome::TooLarge;
        return false;
    }
    return true;
}

qint64 cFileLoad::largestFile()
{
    return cLuaState::limits().textBytes;
}

void cFileLoad::noteBudgetStop(const cRecordBudget &budget)
{
    if (budget.stop() == cRecordBudget::Stop::None)
        return;
    stcrDebug() << "Reading the records stopped after" << budget.used() << "bytes:"
             << (budget.stop() == cRecordBudget::Stop::Memory ? "too large" : "past the deadline");
    m_stop = budget.stop() == cRecordBudget::Stop::Memory ? cLuaState::Stop::Memory
        : budget.stop() == cRecordBudget::Stop::Deadline  ? cLuaState::Stop::Deadline
                                                          : cLuaState::Stop::Cancelled;
}

bool cFileLoad::readOwnForm(const QByteArray &text)
{
    // The bounds and deadline that the interpreter would have.
    m_limits = cLuaState::limitsFor(text.size());
    m_deadline = QDeadlineTimer(m_limits.deadlineMs);
    const cStopCheck stopCheck = [this]() { return mustStop(); };
    // The records count against the bounds as those the interpreter's tables give.
    cRecordBudget budget(qint64(m_limits.memory), m_deadline, &m_cancel);
    const canonical::Result result = m_kind == Kind::Project
        ? canonical::readProject(text, m_project, stopCheck, releaser(text, m_textReleased), &budget)
        : canonical::readRouteScript(text, m_route, stopCheck, &budget);
    switch (result) {
    case canonical::Result::NotCanonical:
        m_deadline = QDeadlineTimer(QDeadlineTimer::Forever);
        stcrDebug().noquote() << "Read by the Lua interpreter:" << m_path;
        return false;
    case canonical::Result::Stopped:
        m_outcome = Outcome::NotRun;
        noteBudgetStop(budget);
        break;
    case canonical::Result::Read:
        m_outcome = Outcome::Read;
        m_complete = true;
        break;
    }
    stcrDebug().noquote() << "Read in the program's own form:" << m_path;
    return true;
}

void cFileLoad::runLua(QByteArray text)
{
    const bool project = m_kind == Kind::Project;
    const char *const name = project ? "project" : "route";
    cLuaState lua(&m_cancel);
    m_outcome = Outcome::NotRun;
    if (!lua.run(std::move(text), name)) {
        m_stop = lua.stop();
        m_limits = lua.activeLimits();
        m_luaError = lua.errorMessage();
        return;
    }
    const int type = lua.pushGlobal(name);
    if (type != LUA_TTABLE) {
        stcrDebug() << (project ? "No project table in Lua-state..." : "No route table in Lua-state...")
                 << lua_typename(lua.state(), type);
        m_outcome = Outcome::NoTable;
    } else {
        // The records count against the bounds of the run: a few hundred
        // bytes of Lua can refer to one long string from every stop.
        m_limits = lua.activeLimits();
        cRecordBudget budget(qint64(m_limits.memory), lua.deadline(), &m_cancel);
        m_outcome = Outcome::Read;
        m_complete = project ? projectFromLua(m_project, lua.state(), &m_contentError, &budget)
                             : routeFromLua(m_route, lua.state(), true, &budget);
        if (budget.stop() != cRecordBudget::Stop::None) {
            noteBudgetStop(budget);
            m_outcome = Outcome::NotRun;
            m_complete = false;
            m_project = cProject();
            m_route = cRoute();
        }
    }
    lua.pop();
}

void cFileLoad::readEventLists(const QByteArray &bytes)
{
    // Each long step asks whether to end, so that a cancel ends the reading
    // of the largest file at once; past the deadline it fails.
    const cStopCheck stopCheck = [this]() { return mustStop(); };
    const auto stopped = [&]() {
        if (!stopCheck())
            return false;
        m_outcome = Outcome::NotRun;
        return true;
    };

    // The text ends at the first zero byte.
    const int length = int(qstrnlen(bytes.constData(), uint(bytes.size())));
    QString text = textencoding::fileText(QByteArray::fromRawData(bytes.constData(), length), m_path, &m_encoding);
    logEventListText(text, bytes.size());

    const QStringList branches = eventListsOf(text, stopCheck);
    text = QString();
    if (stopped())
        return;
    m_outcome = Outcome::Read;
    m_branchCount = branches.size();
    if (m_branchCount != 1 && m_branchCount != 2)
        return;

    m_route.id = newId();
    m_routeNamed = routeNameOf(branches.at(0), m_route.name);
    if (m_routeNamed) {
        m_route.short_name = m_route.name;
        m_route.type = QStringLiteral("bidir");
        m_route.play_sound = true;
        m_route.display_text = true;
    }
    cBranch *targets[] = { &m_route.direct, &m_route.reverse };
    for (int i = 0; i < branches.size(); ++i) {
        const QStringList events = eventsOf(branches.at(i), stopCheck);
        for (const QString &event : events) {
            if (stopped())
                return;
            cStop stop;
            if (stopFromEvent(event, stop))
                targets[i]->stops.append(stop);
        }
        if (stopped())
            return;
    }
    m_complete = true;
}
