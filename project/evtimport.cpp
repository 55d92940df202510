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

QStringList eventListsOf(const QString &text)
{
    return allMatches(pattern("(<eventlist.*>.*</eventlist>)", true), text);
}

bool routeNameOf(const QString &eventList, QString &name)
{
    return firstMatch(pattern("^\\s*<eventlist.*>\\s*<name>(.*)</name>", true), eventList, name);
}

QStringList eventsOf(const QString &eventList)
{
    return allMatches(pattern("(<event>.*</event>)", true), eventList);
}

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
    const QStringList files =
        allMatches(pattern("<play\\s+file\\s*=\\s*([a-zA-Z\\d\\_\\.\\/]+)\\s+.*>\\s*</play>", true), reaction);
    for (int i = 0; i < files.size(); ++i) {
        QString path = QStringLiteral("/sdmmc/") + files.at(i);
        path.replace(QLatin1String("//"), QLatin1String("/"));
        if (i == 0)
            stop.sound = path;
        else
            stop.other_sounds << path;
    }
    return true;
}
