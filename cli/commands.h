#pragma once

#include "ccommandline.h"
#include "textencoding.h"

#include <QList>

class cProjectManager;
struct cProject;
struct cRoute;

// The functions behind the entries of cCommandLine::commands().
namespace commands {

// Opens a project as the editor does; false, with the reason on standard
// error, unless the whole file was read.
bool openCleanly(cProjectManager &manager, const QString &path);

// Saves the project to `path`; false, with the reason on standard error, when
// it was not written.
bool saveTo(cProjectManager &manager, const QString &path);

// Whether saveTo() could write `path`, found by starting to write it, which
// leaves nothing behind: so that a command checks its output before its
// work. False, with the reason on standard error, when it could not.
bool canSaveTo(const QString &path);

// Says on standard error that `path` could not be written, and why.
void cannotWrite(const QString &path, const QString &reason);

// Whether `key`, as a command line names a route, is the route's name or identifier.
bool routeIs(const cRoute &route, const QString &key);

// The project's indexes of the routes named by `keys` (names or identifiers),
// each once, in project order; all routes when there are no keys. False, with
// the reason on standard error, when a key names no route.
bool chooseRoutes(const cProject &project, const QStringList &keys, QList<int> &chosen);

// Opens the project the command names first (openCleanly()) and chooses the
// routes its --route options name (chooseRoutes()).
bool openWithRoutes(cProjectManager &manager, const cCommandLine::cArguments &arguments, QList<int> &chosen);

// Runs the checks of `lint` on the routes an export is about to write and
// prints the findings on standard error. False when the export must stop:
// there is an error and `force` is off.
bool checkBeforeExport(const cProject &project, const QList<int> &chosen, textencoding::Encoding encoding, bool force);

// The number of conversions at once that --jobs gives, or 0 (the
// converter's own choice) without it. False, with the reason on standard
// error, when it gives no whole number of at least 1.
bool jobsOption(const cCommandLine::cArguments &arguments, int &jobs);

// The encoding --encoding names, with `given` false when there is no
// --encoding. False, with the reason on standard error, when it names none.
bool encodingOption(const cCommandLine::cArguments &arguments, textencoding::Encoding &encoding, bool &given);
// The encoding of the device's scripts: the one --encoding names, else the
// editor's setting. False, with the reason on standard error, when --encoding
// names none.
bool deviceEncoding(const cCommandLine::cArguments &arguments, textencoding::Encoding &encoding);

// The route's device script in `encoding`; false, with the route and the
// field on standard error, when a text holds a character it lacks.
bool deviceScript(const cRoute &route, textencoding::Encoding encoding, QByteArray &bytes);

int check(const cCommandLine::cArguments &arguments);
int save(const cCommandLine::cArguments &arguments);
int import(const cCommandLine::cArguments &arguments);
int script(const cCommandLine::cArguments &arguments);
int dump(const cCommandLine::cArguments &arguments);
int lint(const cCommandLine::cArguments &arguments);
int exportRoutes(const cCommandLine::cArguments &arguments);
int speak(const cCommandLine::cArguments &arguments);
int importGtfs(const cCommandLine::cArguments &arguments);
int drive(const cCommandLine::cArguments &arguments);

} // namespace commands
