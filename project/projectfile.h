#pragma once

#include "recordbudget.h"
#include "records.h"
#include "stopcheck.h"
#include "textencoding.h"

#include <atomic>
#include <functional>

struct lua_State;

// The project file: Lua text that assigns the project table to the global
// `project`, its routes in the project form of the route script.
//
// Lua compiles a text into one function, which holds at most 2^18 constants
// (some 40,000 stops). With `routeFunctions`, each route's table is built by
// a function of its own, "(function() return {...} end)()", so that each
// route brings its own constants: the same table, from a text that a
// project of any number of routes can be written in. Only a project past
// the limit is written so. `stopCheck` leaves the text incomplete, as
// routeToLua() says.
QString projectToLua(const cProject &project, bool routeFunctions = false, const cStopCheck &stopCheck = {});

// Why Lua would not load a project file's text again.
struct cReloadFailure
{
    // In the user's language, for a message.
    QString reason;
    // As the log words it.
    QString logged;
};

// Whether Lua loads `text`, the bytes of a project file, as opening the
// file would; why not in `failure`. Once `cancel` is set, the check ends and
// fails.
bool loadsAgain(const QByteArray &text, cReloadFailure *failure = nullptr, const std::atomic<bool> *cancel = nullptr);

// Given the bytes of a text while another thread reads them again, so that
// the file can be written in the meantime; called once for each text built.
using cWhileChecked = std::function<void(const QByteArray &bytes)>;

// The bytes a save writes: the one-table text, or where its constants would
// not fit one Lua function (canonical::fitsOneTable()) or Lua would not load
// it, the text with a function per route. Whether the text loads again is
// asked of the program's own reader, and of Lua where that does not read it.
// A text that Lua could not load
// would be written without complaint and then never open again, so when it
// loads in neither form the bytes are empty, with why in `failure`. Once
// `cancel` is set, the bytes are empty too. With `meanwhile`, each text is
// read again on a thread of its own while `meanwhile` has it.
QByteArray projectFileBytes(const cProject &project, const textencoding::FileEncoding &encoding = {},
    cReloadFailure *failure = nullptr, const std::atomic<bool> *cancel = nullptr,
    const cWhileChecked &meanwhile = {});

// Whether every text of the project can be written in `encoding`; when one
// cannot, `problem` names its route, stop and field and the character, in
// the user's language.
bool projectEncodable(const cProject &project, const textencoding::FileEncoding &encoding, QString &problem);

// Whether a project file can hold `route` and still load: the route in a
// function of its own, as any project past the one-table limit writes it.
// An import asks this before it adds the route, as a save would refuse the
// project later. Fails once `cancel` is set or `stopCheck` says to end.
bool routeLoadsAgain(const cRoute &route, cReloadFailure *failure = nullptr, const std::atomic<bool> *cancel = nullptr,
    const cStopCheck &stopCheck = {});
// The same for several routes at once, each in a function of its own: true
// when every one of them loads (one reading of them all).
bool routesLoadAgain(const QList<cRoute> &routes, cReloadFailure *failure = nullptr,
    const std::atomic<bool> *cancel = nullptr, const cStopCheck &stopCheck = {});

// Reads the project table on top of the stack into a project that has just
// been reset; false at a null identifier, a bad version, no routes table or
// the first route that fails, keeping what was read up to there, with why
// in `reason` (in the user's language) when given; and once `budget`, when
// given, is spent.
bool projectFromLua(cProject &project, lua_State *L, QString *reason = nullptr, cRecordBudget *budget = nullptr);
