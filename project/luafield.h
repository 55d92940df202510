#pragma once

#include <QString>

#include <functional>

struct lua_State;

// The value under one key of the Lua table on top of the stack. While the
// object lives, the value is on top (so that its own fields can be read);
// its destructor pops it, leaving the stack as it was.
//
// A key read as a string also accepts a number (taken as its text), and one
// read as a number also accepts a string that Lua converts to a number.
class cLuaField
{
public:
    cLuaField(lua_State *L, const char *key);
    ~cLuaField();
    cLuaField(const cLuaField &) = delete;
    cLuaField &operator=(const cLuaField &) = delete;

    bool isString() const;
    bool isNumber() const;
    bool isBoolean() const;
    bool isTable() const;

    // Decoded from UTF-8, in which the readers hand the text to Lua.
    QString toString() const;
    double toNumber() const;
    bool toBoolean() const;

private:
    lua_State *m_L;
};

// The string at `index`, decoded from UTF-8.
QString stringAt(lua_State *L, int index);

// Truncates toward zero, saturating at the ends of int's range; NaN gives 0.
int truncatedToInt(double value);

// Writes a fixed debug message to the log.
void logDebug(const char *message);

// Helpers for the common case "take the field if it has the type, otherwise
// log `missing` and keep the default". A null `missing` logs nothing.
// Each returns whether the field was taken.
bool takeString(lua_State *L, const char *key, QString &field, const char *missing);
bool takeBoolean(lua_State *L, const char *key, bool &field, const char *missing);
bool takeNumber(lua_State *L, const char *key, double &field, const char *missing);
bool takeInt(lua_State *L, const char *key, int &field, const char *missing);

// Walks the table on top of the stack with lua_next, calling `visit` with the
// entry's value on top; `visit` returns false to stop the walk. The stack is
// left as it was. Returns false when the walk was stopped.
bool walkTable(lua_State *L, const std::function<bool()> &visit);
