#pragma once

#include <QString>

class QWidget;

// The files that the route list's dialogs last opened or saved, by kind, so
// that the next dialog of that kind starts beside them.
namespace lastfolder {

enum class Kind { Project, Import };

QString read(Kind kind);
// Remembers `path` (a file) made absolute.
void write(Kind kind, const QString &path);

// The open dialogs whose filter is remembered, each apart from the others.
enum class Filter { Project, Evt, Lua, Gtfs };

// Asks for a file to open, starting beside the last file of `folder`'s kind
// with the filter of `filters` ("A (*.a);;All files (*.*)") that was chosen
// last in the dialog of `filter`'s kind; remembers that choice once a file
// is chosen. The file, or an empty name when the dialog was cancelled.
QString openFile(QWidget *parent, const QString &caption, Kind folder, Filter filter, const QString &filters);

} // namespace lastfolder
