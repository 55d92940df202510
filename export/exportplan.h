#pragma once

#include "exportrules.h"
#include "records.h"
#include "textencoding.h"
#include "textplaces.h"

#include <QList>
#include <QString>
#include <QStringList>

// What an export of routes for the device writes, worked out apart from any
// dialog so that the editor and the command-line tool export alike. The rules
// that name files and choose the sounds are in exportrules.h.
//
// Under the chosen output folder: route/ holds one script per route, and
// stopcast/ the routes' sound files converted to the device's format, named
// as the scripts name them.
namespace exportplan {

// The script the device runs: "route =" and the route table in device form.
QString scriptText(const cRoute &route);

// The index in the project of the route behind a list entry. Routes may share
// an identifier (after an import), so the `occurrence`-th entry showing an
// identifier stands for the `occurrence`-th route carrying it (both from 0).
// -1 when there is no such route.
int routeIndex(const cProject &project, const QUuid &id, int occurrence);

// The export's two folders below `output` (the current folder when empty).
QString scriptFolder(const QString &output);
QString soundFolder(const QString &output);

// Gives routes that the export would write to one script file short names
// that differ ("5", "5-2", "5-3"), the first keeping its own; returns a
// note, translated, for each route renamed.
QStringList keepScriptFilesApart(QList<cRoute> &routes);

// Creates both folders where missing; false with the one that could not be made.
bool makeFolders(const QString &output, QString *failed);

// The encoding of the texts in the scripts for the device: the setting
// "Export/DeviceEncoding", "Windows-1251" (the default, which the device's
// card has always received) or "UTF-8".
textencoding::Encoding deviceEncoding();

// A text of a route that an encoding lacks a character of, where the user
// sees it.
struct cUnencodable : textplaces::cTextPlace
{
    // The first character of the text that the encoding lacks.
    QString character;
};
// Each field of the route whose text holds a character that `encoding` lacks.
QList<cUnencodable> unencodableTexts(const cRoute &route, textencoding::Encoding encoding);

// The route's script (scriptText()) in `encoding`. False, with `problem`
// naming the route and the field, when a text of the route holds a
// character that `encoding` lacks: the device would show something else.
bool scriptBytes(const cRoute &route, textencoding::Encoding encoding, QByteArray &bytes, QString &problem);

// The scripts of `routes` in `encoding`, in their order. False, with a
// problem for each route that scriptBytes() refuses, when there is any.
bool scriptsBytes(const QList<const cRoute *> &routes, textencoding::Encoding encoding, QList<QByteArray> &scripts,
    QStringList &problems);

// Writes a script whole or not at all: on failure an existing file is kept.
bool writeScript(const QString &path, const QByteArray &bytes, QString *error);

// What to tell the user, once for an export, when ffmpeg could not be used:
// `program` is empty when it was not found in `searched`, otherwise it did
// not start, for `reason`.
QString ffmpegProblem(const QString &program, const QString &reason, const QStringList &searched);

} // namespace exportplan
