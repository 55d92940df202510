#pragma once

#include "recordbudget.h"
#include "records.h"
#include "stopcheck.h"

#include <QByteArray>

#include <functional>

// A reader of the program's own files: project files and device route
// scripts exactly as this program writes them (projectToLua(), routeToLua()
// in the device form after "route =\n"), read in one pass over their bytes
// straight into records, by the same rules as the Lua reader
// (recordfields.h). Reading a large project this way takes a fraction of
// what compiling and running its Lua text takes.
//
// Anything that is not byte for byte what the writer writes (another
// spacing, a comment, an expression, another order of keys, an escape the
// writer does not use, a text that Lua itself would not compile) is not
// read: the reader says so at once, leaving no records and no messages that
// count, and the Lua interpreter reads the file instead. A record that the
// rules refuse (a null identifier) is left to the interpreter too, which
// then tells how far the file reads.
namespace canonical {

enum class Result {
    // Read whole; the records and the debug messages are those the Lua reader gives.
    Read,
    // Not in the program's own form.
    NotCanonical,
    // `stopCheck` said to end.
    Stopped,
};

// Told now and then that the first `bytes` of the text are no longer read,
// so that a reader of a large file may give their memory back.
using cReleaseText = std::function<void(qint64 bytes)>;

// `text` is the file's text in UTF-8 (textencoding::utf8FileText);
// `project` a fresh one. The text of a route in a function of its own is
// released once the route is read.
// With a `budget`, the records count against it as the Lua reader counts
// them, and the reading stops (Stopped) once it is spent.
Result readProject(const QByteArray &text, cProject &project, const cStopCheck &stopCheck = {},
    const cReleaseText &release = {}, cRecordBudget *budget = nullptr);
// A route script in the device form; `route` a fresh one.
Result readRouteScript(
    const QByteArray &text, cRoute &route, const cStopCheck &stopCheck = {}, cRecordBudget *budget = nullptr);

// The most constants that one compiled Lua function holds (2^18 - 1).
constexpr qint64 kMostConstants = (1 << 18) - 1;
// Whether Lua compiles a project text of one table within its constant
// limit (counted as the reader counts, a little short of Lua's own limit):
// where it does not, a save writes a function per route.
bool fitsOneTable(const cProject &project);

} // namespace canonical
