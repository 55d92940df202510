/*
 * Reads event-list text with QRegExp and renders what was found as plain text, so that two readers
 * of one input can be compared as strings. A text is cut into lists, a list into its route name
 * and its events, and an event into a stop, each step searching what the step before captured. The
 * walk in reading() is shared by both sides, which differ in the four functions handed to it, so a
 * difference in the output comes from those functions.
 */
#include "evtpatterns.h"

#include "evtimport.h"

#include <QRegExp>

namespace {

QRegExp pattern(const char *text, bool minimal)
{
    QRegExp rx(QString::fromLatin1(text));
    rx.setMinimal(minimal);
    return rx;
}

// Capture 1 of every match, each search starting where the last match ended.
QStringList allMatches(QRegExp rx, const QString &text)
{
    QStringList found;
    int from = 0;
    while ((from = rx.indexIn(text, from)) >= 0) {
        found << rx.cap(1);
        // matchedLength() must be above zero or the search would find the same place for ever; the
        // patterns passed here all require literal tags, so no match is empty.
        from += rx.matchedLength();
    }
    return found;
}

// Capture 1 of the first match; false when nothing matches.
bool firstMatch(QRegExp rx, const QString &text, QString &capture)
{
    if (rx.indexIn(text) < 0)
        return false;
    capture = rx.cap(1);
    return true;
}

} // namespace

namespace evtpatterns {

QStringList eventListsOf(const QString &text)
{
    return allMatches(pattern("(<eventlist.*>.*</eventlist>)", true), text);
}

bool routeNameOf(const QString &eventList, QString &name)
{
    // The minimal .* can still run past the tag's own '>', so the name need not be the first
    // child: <eventlist><x/><name>7</name> gives 7.
    return firstMatch(pattern("^\\s*<eventlist.*>\\s*<name>(.*)</name>", true), eventList, name);
}

QStringList eventsOf(const QString &eventList)
{
    return allMatches(pattern("(<event>.*</event>)", true), eventList);
}

// Fields are filled as the checks pass, so a false result can leave a name and some of the zone's
// values in `stop`. reading() prints them for incomplete events too, so both sides have to give up
// at the same point.
bool stopFromEvent(const QString &event, cStop &stop)
{
    if (event.isEmpty() || !firstMatch(pattern("<name>(.*)</name>", true), event, stop.name))
        return false;
    stop.id = QUuid::createUuid();
    stop.is_key_stop = false;
    stop.has_course = false;
    stop.course_value = 0;
    stop.course_diff = 35;

    QString zone, shape, radius, lat, lon, reaction;
    if (!firstMatch(pattern("(<zone.*</zone>)", true), event, zone))
        return false;
    if (!firstMatch(pattern("<zone\\s+shape\\s*=\\s*([a-zA-Z]+)\\s*>", true), zone, shape)
        || shape != QLatin1String("circle"))
        return false;
    if (!firstMatch(pattern("<radius>\\s*(\\d+)\\s*</radius>", true), zone, radius))
        return false;
    // toInt() gives 0 when the digits overflow an int.
    stop.radius = radius.trimmed().toInt();
    // Greedy, so each takes the last lat (or lon) after "<point" and one more character.
    if (!firstMatch(pattern("<point.+lat\\s*=\\s*([\\d\\.]+)", false), zone, lat))
        return false;
    stop.lat = lat.trimmed().toDouble();
    if (!firstMatch(pattern("<point.+lon\\s*=\\s*([\\d\\.]+)", false), zone, lon))
        return false;
    stop.lon = lon.trimmed().toDouble();

    if (!firstMatch(pattern("(<reaction\\s+logic\\s*=\\s*rise\\s*>.*</reaction>)", true), event, reaction))
        return false;
    // White space must follow the file name: <play file=a/b.mp3 x></play> gives a/b.mp3, while
    // <play file=a/b.mp3></play> is passed over.
    setPlayedSounds(
        stop, allMatches(pattern("<play\\s+file\\s*=\\s*([a-zA-Z\\d\\_\\.\\/]+)\\s+.*>\\s*</play>", true), reaction));
    return true;
}

namespace {

struct cReader
{
    QStringList (*eventLists)(const QString &);
    bool (*routeName)(const QString &, QString &);
    QStringList (*events)(const QString &);
    bool (*stop)(const QString &, cStop &);
};

QString reading(const QString &text, const cReader &reader)
{
    QStringList lines;
    const QStringList lists = reader.eventLists(text);
    lines << QStringLiteral("%1 lists").arg(lists.size());
    for (const QString &list : lists) {
        QString name;
        const bool named = reader.routeName(list, name);
        lines << QStringLiteral("list of %1 named %2 [%3]").arg(list.size()).arg(named).arg(name);
        for (const QString &event : reader.events(list)) {
            cStop stop;
            const bool complete = reader.stop(event, stop);
            lines << QStringLiteral("event of %1: %2 [%3] %4 %5 %6 [%7] [%8]")
                         .arg(event.size())
                         .arg(complete)
                         .arg(stop.name, QString::number(stop.lat, 'g', 17), QString::number(stop.lon, 'g', 17))
                         .arg(stop.radius)
                         .arg(stop.sound, stop.other_sounds.join(QLatin1Char('|')));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QString readingByPatterns(const QString &text)
{
    return reading(text,
        { &evtpatterns::eventListsOf, &evtpatterns::routeNameOf, &evtpatterns::eventsOf, &evtpatterns::stopFromEvent });
}

QString readingByImport(const QString &text)
{
    // The leading :: picks the global functions over those of the same names in this namespace.
    return reading(text,
        { [](const QString &all) { return ::eventListsOf(all); }, &::routeNameOf,
            [](const QString &list) { return ::eventsOf(list); }, &::stopFromEvent });
}

} // namespace evtpatterns
