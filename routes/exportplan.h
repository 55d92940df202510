#pragma once

#include "records.h"

#include <QList>
#include <QString>
#include <QStringList>

// What an export of routes for the device writes, worked out apart from any
// dialog so that the editor and the command-line tool export alike.
//
// Under the chosen output folder: route/ holds one script per route, and
// stopcast/ the routes' sound files converted to the device's format, named
// as the scripts name them.
namespace exportplan {

// The script the device runs: "route =" and the route table in device form.
QString scriptText(const cRoute &route);

// The file name proposed for a route's script, without ".lua": its short
// name, else its name, with the characters that file systems refuse replaced.
QString baseName(const cRoute &route);
QString cleanBaseName(const QString &name);

// The index in the project of the route behind a list entry. Routes may share
// an identifier (after an import), so the `occurrence`-th entry showing an
// identifier stands for the `occurrence`-th route carrying it (both from 0).
// -1 when there is no such route.
int routeIndex(const cProject &project, const QUuid &id, int occurrence);

// Every sound file the routes use, in script order (base sounds, then each
// stop's sound and further sounds, direct branch before reverse), each once,
// without empty entries.
QStringList soundFiles(const QList<const cRoute *> &routes);

// Sound files that would get one name on the device, one group per name.
// The device's card does not tell letter case apart, so neither does this.
QList<QStringList> deviceNameCollisions(const QStringList &sounds);

// Scripts that would be written to one file, or to names that differ only in
// letter case, which the device's card takes for one: groups of indexes into
// `paths`.
QList<QList<int>> sharedScriptFiles(const QStringList &paths);

// The export's two folders below `output` (the current folder when empty).
QString scriptFolder(const QString &output);
QString soundFolder(const QString &output);

// Creates both folders where missing; false with the one that could not be made.
bool makeFolders(const QString &output, QString *failed);

// Writes a script whole or not at all: on failure an existing file is kept.
bool writeScript(const QString &path, const QString &text, QString *error);

// What to tell the user, once for an export, when ffmpeg could not be used:
// `program` is empty when it was not found in `searched`, otherwise it did
// not start, for `reason`.
QString ffmpegProblem(const QString &program, const QString &reason, const QStringList &searched);

} // namespace exportplan
