#include "cluastate.h"

#include <QDebug>

#include <lua.hpp>

#include <cstdlib>

namespace {

// The hook runs once per this many instructions; finer steps only cost time.
constexpr int kHookStep = 1000;

cLuaState::Limits g_limits = cLuaState::defaultLimits();

} // namespace

cLuaState::Limits cLuaState::defaultLimits()
{
    // Opening a project of 20,000 stops (a 7 MB file) executes about half a
    // million instructions and holds about 23 MB.
    return { 200'000'000ULL, std::size_t(512) * 1024 * 1024 };
}

void cLuaState::setLimits(const Limits &limits)
{
    g_limits = limits;
}

cLuaState::Limits cLuaState::limits()
{
    return g_limits;
}

cLuaState::cLuaState()
    : m_limits(g_limits)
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

bool cLuaState::run(QByteArray text, const char *chunkName)
{
    if (!m_L)
        return false;
    // Lua 5.1 takes any text that starts with this byte for a precompiled
    // chunk, and its loader trusts such chunks blindly.
    if (text.startsWith(LUA_SIGNATURE[0])) {
        qDebug() << "Refusing a precompiled Lua chunk";
        return false;
    }
    if (std::size_t(text.size()) > m_limits.memory) {
        qDebug() << "Lua script stopped: more than" << qulonglong(m_limits.memory) << "bytes of text";
        return false;
    }

    m_bounded = true;
    m_executed = 0;
    // The collector has nothing to free while a data file is compiled and
    // while its table constructors run, so it runs once in between (and the
    // reader of a large file calls it once more). Garbage that a hostile
    // chunk makes counts against the memory bound.
    lua_gc(m_L, LUA_GCSTOP, 0);
    bool ok = luaL_loadbuffer(m_L, text.constData(), std::size_t(text.size()), chunkName) == 0;
    text = QByteArray();
    if (ok) {
        // Frees what the compiler left; collecting allocates, so unbounded.
        m_bounded = false;
        lua_gc(m_L, LUA_GCCOLLECT, 0);
        lua_gc(m_L, LUA_GCSTOP, 0);
        m_bounded = true;
        lua_sethook(m_L, &cLuaState::countHook, LUA_MASKCOUNT, kHookStep);
        ok = lua_pcall(m_L, 0, LUA_MULTRET, 0) == 0;
        lua_sethook(m_L, nullptr, 0, 0);
    }
    m_bounded = false;
    lua_settop(m_L, 0);
    lua_gc(m_L, LUA_GCRESTART, 0);

    if (m_instructionsExceeded)
        qDebug() << "Lua script stopped: more than" << m_limits.instructions << "instructions";
    else if (m_memoryExceeded)
        qDebug() << "Lua script stopped: more than" << qulonglong(m_limits.memory) << "bytes of memory";
    return ok;
}

bool cLuaState::compiles(const QByteArray &text, const char *chunkName, QString *error)
{
    if (!m_L)
        return false;
    m_bounded = true;
    lua_gc(m_L, LUA_GCSTOP, 0);
    const bool ok = luaL_loadbuffer(m_L, text.constData(), std::size_t(text.size()), chunkName) == 0;
    m_bounded = false;
    if (!ok && error)
        *error = QString::fromLocal8Bit(lua_tostring(m_L, -1));
    lua_settop(m_L, 0);
    lua_gc(m_L, LUA_GCRESTART, 0);
    return ok;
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
        self->m_memoryExceeded = true;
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
        self->m_instructionsExceeded = true;
        luaL_error(L, "instruction limit reached");
    }
}

int cLuaState::panic(lua_State *L)
{
    // Only reached by a fault in the reader, which must use no Lua call that
    // can fail outside the protected run.
    qCritical() << "Lua panic:" << lua_tostring(L, -1);
    return 0;
}
