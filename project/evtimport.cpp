#include "evtimport.h"

#include "newid.h"

// The import is described by regular expressions, "minimal" ones (the
// shortest match at the leftmost place where one exists) and two "greedy"
// ones (the longest). Run by a backtracking engine they take time in
// proportion to the square of a malformed file's length, as each is tried
// again from every opening tag. The scanner below finds what the patterns
// find by looking for each closing tag once and giving up as soon as a
// pattern can match nowhere further on, so it reads any text in linear time.
//
// Each pattern's element names are literal and case-sensitive; "." stands
// for any character (line breaks included), "\s" for QChar::isSpace() and
// "\d" for QChar::isDigit(), as in the patterns.

namespace {

class cScanner
{
public:
    explicit cScanner(const QString &text)
        : m_text(text)
    {
    }

    int size() const { return m_text.size(); }

    int find(QLatin1String word, int from) const { return m_text.indexOf(word, from); }
    int find(QChar c, int from) const { return m_text.indexOf(c, from); }

    // Whether `word` stands at `at`; if so `at` moves past it.
    bool take(int &at, QLatin1String word) const
    {
        if (at < 0 || !m_text.midRef(at).startsWith(word))
            return false;
        at += word.size();
        return true;
    }

    bool take(int &at, QChar c) const
    {
        if (at < 0 || at >= m_text.size() || m_text.at(at) != c)
            return false;
        ++at;
        return true;
    }

    // Moves past the characters that `accept` takes; returns how many there were.
    template <typename Accept> int skip(int &at, Accept accept) const
    {
        const int from = at;
        while (at < m_text.size() && accept(m_text.at(at)))
            ++at;
        return at - from;
    }

    int skipSpace(int &at) const
    {
        return skip(at, [](QChar c) { return c.isSpace(); });
    }

    // "\s*=\s*" at `at`.
    bool takeEquals(int &at) const
    {
        skipSpace(at);
        if (!take(at, QLatin1Char('=')))
            return false;
        skipSpace(at);
        return true;
    }

    QString text(int from, int to) const { return m_text.mid(from, to - from); }

    // Tries `match` after each occurrence of `word` in turn, with the place
    // where the word begins and where it ends; `match` says whether it
    // matched there, or that nothing further on can match.
    enum Try { NoMatch, Matched, NoneFurther };
    template <typename Match> bool firstMatch(QLatin1String word, Match match) const
    {
        for (int start = find(word, 0); start >= 0; start = find(word, start + 1)) {
            int at = start + word.size();
            switch (match(start, at)) {
            case Matched:
                return true;
            case NoneFurther:
                return false;
            case NoMatch:
                break;
            }
        }
        return false;
    }

    QChar at(int i) const { return m_text.at(i); }

private:
    const QString &m_text;
};

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// Every match of "(OPEN.*CLOSE)" (minimal), each search from the end of the
// last match, until `stopCheck` says to end.
QStringList allElements(const QString &text, QLatin1String open, QLatin1String close, const cStopCheck &stopCheck)
{
    const cScanner scan(text);
    QStringList found;
    for (int from = 0; !mustStop(stopCheck);) {
        const int start = scan.find(open, from);
        if (start < 0)
            break;
        const int end = scan.find(close, start + open.size());
        if (end < 0)
            break;
        from = end + close.size();
        found << scan.text(start, from);
    }
    return found;
}

// "OPEN(.*)CLOSE" (minimal), the first match: the text between the tags, or
// with them when `withTags`.
bool firstElement(const QString &text, QLatin1String open, QLatin1String close, QString &found, bool withTags)
{
    const cScanner scan(text);
    const int start = scan.find(open, 0);
    if (start < 0)
        return false;
    const int end = scan.find(close, start + open.size());
    if (end < 0)
        return false;
    found = withTags ? scan.text(start, end + close.size()) : scan.text(start + open.size(), end);
    return true;
}

// "<zone\s+shape\s*=\s*([a-zA-Z]+)\s*>": the shape of the first opening tag that has one.
bool zoneShape(const QString &zone, QString &shape)
{
    const cScanner scan(zone);
    return scan.firstMatch(QLatin1String("<zone"), [&](int, int at) {
        if (scan.skipSpace(at) == 0 || !scan.take(at, QLatin1String("shape")) || !scan.takeEquals(at))
            return cScanner::NoMatch;
        const int from = at;
        if (scan.skip(at, isAsciiLetter) == 0)
            return cScanner::NoMatch;
        const int to = at;
        scan.skipSpace(at);
        if (!scan.take(at, QLatin1Char('>')))
            return cScanner::NoMatch;
        shape = scan.text(from, to);
        return cScanner::Matched;
    });
}

// "<radius>\s*(\d+)\s*</radius>"
bool zoneRadius(const QString &zone, QString &radius)
{
    const cScanner scan(zone);
    return scan.firstMatch(QLatin1String("<radius>"), [&](int, int at) {
        scan.skipSpace(at);
        const int from = at;
        if (scan.skip(at, [](QChar c) { return c.isDigit(); }) == 0)
            return cScanner::NoMatch;
        const int to = at;
        scan.skipSpace(at);
        if (!scan.take(at, QLatin1String("</radius>")))
            return cScanner::NoMatch;
        radius = scan.text(from, to);
        return cScanner::Matched;
    });
}

// "<point.+KEY\s*=\s*([\d\.]+)" (greedy): the last KEY with a number after
// the first "<point" and one more character.
bool pointValue(const QString &zone, QLatin1String key, QString &value)
{
    const cScanner scan(zone);
    const int point = scan.find(QLatin1String("<point"), 0);
    if (point < 0)
        return false;
    const int earliest = point + 7;
    for (int start = zone.lastIndexOf(key); start >= earliest; start = zone.lastIndexOf(key, start - 1)) {
        int at = start + key.size();
        if (!scan.takeEquals(at))
            continue;
        const int from = at;
        if (scan.skip(at, [](QChar c) { return c.isDigit() || c == QLatin1Char('.'); }) > 0) {
            value = scan.text(from, at);
            return true;
        }
    }
    return false;
}

// "(<reaction\s+logic\s*=\s*rise\s*>.*</reaction>)" (minimal)
bool reactionOf(const QString &event, QString &reaction)
{
    const cScanner scan(event);
    return scan.firstMatch(QLatin1String("<reaction"), [&](int start, int at) {
        if (scan.skipSpace(at) == 0 || !scan.take(at, QLatin1String("logic")) || !scan.takeEquals(at)
            || !scan.take(at, QLatin1String("rise")))
            return cScanner::NoMatch;
        scan.skipSpace(at);
        if (!scan.take(at, QLatin1Char('>')))
            return cScanner::NoMatch;
        // A later opening tag would need a closing one after this one's.
        const int end = scan.find(QLatin1String("</reaction>"), at);
        if (end < 0)
            return cScanner::NoneFurther;
        reaction = scan.text(start, end + 11);
        return cScanner::Matched;
    });
}

bool isFileCharacter(QChar c)
{
    return isAsciiLetter(c) || c.isDigit() || c == QLatin1Char('_') || c == QLatin1Char('.') || c == QLatin1Char('/');
}

// Capture 1 of every match of "<play\s+file\s*=\s*([a-zA-Z\d\_\.\/]+)\s+.*>\s*</play>" (minimal).
QStringList playedFiles(const QString &reaction)
{
    const cScanner scan(reaction);
    QStringList files;
    for (int from = 0;;) {
        const int start = scan.find(QLatin1String("<play"), from);
        if (start < 0)
            break;
        int at = start + 5;
        if (scan.skipSpace(at) == 0 || !scan.take(at, QLatin1String("file")) || !scan.takeEquals(at)) {
            from = start + 1;
            continue;
        }
        const int name = at;
        if (scan.skip(at, isFileCharacter) == 0 || at >= scan.size() || !scan.at(at).isSpace()) {
            from = start + 1;
            continue;
        }
        const int nameEnd = at;
        // The first closing tag that only white space separates from a ">"
        // standing after the blank that follows the name.
        int close = scan.find(QLatin1String("</play>"), nameEnd + 1);
        for (; close >= 0; close = scan.find(QLatin1String("</play>"), close + 1)) {
            int before = close - 1;
            // Stops at the latest on the blank after the name.
            while (before > nameEnd && scan.at(before).isSpace())
                --before;
            if (scan.at(before) == QLatin1Char('>'))
                break;
        }
        // Any later opening tag would need such a closing tag after this one's name.
        if (close < 0)
            break;
        files << scan.text(name, nameEnd);
        from = close + 7;
    }
    return files;
}

} // namespace

QStringList eventListsOf(const QString &text, const cStopCheck &stopCheck)
{
    // "(<eventlist.*>.*</eventlist>)": a ">" after the opening name, then the closing tag.
    const cScanner scan(text);
    QStringList lists;
    for (int from = 0; !mustStop(stopCheck);) {
        const int start = scan.find(QLatin1String("<eventlist"), from);
        if (start < 0)
            break;
        const int tagEnd = scan.find(QLatin1Char('>'), start + 10);
        if (tagEnd < 0)
            break;
        const int end = scan.find(QLatin1String("</eventlist>"), tagEnd + 1);
        if (end < 0)
            break;
        from = end + 12;
        lists << scan.text(start, from);
    }
    return lists;
}

bool routeNameOf(const QString &eventList, QString &name)
{
    // "^\s*<eventlist.*>\s*<name>(.*)</name>": the first ">" after which,
    // past white space, a name element opens.
    const cScanner scan(eventList);
    int at = 0;
    scan.skipSpace(at);
    if (!scan.take(at, QLatin1String("<eventlist")))
        return false;
    for (int tagEnd = scan.find(QLatin1Char('>'), at); tagEnd >= 0; tagEnd = scan.find(QLatin1Char('>'), tagEnd + 1)) {
        int open = tagEnd + 1;
        scan.skipSpace(open);
        if (!scan.take(open, QLatin1String("<name>")))
            continue;
        const int close = scan.find(QLatin1String("</name>"), open);
        if (close < 0)
            return false;
        name = scan.text(open, close);
        return true;
    }
    return false;
}

QStringList eventsOf(const QString &eventList, const cStopCheck &stopCheck)
{
    return allElements(eventList, QLatin1String("<event>"), QLatin1String("</event>"), stopCheck);
}

bool stopFromEvent(const QString &event, cStop &stop)
{
    if (event.isEmpty() || !firstElement(event, QLatin1String("<name>"), QLatin1String("</name>"), stop.name, false))
        return false;
    stop.id = newId();
    stop.is_key_stop = false;
    stop.has_course = false;
    stop.course_value = 0;
    stop.course_diff = 35;

    QString zone, shape, radius, lat, lon, reaction;
    if (!firstElement(event, QLatin1String("<zone"), QLatin1String("</zone>"), zone, true))
        return false;
    if (!zoneShape(zone, shape) || shape != QLatin1String("circle"))
        return false;
    if (!zoneRadius(zone, radius))
        return false;
    stop.radius = radius.trimmed().toInt();
    if (!pointValue(zone, QLatin1String("lat"), lat))
        return false;
    stop.lat = lat.trimmed().toDouble();
    if (!pointValue(zone, QLatin1String("lon"), lon))
        return false;
    stop.lon = lon.trimmed().toDouble();

    if (!reactionOf(event, reaction))
        return false;
    setPlayedSounds(stop, playedFiles(reaction));
    return true;
}

void setPlayedSounds(cStop &stop, const QStringList &files)
{
    for (int i = 0; i < files.size(); ++i) {
        QString path = QStringLiteral("/sdmmc/") + files.at(i);
        path.replace(QLatin1String("//"), QLatin1String("/"));
        if (i == 0)
            stop.sound = path;
        else
            stop.other_sounds << path;
    }
}
