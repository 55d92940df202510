#pragma once

#include "recordbudget.h"
#include "records.h"
#include "stopcheck.h"

#include <functional>

struct lua_State;

// A route as a Lua table constructor. The project form keeps everything the
// editor needs; the device form is what the device runs: coordinates in
// thousandths of an arc-second, sounds by their paths on the memory card, no
// stop identifiers.

// The route table, from "{" to "}" and a line feed; the caller adds what follows.
QString routeToLua(const cRoute &route, bool deviceForm);
// The same, added at the end of `text`, so that a project's text is built
// without copying a large route's. Once `stopCheck` says to end, the text is
// left incomplete: a caller that gives one asks it again before using the text.
void appendRouteToLua(QString &text, const cRoute &route, bool deviceForm, const cStopCheck &stopCheck = {});
QString stopToLua(const cStop &stop, bool deviceForm);
QString baseSetToLua(const cBaseSet &set, bool deviceForm);
QString otherSoundsToLua(const QStringList &sounds, bool deviceForm);

// Calls `visit` with each text that the route's table holds in the given
// form, the field it comes from in the script's own names
// ("stops.direct[2].name") and the stop it belongs to (null for the route's
// own fields). `visit` returns false to stop, and so does this.
using cTextVisitor = std::function<bool(const QString &field, const QString &text, const cStop *stop)>;
bool visitRouteTexts(const cRoute &route, bool deviceForm, const cTextVisitor &visit);

// Where the export puts a sound file on the device's memory card: the file's
// name with its extension replaced by ".wav", under /sdmmc/stopcast/.
QString devicePath(const QString &path);

// The body of a Lua string literal between single quotes.
QString luaStringBody(const QString &value);
// A number as Lua text. Infinities and NaN, which Lua has no literal for,
// are written as the divisions that give them, so that the file still runs.
QString luaNumber(double value);

// The readers work on the table on top of the stack and leave the stack as
// they found it. Every missing or mistyped key is logged and skipped; only a
// null identifier in the project form fails, keeping what was read before.
// With a `budget`, what they read counts against it, and they fail once it
// is spent (budget->stop() then says why).
bool routeFromLua(cRoute &route, lua_State *L, bool deviceForm, cRecordBudget *budget = nullptr);
bool branchFromLua(cBranch &branch, lua_State *L, bool deviceForm, cRecordBudget *budget = nullptr);
bool stopFromLua(cStop &stop, lua_State *L, bool deviceForm, cRecordBudget *budget = nullptr);
bool baseSetFromLua(cBaseSet &set, lua_State *L);
