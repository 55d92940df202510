#pragma once

#include <QString>

// The files that the route list's dialogs last opened or saved, by kind, so
// that the next dialog of that kind starts beside them.
namespace lastfolder {

enum class Kind { Project, Import };

QString read(Kind kind);
// Remembers `path` (a file) made absolute.
void write(Kind kind, const QString &path);

} // namespace lastfolder
