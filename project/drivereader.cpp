/*
 * Turns a recorded drive into a stream of fixes for a sink. read() opens the file, looks at its
 * start and hands it to the GPX or the NMEA reader, both of which also work on a device given
 * directly. Each passes its fixes through a cTimeline, which drops those that do not advance in
 * time and counts the rest. A broken NMEA line is counted and passed over, while a bad GPX point
 * ends the reading with an error. The sink may have received fixes before an error or a
 * cancellation, so a caller has to look at the summary's ok before using them.
 */
#include "drivereader.h"

#include <QDateTime>
#include "safefile.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <cstring>

namespace {

// A knot is 1852 m in an hour, so 10 knots become about 5.14 m/s.
constexpr double kKnot = 1852.0 / 3600.0;
constexpr double kDay = 86400.0;
// Progress is told about every so many bytes.
constexpr qint64 kProgressStep = 1 << 20;

// Fixes whose time does not move on are dropped here, once for both formats.
class cTimeline
{
public:
    // Sink and summary are held by reference and have to outlive the timeline. The reader writes
    // its own counts into the same summary.
    explicit cTimeline(const cDriveReader::Sink &sink, cDriveReader::Summary &summary)
        : m_sink(sink)
        , m_summary(summary)
    {
    }
    void add(const cFix &fix)
    {
        // A repeated time is dropped as well. m_last stays at the last fix passed on, so after 10,
        // 12 and 11 the next one has to be later than 12.
        if (m_any && !(fix.time > m_last)) {
            ++m_summary.broken;
            return;
        }
        m_any = true;
        m_last = fix.time;
        ++m_summary.fixes;
        m_sink(fix);
    }
    bool any() const { return m_any; }
    double last() const { return m_last; }

private:
    const cDriveReader::Sink &m_sink;
    cDriveReader::Summary &m_summary;
    bool m_any = false;
    double m_last = 0;
};

// A number of the form [-]digits[.digits], as NMEA writes them, whatever
// the locale; false for anything else or nothing.
bool parseNumber(const char *begin, const char *end, double &value)
{
    bool negative = false;
    if (begin < end && (*begin == '-' || *begin == '+'))
        negative = *begin++ == '-';
    // The digits gather into one whole number while scale follows the decimals: 12.5 ends as 125 /
    // 10. A lone sign or point has no digit and gives false, though value is written even then, so
    // the return value has to be checked first.
    double whole = 0;
    double scale = 1;
    bool digits = false;
    bool point = false;
    for (const char *p = begin; p < end; ++p) {
        if (*p >= '0' && *p <= '9') {
            whole = whole * 10 + (*p - '0');
            if (point)
                scale *= 10;
            digits = true;
        } else if (*p == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    value = (negative ? -whole : whole) / scale;
    return digits;
}

// A slice of the line buffer, not a copy, with end one past the last character. It holds only as
// long as the buffer keeps that line.
struct Field
{
    const char *begin;
    const char *end;
    bool empty() const { return begin == end; }
    bool is(char c) const { return end - begin == 1 && *begin == c; }
};

// hhmmss[.sss] as seconds of the day.
bool parseTime(const Field &field, double &seconds)
{
    if (field.end - field.begin < 6)
        return false;
    double hh, mm, ss;
    // The hours and minutes have fixed widths and the rest is the seconds: 123519.5 splits into
    // 12, 35 and 19.5 and gives 45319.5. Seconds of 60 pass, for a leap second.
    if (!parseNumber(field.begin, field.begin + 2, hh) || !parseNumber(field.begin + 2, field.begin + 4, mm)
        || !parseNumber(field.begin + 4, field.end, ss) || hh >= 24 || mm >= 60 || ss >= 61)
        return false;
    seconds = hh * 3600 + mm * 60 + ss;
    return true;
}

// (d)ddmm.mmmm and its hemisphere as signed degrees.
bool parseAngle(const Field &field, const Field &hemisphere, int degreeDigits, char negative, char positive,
    double limit, double &degrees)
{
    double d, m;
    // Degrees and minutes are written without a gap, so degreeDigits says where to cut, 2 for a
    // latitude and 3 for a longitude: 4807.038 is 48 + 7.038 / 60, about 48.1173.
    if (field.end - field.begin < degreeDigits + 2 || !parseNumber(field.begin, field.begin + degreeDigits, d)
        || !parseNumber(field.begin + degreeDigits, field.end, m) || m >= 60)
        return false;
    degrees = d + m / 60;
    // Tested before the sign is applied, so that one limit serves both hemispheres.
    if (degrees > limit)
        return false;
    if (hemisphere.is(negative))
        degrees = -degrees;
    else if (!hemisphere.is(positive))
        return false;
    return true;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Other is passed over without being counted, Broken and Invalid go to separate counts, and only
// Rmc and Gga come with a fix that can be used.
enum class Sentence { Other, Broken, Invalid, Rmc, Gga };

// One line of a log: what it is and, for a valid fix, the fix with its
// time of day.
Sentence parseSentence(const char *line, const char *end, cFix &fix)
{
    // The line end has to go first, because the checksum test below wants exactly two characters
    // after the star.
    while (end > line && (end[-1] == '\n' || end[-1] == '\r' || end[-1] == ' '))
        --end;
    if (end == line)
        return Sentence::Other;
    if (*line != '$')
        return Sentence::Broken;
    const char *body = line + 1;
    const char *star = static_cast<const char *>(std::memchr(body, '*', size_t(end - body)));
    // The checksum is the XOR of the characters between the dollar sign and the star, both left
    // out. The line is then cut at the star, or the checksum would stick to the last field.
    if (star) {
        if (end - star != 3)
            return Sentence::Broken;
        const int high = hexDigit(star[1]);
        const int low = hexDigit(star[2]);
        unsigned char sum = 0;
        for (const char *p = body; p < star; ++p)
            sum ^= static_cast<unsigned char>(*p);
        if (high < 0 || low < 0 || sum != high * 16 + low)
            return Sentence::Broken;
        end = star;
    }
    Field fields[24];
    int count = 0;
    // Two commas in a row give an empty field, so the later fields keep their numbers. Fields past
    // the 24th are dropped; the highest one read below is 12.
    for (const char *p = body; count < 24;) {
        const char *comma = static_cast<const char *>(std::memchr(p, ',', size_t(end - p)));
        fields[count++] = { p, comma ? comma : end };
        if (!comma)
            break;
        p = comma + 1;
    }
    const Field &address = fields[0];
    // Two characters of talker and three of type. The exact length also keeps the comparisons
    // below within the field.
    if (address.end - address.begin != 5)
        return Sentence::Other;
    const char *type = address.begin + 2;
    const bool rmc = std::memcmp(type, "RMC", 3) == 0;
    const bool gga = std::memcmp(type, "GGA", 3) == 0;
    if (!rmc && !gga)
        return Sentence::Other;
    // With the address as field 0, RMC has to reach its date in field 9 and GGA its quality in
    // field 6.
    if (count < (rmc ? 10 : 7))
        return Sentence::Broken;
    // RMC: time, status, lat, N/S, lon, E/W, knots, course, date[, variation, E/W, mode].
    // GGA: time, lat, N/S, lon, E/W, quality, ...
    const int position = rmc ? 3 : 2;
    // Comes before the position is parsed, since a receiver without a fix may leave it empty and
    // the line should count as invalid, not broken. The count is tested before field 12, because
    // fields past the count are never set.
    if (rmc && (fields[2].is('V') || (count > 12 && fields[12].is('N'))))
        return Sentence::Invalid;
    if (gga && fields[6].is('0'))
        return Sentence::Invalid;
    // An empty latitude is taken as a receiver without a fix. With a latitude present, a missing
    // time or an RMC status other than A means a damaged line.
    if ((rmc && !fields[2].is('A')) || fields[1].empty() || fields[position].empty())
        return fields[position].empty() ? Sentence::Invalid : Sentence::Broken;
    if (!parseTime(fields[1], fix.time) || !parseAngle(fields[position], fields[position + 1], 2, 'S', 'N', 90, fix.lat)
        || !parseAngle(fields[position + 2], fields[position + 3], 3, 'W', 'E', 180, fix.lon))
        return Sentence::Broken;
    fix.speed = kNoValue;
    fix.course = kNoValue;
    if (rmc) {
        double value;
        // An empty speed or course stays NaN, and the heading then comes from the bearing. A value
        // that is there but cannot be used breaks the whole sentence, position included.
        if (!fields[7].empty()) {
            if (!parseNumber(fields[7].begin, fields[7].end, value) || value < 0)
                return Sentence::Broken;
            fix.speed = value * kKnot;
        }
        if (!fields[8].empty()) {
            if (!parseNumber(fields[8].begin, fields[8].end, value) || value < 0 || value > 360)
                return Sentence::Broken;
            fix.course = value;
        }
    }
    return rmc ? Sentence::Rmc : Sentence::Gga;
}

} // namespace

QString cDriveReader::placed(const QString &name, qint64 line, const QString &message)
{
    return line > 0 ? tr("%1, line %2: %3").arg(name).arg(line).arg(message) : tr("%1: %2").arg(name, message);
}

cDriveReader::Summary cDriveReader::read(const QString &path, double speed, const Sink &sink, const Progress &progress)
{
    Summary summary;
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    QString error;
    if (!storage::openRegular(file, &error)) {
        summary.error = placed(name, 0, error);
        return summary;
    }
    // The first character that is not white space tells the formats apart.
    const QByteArray head = file.peek(4096).trimmed();
    // trimmed() leaves a byte order mark in place, hence the second test. As peek() does not move
    // the position, the reader chosen still starts at the first byte. Anything else, an empty file
    // too, is read as NMEA, where speed is not needed because the sentences carry their times.
    if (head.startsWith('<') || head.startsWith("\xEF\xBB\xBF<"))
        return readGpx(file, name, speed, sink, progress);
    return readNmea(file, name, sink, progress);
}

cDriveReader::Summary cDriveReader::readNmea(
    QIODevice &device, const QString &name, const Sink &sink, const Progress &progress)
{
    Summary summary;
    cTimeline timeline(sink, summary);
    const qint64 total = device.size();
    qint64 nextProgress = kProgressStep;
    // Sentences are at most 82 characters; a longer line is broken.
    char line[512];
    qint64 lineNumber = 0;
    double dayOffset = 0;
    bool anyTime = false;
    double lastTimeOfDay = 0;
    // A GGA waits for the RMC of its moment, which replaces it.
    bool ggaPending = false;
    cFix pendingGga;
    double lastRmcTime = -1;
    // Sentences give only a time of day. After 86399 a time of 1 is read as past midnight and
    // becomes 86401; a small step back, from 500 to 498, adds no day and is left for the timeline
    // to drop. lastTimeOfDay is taken before the offset is added, so that it compares with the
    // next raw time.
    auto timed = [&](cFix &fix) {
        if (anyTime && fix.time < lastTimeOfDay - kDay / 2)
            dayOffset += kDay;
        anyTime = true;
        lastTimeOfDay = fix.time;
        fix.time += dayOffset;
    };
    auto flushGga = [&] {
        if (ggaPending)
            timeline.add(pendingGga);
        ggaPending = false;
    };
    for (;;) {
        const qint64 length = device.readLine(line, sizeof line);
        if (length <= 0)
            break;
        ++lineNumber;
        // The last line of a log may lack its newline, so a missing one marks an overlong line
        // only when more data follows.
        if (line[length - 1] != '\n' && !device.atEnd()) {
            // Too long: the rest of the line goes too.
            char rest[512];
            qint64 more;
            do
                more = device.readLine(rest, sizeof rest);
            while (more > 0 && rest[more - 1] != '\n');
            ++summary.broken;
            continue;
        }
        cFix fix;
        switch (parseSentence(line, line + length, fix)) {
        case Sentence::Other:
            break;
        case Sentence::Broken:
            ++summary.broken;
            break;
        case Sentence::Invalid:
            ++summary.invalid;
            break;
        case Sentence::Rmc:
            timed(fix);
            // The RMC wins over a GGA of the same time because it can bring speed and course. A
            // waiting GGA of another time is delivered first, which keeps the order of the log.
            if (ggaPending && pendingGga.time == fix.time)
                ggaPending = false;
            flushGga();
            lastRmcTime = fix.time;
            timeline.add(fix);
            break;
        case Sentence::Gga:
            timed(fix);
            // Here the RMC of the moment came first and has been passed on. Leaving now keeps the
            // GGA out of the broken count, where the timeline would put it as a repeated time.
            if (fix.time == lastRmcTime)
                break;
            flushGga();
            pendingGga = fix;
            ggaPending = true;
            break;
        }
        // The next mark is set from the current position, so two reports lie at least 1 MiB apart.
        // A cancelled reading returns with ok false and no error text.
        if (progress && device.pos() >= nextProgress) {
            nextProgress = device.pos() + kProgressStep;
            if (!progress(device.pos(), total)) {
                summary.cancelled = true;
                return summary;
            }
        }
    }
    // A GGA at the end of the log has no later sentence to release it.
    flushGga();
    if (summary.fixes == 0) {
        summary.error = summary.invalid > 0
            ? placed(name, 0,
                tr("the log holds only invalid fixes (%1 invalid, %2 broken lines)")
                    .arg(summary.invalid)
                    .arg(summary.broken))
            : placed(name, 0, tr("the log holds no fix (no RMC or GGA sentence; %1 broken lines)").arg(summary.broken));
        return summary;
    }
    summary.ok = true;
    return summary;
}

namespace {

// Elements without a namespace are accepted along with GPX 1.0 and 1.1. Those of other namespaces
// are not, so an extension's element named like a point or a speed is not taken for one.
bool isGpxNamespace(const QStringRef &uri)
{
    return uri.isEmpty() || uri == QLatin1String("http://www.topografix.com/GPX/1/0")
        || uri == QLatin1String("http://www.topografix.com/GPX/1/1");
}

} // namespace

cDriveReader::Summary cDriveReader::readGpx(
    QIODevice &device, const QString &name, double speed, const Sink &sink, const Progress &progress)
{
    Summary summary;
    cTimeline timeline(sink, summary);
    const qint64 total = device.size();
    qint64 nextProgress = kProgressStep;
    QXmlStreamReader xml(&device);
    auto fail = [&](qint64 line, const QString &message) {
        summary.error = placed(name, line, message);
        return summary;
    };

    bool sawRoot = false;
    bool anyPoint = false;
    cFix previous;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (!sawRoot) {
            if (xml.name() != QLatin1String("gpx") || !isGpxNamespace(xml.namespaceUri()))
                return fail(xml.lineNumber(),
                    tr("this is not a GPX file (its root element is <%1>)").arg(xml.qualifiedName().toString()));
            sawRoot = true;
            continue;
        }
        // The loop meets start elements at whatever depth they lie, so tracks, segments and routes
        // need no code of their own: their points form one drive in the order of the file.
        const bool trackPoint = xml.name() == QLatin1String("trkpt");
        if ((!trackPoint && xml.name() != QLatin1String("rtept")) || !isGpxNamespace(xml.namespaceUri()))
            continue;
        const qint64 line = xml.lineNumber();
        bool latOk = false;
        bool lonOk = false;
        cFix fix;
        // A missing attribute reads as empty text, which does not convert, so it ends in the same
        // error as a malformed number.
        fix.lat = xml.attributes().value(QLatin1String("lat")).toDouble(&latOk);
        fix.lon = xml.attributes().value(QLatin1String("lon")).toDouble(&lonOk);
        if (!latOk || !lonOk || std::fabs(fix.lat) > 90 || std::fabs(fix.lon) > 180)
            return fail(line, tr("the point has no valid lat and lon"));
        bool hasTime = false;
        // The point's own children; extensions and elevation are passed over.
        while (xml.readNextStartElement()) {
            if (!isGpxNamespace(xml.namespaceUri())) {
                xml.skipCurrentElement();
                continue;
            }
            const QStringRef child = xml.name();
            // The time of a route point falls through to the last branch and is skipped, so route
            // points move at the given speed even if they carry times.
            if (child == QLatin1String("time") && trackPoint) {
                const QString text = xml.readElementText().trimmed();
                const QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
                if (!when.isValid())
                    return fail(xml.lineNumber(), tr("the time \"%1\" is not an ISO 8601 time").arg(text));
                // Seconds since the epoch with milliseconds kept; cDriveModel subtracts the time
                // of the first fix itself.
                fix.time = when.toMSecsSinceEpoch() / 1000.0;
                hasTime = true;
            } else if (child == QLatin1String("speed") || child == QLatin1String("course")) {
                const bool isSpeed = child == QLatin1String("speed");
                bool ok = false;
                const double value = xml.readElementText().trimmed().toDouble(&ok);
                if (!ok || value < 0)
                    return fail(xml.lineNumber(),
                        tr("the %1 is not a number of at least 0")
                            .arg(isSpeed ? QStringLiteral("speed") : QStringLiteral("course")));
                (isSpeed ? fix.speed : fix.course) = value;
            } else {
                xml.skipCurrentElement();
            }
        }
        // An XML error ends the loop over the children too, perhaps halfway through the point. The
        // point is dropped, and the error is reported after the main loop.
        if (xml.hasError())
            break;
        if (!hasTime) {
            if (!(speed > 0))
                return fail(line,
                    trackPoint ? tr("the track point has no time; give a speed for points without time")
                               : tr("route points have no time; give a speed to drive them at"));
            // A point 100 m on at 20 m/s comes 5 s after the previous one, and a first point gets
            // 0. Points at distance 0 get equal times, so the timeline drops the second.
            fix.time
                = anyPoint ? previous.time + sphereDistance(previous.lon, previous.lat, fix.lon, fix.lat) / speed : 0;
        }
        anyPoint = true;
        // Updated even when the timeline drops the fix, so the next distance starts from the last
        // point read.
        previous = fix;
        timeline.add(fix);
        if (progress && device.pos() >= nextProgress) {
            nextProgress = device.pos() + kProgressStep;
            if (!progress(device.pos(), total)) {
                summary.cancelled = true;
                return summary;
            }
        }
    }
    if (xml.hasError())
        return fail(xml.lineNumber(), xml.errorString());
    if (!sawRoot)
        return fail(0, tr("this is not a GPX file (it holds no element)"));
    if (summary.fixes == 0)
        return fail(0, anyPoint ? tr("the file holds no usable point") : tr("the file holds no track or route point"));
    summary.ok = true;
    return summary;
}
