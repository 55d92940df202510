#include "luafield.h"

#include "recordfields.h"

#include <QLoggingCategory>

#include <lua.hpp>

#include <cmath>
#include <limits>

cLuaField::cLuaField(lua_State *L, const char *key)
    : m_L(L)
{
    // With the key pushed, the table is at -2. lua_gettable replaces the key with its value, or
    // nil when missing, so one slot is added either way.
    lua_pushstring(L, key);
    lua_gettable(L, -2);
}

cLuaField::~cLuaField()
{
    lua_settop(m_L, -2);
}

bool cLuaField::isString() const
{
    return lua_isstring(m_L, -1);
}

bool cLuaField::isNumber() const
{
    return lua_isnumber(m_L, -1);
}

bool cLuaField::isBoolean() const
{
    // Tests the type itself, as lua_toboolean accepts any value and turns nil into false.
    return lua_type(m_L, -1) == LUA_TBOOLEAN;
}

bool cLuaField::isTable() const
{
    return lua_type(m_L, -1) == LUA_TTABLE;
}

QString cLuaField::toString() const
{
    return stringAt(m_L, -1);
}

double cLuaField::toNumber() const
{
    return lua_tonumber(m_L, -1);
}

bool cLuaField::toBoolean() const
{
    return lua_toboolean(m_L, -1);
}

QString stringAt(lua_State *L, int index)
{
    std::size_t length = 0;
    const char *text = lua_tolstring(L, index, &length);
    // The readers give Lua the file's text in UTF-8 (textencoding::utf8FileText).
    return QString::fromUtf8(text, int(length));
}

int truncatedToInt(double value)
{
    // NaN would fail both range tests, and casting it to int is undefined. Otherwise 2.9 gives 2,
    // and 3e9 gives 2147483647.
    if (std::isnan(value))
        return 0;
    if (value <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(value);
}

void logDebug(const char *message)
{
    // Opening a large project logs tens of thousands of these (one for each
    // optional key a stop leaves out); composing each through a debug stream
    // would cost more than reading the stop. So the fixed text goes to the
    // message handler directly, filtered as qDebug() filters it.
    if (!QLoggingCategory::defaultCategory()->isDebugEnabled())
        return;
    if (cHeldMessages *held = cHeldMessages::current())
        held->hold(message);
    else
        qt_message_output(QtDebugMsg, QMessageLogContext(), QString::fromLatin1(message));
}

namespace {

void logMissing(const char *missing)
{
    if (missing)
        logDebug(missing);
}

} // namespace

bool takeString(lua_State *L, const char *key, QString &field, const char *missing)
{
    const cLuaField value(L, key);
    if (!value.isString()) {
        logMissing(missing);
        return false;
    }
    field = value.toString();
    return true;
}

bool takeBoolean(lua_State *L, const char *key, bool &field, const char *missing)
{
    const cLuaField value(L, key);
    if (!value.isBoolean()) {
        logMissing(missing);
        return false;
    }
    field = value.toBoolean();
    return true;
}

bool takeNumber(lua_State *L, const char *key, double &field, const char *missing)
{
    const cLuaField value(L, key);
    if (!value.isNumber()) {
        logMissing(missing);
        return false;
    }
    field = value.toNumber();
    return true;
}

bool takeInt(lua_State *L, const char *key, int &field, const char *missing)
{
    double number = 0;
    if (!takeNumber(L, key, number, missing))
        return false;
    field = truncatedToInt(number);
    return true;
}

bool walkTable(lua_State *L, const std::function<bool()> &visit)
{
    // Absolute, as the top moves during the walk: with top 5, the key is at 6 and its value at 7.
    const int top = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, top)) {
        const bool more = visit();
        // Drops the value and whatever the visit left, keeping the key for lua_next.
        lua_settop(L, top + 1);
        // lua_next pops the last key itself; a stopped walk still has one to drop.
        if (!more) {
            lua_settop(L, top);
            return false;
        }
    }
    return true;
}
