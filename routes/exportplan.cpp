/*
 * Works out what an export writes and where, and does the writing of folders and scripts. The
 * functions share no state: they take routes, names or paths and return the result, and those that
 * can fail return false and fill a text passed by pointer. Both searches for clashing names reduce
 * each name to a comparison key and leave the grouping to one template.
 */
#include "exportplan.h"

#include "routescript.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>

namespace exportplan {

namespace {

void appendSounds(QStringList &list, const cBranch &branch)
{
    for (const cStop &stop : branch.stops) {
        list << stop.sound;
        list << stop.other_sounds;
    }
}

// Returns the positions of equal keys, leaving out keys that occur once. The separate order list
// is needed because QHash has no fixed order. Keys a, b, a, c, b give the groups 0, 2 and 1, 4.
template <typename Key> QList<QList<int>> groupsOfTwoOrMore(const QList<Key> &keys)
{
    QHash<Key, QList<int>> byKey;
    QList<Key> order;
    for (int i = 0; i < keys.size(); ++i) {
        if (!byKey.contains(keys.at(i)))
            order << keys.at(i);
        byKey[keys.at(i)] << i;
    }
    QList<QList<int>> groups;
    for (const Key &key : order) {
        if (byKey.value(key).size() > 1)
            groups << byKey.value(key);
    }
    return groups;
}

} // namespace

QString scriptText(const cRoute &route)
{
    return QStringLiteral("route =\n") + routeToLua(route, true);
}

QString baseName(const cRoute &route)
{
    // The name is returned as the route has it; cleanBaseName() does the replacing.
    return route.short_name.isEmpty() ? route.name : route.short_name;
}

QString cleanBaseName(const QString &name)
{
    QString clean = name;
    // Each character becomes one underscore, so the length stays the same: "A/B: 5" turns into
    // "A_B_ 5".
    for (const QChar c : { QLatin1Char('\\'), QLatin1Char('/'), QLatin1Char('>'), QLatin1Char('<'), QLatin1Char(':'),
             QLatin1Char('*'), QLatin1Char('|'), QLatin1Char('?'), QLatin1Char('"') })
        clean.replace(c, QLatin1Char('_'));
    return clean;
}

int routeIndex(const cProject &project, const QUuid &id, int occurrence)
{
    // The leading colons pick the global function; without them this one would call itself without
    // end.
    return ::routeIndex(project, id, occurrence);
}

QStringList soundFiles(const QList<const cRoute *> &routes)
{
    QStringList list;
    for (const cRoute *route : routes) {
        list << route->base_sound.current << route->base_sound.next << route->base_sound.last;
        appendSounds(list, route->direct);
        appendSounds(list, route->reverse);
    }
    // The first occurrence stays, which preserves the script order. A null QString equals an empty
    // one, so the next line drops both.
    list.removeDuplicates();
    list.removeAll(QString());
    return list;
}

QList<QStringList> deviceNameCollisions(const QStringList &sounds)
{
    QList<QString> names;
    for (const QString &sound : sounds)
        names << devicePath(sound).toCaseFolded();
    QList<QStringList> result;
    for (const QList<int> &group : groupsOfTwoOrMore(names)) {
        QStringList files;
        // The names were built in the order of the sounds, so a position in one list is valid in
        // the other.
        for (int i : group)
            files << sounds.at(i);
        result << files;
    }
    return result;
}

QList<QList<int>> sharedScriptFiles(const QStringList &paths)
{
    QList<QString> keys;
    // The card does not tell letter case apart, whatever the folder the
    // scripts are written to does.
    for (const QString &path : paths)
        keys << QDir::cleanPath(QFileInfo(path).absoluteFilePath()).toCaseFolded();
    return groupsOfTwoOrMore(keys);
}

namespace {
QString folderBelow(const QString &output, const QString &name)
{
    return QDir::cleanPath(QDir(output.isEmpty() ? QStringLiteral(".") : output).absoluteFilePath(name));
}
} // namespace

QString scriptFolder(const QString &output)
{
    return folderBelow(output, QStringLiteral("route"));
}

QString soundFolder(const QString &output)
{
    return folderBelow(output, QStringLiteral("stopcast"));
}

bool makeFolders(const QString &output, QString *failed)
{
    for (const QString &dir : { scriptFolder(output), soundFolder(output) }) {
        // The second test makes sure that what stands at the path really is a folder. The first
        // failure ends the loop, and a folder made before it remains.
        if (!QDir().mkpath(dir) || !QFileInfo(dir).isDir()) {
            *failed = dir;
            return false;
        }
    }
    return true;
}

bool writeScript(const QString &path, const QString &text, QString *error)
{
    // QSaveFile writes to a temporary file, and only commit() puts it in the place of the target.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        *error = file.errorString();
        return false;
    }
    const QByteArray bytes = text.toLocal8Bit();
    // The count is compared in bytes, as a character may take several. A short write skips
    // commit(), so the target is not touched.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

QString ffmpegProblem(const QString &program, const QString &reason, const QStringList &searched)
{
    if (!program.isEmpty()) {
        // Both values go into one arg() call, so a percent sign and digit within the path are not
        // taken for a placeholder.
        return QCoreApplication::translate("exportplan", "ffmpeg could not be started (%1): %2")
            .arg(QDir::toNativeSeparators(program), reason);
    }
    QStringList folders;
    for (const QString &folder : searched)
        folders << QDir::toNativeSeparators(folder);
    return QCoreApplication::translate("exportplan", "ffmpeg was not found. It was looked for in:\n%1")
        .arg(folders.join(QLatin1Char('\n')));
}

} // namespace exportplan
