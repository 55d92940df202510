#pragma once

#include "ccommandline.h"

class cProjectManager;
struct cRoute;

// The functions behind the entries of cCommandLine::commands().
namespace commands {

// Opens a project as the editor does; false, with the reason on standard
// error, unless the whole file was read.
bool openCleanly(cProjectManager &manager, const QString &path);

// Saves the project to `path`; false, with the reason on standard error, when
// it was not written.
bool saveTo(cProjectManager &manager, const QString &path);

// Whether `key`, as a command line names a route, is the route's name or identifier.
bool routeIs(const cRoute &route, const QString &key);

int check(const cCommandLine::cArguments &arguments);
int save(const cCommandLine::cArguments &arguments);
int import(const cCommandLine::cArguments &arguments);
int script(const cCommandLine::cArguments &arguments);
int dump(const cCommandLine::cArguments &arguments);
int exportRoutes(const cCommandLine::cArguments &arguments);
int importGtfs(const cCommandLine::cArguments &arguments);

} // namespace commands
