#include "cluastate.h"

#include "debuglog.h"

#include <QDebug>

#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

// The hook runs once per this many instructions; finer steps only cost time.
constexpr int kHookStep = 1000;
// The compiler gets the text in pieces of this size, and the deadline is
// checked between two pieces; no piece compiles for long, even where
// compiling is slower than linear (long elseif chains).
constexpr std::size_t kPieceBytes = 4096;
// How often the watchdog looks at the deadline and the cancel flag.
constexpr qint64 kWatchMs = 50;

// The set bounds are meant for texts of up to 10 MiB; each byte beyond
// raises them by these. A project this program saves executes about 0.07
// instructions and holds about 3.5 bytes per byte of its text, and the bare
// interpreter runs it at some 15 ms per MiB here.
constexpr qint64 kScaleFrom = qint64(10) * 1024 * 1024;
constexpr double kInstructionsPerByte = 20;
constexpr double kMemoryPerByte = 8;
constexpr double kMsPerByte = 1000.0 / (1024 * 1024);

cLuaState::Limits g_limits = cLuaState::defaultLimits();

struct cPieces
{
    cLuaState *lua;
    const char *next;
    std::size_t left;
};

} // namespace

// Stops a running chunk from outside once its deadline has passed or it was
// cancelled. One instruction can cost time in proportion to its data (two
// long strings compared), so the count hook alone could come long after the
// deadline; the watchdog makes the hook run at the very next instruction.
// lua_sethook is the interpreter's one call that is meant to be made while
// the interpreter runs elsewhere (from a signal handler or another thread);
// it is made again on every round, as the running interpreter may overwrite
// the count it decrements.
class cLuaState::cWatchdog
{
public:
    explicit cWatchdog(cLuaState &lua)
        : m_lua(lua)
        , m_thread([this]() { watch(); })
    {
    }

    ~cWatchdog()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    cWatchdog(const cWatchdog &) = delete;
    cWatchdog &operator=(const cWatchdog &) = delete;

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_done) {
            const bool cancelled = m_lua.m_cancel && m_lua.m_cancel->load(std::memory_order_relaxed);
            qint64 wait = kWatchMs;
            if (cancelled || m_lua.m_deadline.hasExpired()) {
                lua_sethook(m_lua.m_L, &cLuaState::countHook, LUA_MASKCOUNT, 1);
            } else {
                const qint64 left = m_lua.m_deadline.remainingTime();
                if (left >= 0)
                    wait = std::min(wait, left + 1);
            }
            m_wake.wait_for(lock, std::chrono::milliseconds(wait));
        }
    }

    cLuaState &m_lua;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    // Last, so that everything it uses exists when it starts.
    std::thread m_thread;
};

cLuaState::Limits cLuaState::defaultLimits()
{
    // Opening a project of 20,000 stops (a 7 MB file) executes about half a
    // million instructions, holds about 23 MB and takes about 0.1 s.
    return { 200'000'000ULL, std::size_t(512) * 1024 * 1024, 10'000, qint64(512) * 1024 * 1024 };
}

void cLuaState::setLimits(const Limits &limits)
{
    g_limits = limits;
}

cLuaState::Limits cLuaState::limits()
{
    return g_limits;
}

cLuaState::Limits cLuaState::limitsFor(qint64 bytes)
{
    Limits scaled = g_limits;
    const double beyond = double(std::max<qint64>(bytes - kScaleFrom, 0));
    scaled.instructions += static_cast<unsigned long long>(beyond * kInstructionsPerByte);
    scaled.memory += static_cast<std::size_t>(beyond * kMemoryPerByte);
    scaled.deadlineMs += static_cast<qint64>(beyond * kMsPerByte);
    return scaled;
}

cLuaState::cLuaState(const std::atomic<bool> *cancel)
    : m_limits(g_limits)
    , m_cancel(cancel)
{
    m_L = lua_newstate(&cLuaState::allocate, this);
    if (m_L)
        lua_atpanic(m_L, &cLuaState::panic);
}

cLuaState::~cLuaState()
{
    if (m_L)
        lua_close(m_L);
}

bool cLuaState::begin(qint64 bytes)
{
    m_limits = limitsFor(bytes);
    m_stop = Stop::None;
    m_executed = 0;
    if (bytes > m_limits.textBytes) {
        m_stop = Stop::TooLong;
        logStop();
        return false;
    }
    m_deadline = QDeadlineTimer(m_limits.deadlineMs);
    return true;
}

bool cLuaState::run(QByteArray text, const char *chunkName)
{
    if (!m_L)
        return false;
    // Lua 5.1 takes any text that starts with this byte for a precompiled
    // chunk, and its loader trusts such chunks blindly.
    if (text.startsWith(LUA_SIGNATURE[0])) {
        m_stop = Stop::Refused;
        stcrDebug() << "Refusing a precompiled Lua chunk";
        return false;
    }
    if (!begin(text.size()))
        return false;

    m_bounded = true;
    // The collector has nothing to free while a data file is compiled and
    // while its table constructors run, so it runs once in between (and the
    // reader of a large file calls it once more). Garbage that a hostile
    // chunk makes counts against the memory bound.
    lua_gc(m_L, LUA_GCSTOP, 0);
    bool ok = load(text, chunkName);
    text = QByteArray();
    if (ok) {
        // Frees what the compiler left; collecting allocates, so unbounded.
        m_bounded = false;
        lua_gc(m_L, LUA_GCCOLLECT, 0);
        lua_gc(m_L, LUA_GCSTOP, 0);
        m_bounded = true;
        lua_sethook(m_L, &cLuaState::countHook, LUA_MASKCOUNT, kHookStep);
        {
            const cWatchdog watchdog(*this);
            ok = lua_pcall(m_L, 0, LUA_MULTRET, 0) == 0;
        }
        lua_sethook(m_L, nullptr, 0, 0);
    }
    m_bounded = false;
    if (!ok && m_stop == Stop::None && lua_isstring(m_L, -1))
        m_error = QString::fromUtf8(lua_tostring(m_L, -1));
    lua_settop(m_L, 0);
    lua_gc(m_L, LUA_GCRESTART, 0);

    if (ok)
        return true;
    if (m_stop == Stop::None)
        m_stop = Stop::Failed;
    else
        logStop();
    return false;
}

bool cLuaState::compiles(const QByteArray &text, const char *chunkName, QString *error)
{
    if (!m_L)
        return false;
    m_error.clear();
    bool ok = begin(text.size());
    if (ok) {
        m_bounded = true;
        lua_gc(m_L, LUA_GCSTOP, 0);
        ok = load(text, chunkName);
        m_bounded = false;
        if (!ok && m_stop == Stop::None) {
            m_stop = Stop::Failed;
            m_error = QString::fromUtf8(lua_tostring(m_L, -1));
        }
        lua_settop(m_L, 0);
        lua_gc(m_L, LUA_GCRESTART, 0);
    }
    if (!ok && error)
        *error = failureText();
    return ok;
}

bool cLuaState::load(const QByteArray &text, const char *chunkName)
{
    cPieces pieces { this, text.constData(), std::size_t(text.size()) };
    const bool loaded = lua_load(m_L, &cLuaState::readPiece, &pieces, chunkName) == 0;
    // A text cut short at its deadline may still compile: what counts is
    // whether the whole of it was read.
    return loaded && m_stop == Stop::None;
}

const char *cLuaState::readPiece(lua_State *L, void *data, std::size_t *size)
{
    Q_UNUSED(L)
    auto *pieces = static_cast<cPieces *>(data);
    if (pieces->left == 0 || pieces->lua->mustStop()) {
        *size = 0;
        return nullptr;
    }
    const char *piece = pieces->next;
    *size = std::min(pieces->left, kPieceBytes);
    pieces->next += *size;
    pieces->left -= *size;
    return piece;
}

bool cLuaState::mustStop()
{
    if (m_cancel && m_cancel->load(std::memory_order_relaxed))
        m_stop = Stop::Cancelled;
    else if (m_deadline.hasExpired())
        m_stop = Stop::Deadline;
    return m_stop == Stop::Cancelled || m_stop == Stop::Deadline;
}

QString cLuaState::stopText(bool translated) const
{
    const auto text
        = [translated](const char *source) { return translated ? tr(source) : QString::fromLatin1(source); };
    switch (m_stop) {
    case Stop::TooLong:
        return text(QT_TR_NOOP("more than %1 bytes of text")).arg(m_limits.textBytes);
    case Stop::Instructions:
        return text(QT_TR_NOOP("more than %1 instructions")).arg(m_limits.instructions);
    case Stop::Memory:
        return text(QT_TR_NOOP("more than %1 bytes of memory")).arg(qulonglong(m_limits.memory));
    case Stop::Deadline:
        return text(QT_TR_NOOP("took longer than %1 s")).arg(m_limits.deadlineMs / 1000.0);
    case Stop::Cancelled:
        return text(QT_TR_NOOP("cancelled"));
    case Stop::None:
    case Stop::Refused:
    case Stop::Failed:
        break;
    }
    return QString();
}

QString cLuaState::failureText(bool translated) const
{
    return m_stop == Stop::Failed ? m_error : stopText(translated);
}

void cLuaState::logStop() const
{
    stcrDebug().noquote() << "Lua script stopped:" << stopText(false);
}

int cLuaState::pushGlobal(const char *name)
{
    lua_getfield(m_L, LUA_GLOBALSINDEX, name);
    return lua_type(m_L, -1);
}

void cLuaState::pop()
{
    lua_settop(m_L, -2);
}

void *cLuaState::allocate(void *ud, void *ptr, std::size_t osize, std::size_t nsize)
{
    auto *self = static_cast<cLuaState *>(ud);
    if (nsize == 0) {
        std::free(ptr);
        self->m_used -= osize;
        return nullptr;
    }
    if (nsize > osize && self->m_bounded && self->m_used - osize + nsize > self->m_limits.memory) {
        if (self->m_stop == Stop::None)
            self->m_stop = Stop::Memory;
        return nullptr;
    }
    void *block = std::realloc(ptr, nsize);
    if (!block)
        // Lua relies on shrinking never failing; the old block still serves.
        return nsize <= osize ? ptr : nullptr;
    self->m_used = self->m_used - osize + nsize;
    if (self->m_used > self->m_peak)
        self->m_peak = self->m_used;
    return block;
}

void cLuaState::countHook(lua_State *L, lua_Debug *ar)
{
    Q_UNUSED(ar)
    void *ud = nullptr;
    lua_getallocf(L, &ud);
    auto *self = static_cast<cLuaState *>(ud);
    self->m_executed += kHookStep;
    if (self->m_executed > self->m_limits.instructions) {
        self->m_stop = Stop::Instructions;
        luaL_error(L, "instruction limit reached");
    }
    if (self->mustStop())
        luaL_error(L, "stopped");
}

int cLuaState::panic(lua_State *L)
{
    // Only reached by a fault in the reader, which must use no Lua call that
    // can fail outside the protected run.
    qCritical() << "Lua panic:" << lua_tostring(L, -1);
    return 0;
}
