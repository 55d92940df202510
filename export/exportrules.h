#pragma once

#include "records.h"

#include <QList>
#include <QString>
#include <QStringList>

// The rules by which an export names what it writes and chooses the sounds it
// converts. They live beside the records so that the project's checks judge
// a project by the same rules as the export that would write it.
namespace exportplan {

// The file name proposed for a route's script, without ".lua": its short
// name, else its name, with the characters that file systems refuse replaced.
QString baseName(const cRoute &route);
QString cleanBaseName(const QString &name);
// The script's file name as the export proposes it, with ".lua".
QString scriptFileName(const cRoute &route);

// One place where a route names a sound file: one of its base sounds
// (`stop` is -1), or a stop's sound or one of its further sounds.
struct cSoundUse
{
    QString path;
    bool reverse = false;
    int stop = -1;
};

// Every sound entry of a route in script order (base sounds, then each stop's
// sound and further sounds, direct branch before reverse), empty ones included.
QList<cSoundUse> soundUses(const cRoute &route);

// Every sound file the routes use, in script order, each once, without empty
// entries: the files an export converts.
QStringList soundFiles(const QList<const cRoute *> &routes);

// The name by which the device's card tells a sound file apart from the
// others: its device path, in whichever letter case, as the card does not
// tell case apart.
QString deviceNameKey(const QString &sound);

// Sound files that would get one name on the device (deviceNameKey()), one
// group per name.
QList<QStringList> deviceNameCollisions(const QStringList &sounds);

// Scripts that would be written to one file, or to names that differ only in
// letter case, which the device's card takes for one: groups of indexes into
// `paths`.
QList<QList<int>> sharedScriptFiles(const QStringList &paths);

} // namespace exportplan
