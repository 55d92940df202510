/*
 * Derives script file names from routes, lists the sounds a route refers to, and finds names that
 * would clash. Listing flattens a route into single uses, from which the list of files keeps the
 * distinct, non-empty paths. Both clash checks turn their input into case-folded keys and share
 * one grouping helper that answers with indexes. Nothing here keeps state between calls.
 */
#include "exportrules.h"

#include "routescript.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace exportplan {

namespace {

void appendUses(QList<cSoundUse> &uses, const cBranch &branch, bool reverse)
{
    // The index starts again at 0 for each branch, so a stop is identified only by `reverse` and
    // `stop` together.
    for (int i = 0; i < branch.stops.size(); ++i) {
        const cStop &stop = branch.stops.at(i);
        uses << cSoundUse { stop.sound, reverse, i };
        for (const QString &other : stop.other_sounds)
            uses << cSoundUse { other, reverse, i };
    }
}

template <typename Key> QList<QList<int>> groupsOfTwoOrMore(const QList<Key> &keys)
{
    // The hash has no stable order, so `order` remembers where each key first appeared and the
    // groups come out in that order. Keys a, b, a give one group, {0, 2}.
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

QString baseName(const cRoute &route)
{
    return route.short_name.isEmpty() ? route.name : route.short_name;
}

QString cleanBaseName(const QString &name)
{
    // One character becomes one underscore, so different names can end up equal: "A/B" and "A:B"
    // both give "A_B".
    QString clean = name;
    for (const QChar c : { QLatin1Char('\\'), QLatin1Char('/'), QLatin1Char('>'), QLatin1Char('<'), QLatin1Char(':'),
             QLatin1Char('*'), QLatin1Char('|'), QLatin1Char('?'), QLatin1Char('"') })
        clean.replace(c, QLatin1Char('_'));
    // No name would give the hidden file ".lua".
    if (clean.isEmpty())
        clean = QStringLiteral("_");
    return clean;
}

QString scriptFileName(const cRoute &route)
{
    return cleanBaseName(baseName(route)) + QStringLiteral(".lua");
}

QList<cSoundUse> soundUses(const cRoute &route)
{
    QList<cSoundUse> uses;
    for (const QString &base : { route.base_sound.current, route.base_sound.next, route.base_sound.last })
        uses << cSoundUse { base, false, -1 };
    appendUses(uses, route.direct, false);
    appendUses(uses, route.reverse, true);
    return uses;
}

QStringList soundFiles(const QList<const cRoute *> &routes)
{
    QStringList list;
    for (const cRoute *route : routes) {
        for (const cSoundUse &use : soundUses(*route))
            list << use.path;
    }
    // The first occurrence stays, which keeps script order. The comparison is exact, so paths that
    // differ only in case both remain.
    list.removeDuplicates();
    list.removeAll(QString());
    return list;
}

QString deviceNameKey(const QString &sound)
{
    return devicePath(sound).toCaseFolded();
}

QList<QStringList> deviceNameCollisions(const QStringList &sounds)
{
    QList<QString> names;
    for (const QString &sound : sounds)
        names << deviceNameKey(sound);
    QList<QStringList> result;
    for (const QList<int> &group : groupsOfTwoOrMore(names)) {
        QStringList files;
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

} // namespace exportplan
