#include "drivereader.h"

#include "safefile.h"
#include <QDateTime>

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#ifndef Q_OS_WIN
#include <cerrno>
#include <unistd.h>
#endif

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
    // Up to 15 digits the whole number is exact in a double however it is
    // added up: in an integer, then divided by a power of ten, also exact.
    static constexpr double kPowers[]
        = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15 };
    quint64 digitsValue = 0;
    int digits = 0;
    int decimals = 0;
    bool point = false;
    for (const char *p = begin; p < end; ++p) {
        if (*p >= '0' && *p <= '9') {
            digitsValue = digitsValue * 10 + quint64(*p - '0');
            ++digits;
            decimals += point ? 1 : 0;
        } else if (*p == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (digits <= 15) {
        const double whole = double(digitsValue);
        value = (negative ? -whole : whole) / kPowers[decimals];
        return digits > 0;
    }
    double whole = 0;
    double scale = 1;
    point = false;
    for (const char *p = begin; p < end; ++p) {
        if (*p == '.') {
            point = true;
            continue;
        }
        whole = whole * 10 + (*p - '0');
        if (point)
            scale *= 10;
    }
    value = (negative ? -whole : whole) / scale;
    return true;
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
    while (end > line && (end[-1] == '\n' || end[-1] == '\r' || end[-1] == ' '))
        --end;
    if (end == line)
        return Sentence::Other;
    if (*line != '$')
        return Sentence::Broken;
    const char *body = line + 1;
    // One pass over the body: the checksum up to the first '*', and the
    // fields between the commas before it (24 at most, the last ending at
    // its comma).
    Field fields[24];
    int count = 0;
    unsigned char sum = 0;
    const char *star = nullptr;
    const char *field = body;
    for (const char *p = body; p < end; ++p) {
        const char c = *p;
        if (c == '*') {
            star = p;
            break;
        }
        sum ^= static_cast<unsigned char>(c);
        if (c == ',' && count < 24) {
            fields[count++] = { field, p };
            field = p + 1;
        }
    }
    if (star) {
        if (end - star != 3)
            return Sentence::Broken;
        const int high = hexDigit(star[1]);
        const int low = hexDigit(star[2]);
        if (high < 0 || low < 0 || sum != high * 16 + low)
            return Sentence::Broken;
        end = star;
    }
    if (count < 24)
        fields[count++] = { field, end };
    const Field &address = fields[0];
    if (address.end - address.begin != 5)
        return Sentence::Other;
    const char *type = address.begin + 2;
    const bool rmc = std::memcmp(type, "RMC", 3) == 0;
    const bool gga = std::memcmp(type, "GGA", 3) == 0;
    if (!rmc && !gga)
        return Sentence::Other;
    if (count < (rmc ? 10 : 7))
        return Sentence::Broken;
    // RMC: time, status, lat, N/S, lon, E/W, knots, course, date[, variation, E/W, mode].
    // GGA: time, lat, N/S, lon, E/W, quality, ...
    const int position = rmc ? 3 : 2;
    if (rmc && (fields[2].is('V') || (count > 12 && fields[12].is('N'))))
        return Sentence::Invalid;
    if (gga && fields[6].is('0'))
        return Sentence::Invalid;
    if ((rmc && !fields[2].is('A')) || fields[1].empty() || fields[position].empty())
        return fields[position].empty() ? Sentence::Invalid : Sentence::Broken;
    if (!parseTime(fields[1], fix.time) || !parseAngle(fields[position], fields[position + 1], 2, 'S', 'N', 90, fix.lat)
        || !parseAngle(fields[position + 2], fields[position + 3], 3, 'W', 'E', 180, fix.lon))
        return Sentence::Broken;
    fix.speed = kNoValue;
    fix.course = kNoValue;
    if (rmc) {
        double value;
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
    if (head.startsWith('<') || head.startsWith("\xEF\xBB\xBF<"))
        return readGpx(file, name, speed, sink, progress);
    return readNmeaFile(file, name, sink, progress);
}

namespace {

// The fixes of a log's sentences in the order they come: a time of day
// that falls back by more than half a day begins the next day, and a GGA
// waits for the RMC of its moment, which replaces it.
class cNmeaSequence
{
public:
    cNmeaSequence(const cDriveReader::Sink &sink, cDriveReader::Summary &summary)
        : m_timeline(sink, summary)
    {
    }
    void add(Sentence kind, cFix fix)
    {
        if (m_anyTime && fix.time < m_lastTimeOfDay - kDay / 2)
            m_dayOffset += kDay;
        m_anyTime = true;
        m_lastTimeOfDay = fix.time;
        fix.time += m_dayOffset;
        if (kind == Sentence::Rmc) {
            if (m_ggaPending && m_pendingGga.time == fix.time)
                m_ggaPending = false;
            finish();
            m_lastRmcTime = fix.time;
            m_timeline.add(fix);
        } else if (fix.time != m_lastRmcTime) {
            finish();
            m_pendingGga = fix;
            m_ggaPending = true;
        }
    }
    // Hands on a GGA still waiting.
    void finish()
    {
        if (m_ggaPending)
            m_timeline.add(m_pendingGga);
        m_ggaPending = false;
    }

private:
    cTimeline m_timeline;
    double m_dayOffset = 0;
    bool m_anyTime = false;
    double m_lastTimeOfDay = 0;
    bool m_ggaPending = false;
    cFix m_pendingGga;
    double m_lastRmcTime = -1;
};

// A log's line is read into a buffer of this many bytes with its line end;
// a longer line is broken.
constexpr qint64 kMaxLine = 511;

// The summary of a log read to its end: a failure when it held no fix.
cDriveReader::Summary finished(cNmeaSequence &sequence, const QString &name, cDriveReader::Summary &summary)
{
    sequence.finish();
    if (summary.fixes > 0) {
        summary.ok = true;
        return summary;
    }
    cDriveReader::Summary failed = summary;
    failed.error = summary.invalid > 0
        ? cDriveReader::placed(name, 0,
            cDriveReader::tr("the log holds only invalid fixes (%1 invalid, %2 broken lines)")
                .arg(summary.invalid)
                .arg(summary.broken))
        : cDriveReader::placed(name, 0,
            cDriveReader::tr("the log holds no fix (no RMC or GGA sentence; %1 broken lines)").arg(summary.broken));
    return failed;
}

} // namespace

cDriveReader::Summary cDriveReader::readNmea(
    QIODevice &device, const QString &name, const Sink &sink, const Progress &progress)
{
    Summary summary;
    cNmeaSequence sequence(sink, summary);
    const qint64 total = device.size();
    qint64 nextProgress = kProgressStep;
    char line[kMaxLine + 1];
    for (;;) {
        const qint64 length = device.readLine(line, sizeof line);
        if (length <= 0)
            break;
        if (line[length - 1] != '\n' && !device.atEnd()) {
            // Too long: the rest of the line goes too.
            char rest[kMaxLine + 1];
            qint64 more;
            do
                more = device.readLine(rest, sizeof rest);
            while (more > 0 && rest[more - 1] != '\n');
            ++summary.broken;
            continue;
        }
        cFix fix;
        const Sentence kind = parseSentence(line, line + length, fix);
        if (kind == Sentence::Broken)
            ++summary.broken;
        else if (kind == Sentence::Invalid)
            ++summary.invalid;
        else if (kind != Sentence::Other)
            sequence.add(kind, fix);
        if (progress && device.pos() >= nextProgress) {
            nextProgress = device.pos() + kProgressStep;
            if (!progress(device.pos(), total)) {
                summary.cancelled = true;
                return summary;
            }
        }
    }
    return finished(sequence, name, summary);
}

namespace {

// What the lines beginning in one block of a log hold, in file order.
struct cNmeaBlock
{
    static constexpr qint64 kFree = -1;
    struct Parsed
    {
        Sentence kind;
        cFix fix;
    };
    std::vector<Parsed> parsed;
    qint64 broken = 0;
    qint64 invalid = 0;
    // The block held, or kFree.
    qint64 index = kFree;
    // Told when the block is filled or freed.
    std::condition_variable changed;
};

// Block `index` of a log split every `blockBytes`: the sentences of the
// lines that begin within it, read from `data` (which holds the file from
// the byte before the block, where there is one, to kMaxLine bytes past
// it or the file's end). A line that goes on past the block is read whole,
// and the next block begins after it.
void parseNmeaBlock(const char *data, qint64 size, qint64 skip, qint64 blockEnd, bool endOfFile, cNmeaBlock &block)
{
    qint64 start = skip;
    if (skip > 0) {
        const char *newline = static_cast<const char *>(std::memchr(data, '\n', size_t(std::min(blockEnd - 1, size))));
        if (!newline)
            return;
        start = newline - data + 1;
    }
    while (start < blockEnd && start < size) {
        const qint64 available = size - start;
        const char *line = data + start;
        const char *newline = static_cast<const char *>(std::memchr(line, '\n', size_t(std::min(available, kMaxLine))));
        const char *lineEnd = newline ? newline + 1 : endOfFile && available <= kMaxLine ? data + size : nullptr;
        if (!lineEnd) {
            // Too long: the rest of the line goes too.
            ++block.broken;
            newline = static_cast<const char *>(std::memchr(line + kMaxLine, '\n', size_t(available - kMaxLine)));
            start = newline ? newline - data + 1 : size;
            continue;
        }
        start = lineEnd - data;
        // Parsed in its place: most lines are fixes.
        cNmeaBlock::Parsed &parsed = block.parsed.emplace_back();
        parsed.kind = parseSentence(line, lineEnd, parsed.fix);
        if (parsed.kind == Sentence::Rmc || parsed.kind == Sentence::Gga)
            continue;
        if (parsed.kind == Sentence::Broken)
            ++block.broken;
        else if (parsed.kind == Sentence::Invalid)
            ++block.invalid;
        block.parsed.pop_back();
    }
}

// Reads `size` bytes at `offset`, fewer at the file's end; -1 for an error.
// Threads read at once where the system reads at an offset without moving
// a shared position.
qint64 readAt(QFile &file, std::mutex &mutex, qint64 offset, char *data, qint64 size)
{
#ifdef Q_OS_WIN
    std::lock_guard<std::mutex> lock(mutex);
    if (!file.seek(offset))
        return -1;
    qint64 done = 0;
    while (done < size) {
        const qint64 got = file.read(data + done, size - done);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
#else
    Q_UNUSED(mutex);
    qint64 done = 0;
    while (done < size) {
        const ssize_t got = ::pread(file.handle(), data + done, size_t(size - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
#endif
}

} // namespace

cDriveReader::Summary cDriveReader::readNmeaFile(
    QFile &file, const QString &name, const Sink &sink, const Progress &progress, int threads, qint64 blockBytes)
{
    Summary summary;
    cNmeaSequence sequence(sink, summary);
    const qint64 total = file.size();
    if (blockBytes <= 0)
        blockBytes = kNmeaBlockBytes;
    const qint64 blocks = (total + blockBytes - 1) / blockBytes;
    if (threads < 0)
        threads = int(std::min<unsigned>(std::max(1u, std::thread::hardware_concurrency()), kNmeaThreads));
    threads = int(std::max<qint64>(0, std::min<qint64>(threads, blocks - 1)));
    // Block k is read by whichever thread is free into ring[k % slotCount],
    // and this thread hands the ring's fixes on in order; with two slots more
    // than threads, a thread seldom waits for a slot to be handed on.
    const size_t slotCount = size_t(std::max(1, threads + 2));
    std::vector<cNmeaBlock> ring(slotCount);
    for (cNmeaBlock &block : ring)
        block.parsed.reserve(size_t(blockBytes / 64));
    std::mutex mutex;
    qint64 next = 0;
    qint64 handedOn = 0;
    bool stop = false;
    bool failed = false;
    // Fills `block` with block `index`, read in four pieces to keep the
    // threads' buffers small; false when the file cannot be read.
    const qint64 pieceBytes = std::max<qint64>(1, blockBytes / 4);
    auto fill = [&](qint64 index, std::vector<char> &buffer, cNmeaBlock &block) {
        const qint64 blockEnd = std::min(total, (index + 1) * blockBytes);
        for (qint64 begin = index * blockBytes; begin < blockEnd; begin += pieceBytes) {
            const qint64 from = std::max<qint64>(0, begin - 1);
            const qint64 want = std::min(total, begin + pieceBytes + kMaxLine) - from;
            const qint64 got = readAt(file, mutex, from, buffer.data(), want);
            if (got < 0)
                return false;
            // A file cut short while it is read ends where it was cut.
            const bool cut = got < want;
            parseNmeaBlock(buffer.data(), got, begin - from, std::min(blockEnd, begin + pieceBytes) - from,
                cut || from + got == total, block);
            if (cut)
                break;
        }
        return true;
    };
    const size_t bufferBytes = size_t(pieceBytes + kMaxLine + 1);
    std::vector<std::vector<char>> buffers(size_t(std::max(threads, 1)), std::vector<char>(bufferBytes));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (;;) {
                std::unique_lock<std::mutex> lock(mutex);
                const qint64 index = next++;
                if (stop || index >= blocks)
                    return;
                cNmeaBlock &block = ring[size_t(index) % slotCount];
                // The slot is this block's once the block before it there is handed on.
                block.changed.wait(lock, [&] { return stop || index < handedOn + qint64(slotCount); });
                if (stop)
                    return;
                lock.unlock();
                const bool ok = fill(index, buffers[size_t(t)], block);
                lock.lock();
                block.index = index;
                failed = failed || !ok;
                block.changed.notify_all();
            }
        });
    }
    auto finishWorkers = [&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        for (cNmeaBlock &block : ring)
            block.changed.notify_all();
        for (std::thread &worker : workers)
            worker.join();
    };
    qint64 nextProgress = kProgressStep;
    for (qint64 index = 0; index < blocks; ++index) {
        cNmeaBlock &block = ring[size_t(index) % slotCount];
        bool ok = true;
        if (threads == 0) {
            ok = fill(index, buffers.front(), block);
        } else {
            std::unique_lock<std::mutex> lock(mutex);
            block.changed.wait(lock, [&] { return block.index == index; });
            ok = !failed;
        }
        // As when reading line by line, the log ends where it cannot be read.
        if (!ok)
            break;
        summary.broken += block.broken;
        summary.invalid += block.invalid;
        for (const cNmeaBlock::Parsed &parsed : block.parsed)
            sequence.add(parsed.kind, parsed.fix);
        block.parsed.clear();
        block.broken = block.invalid = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            block.index = cNmeaBlock::kFree;
            handedOn = index + 1;
        }
        block.changed.notify_all();
        const qint64 done = std::min(total, (index + 1) * blockBytes);
        if (progress && done >= nextProgress) {
            nextProgress = done + kProgressStep;
            if (!progress(done, total)) {
                finishWorkers();
                summary.cancelled = true;
                return summary;
            }
        }
    }
    finishWorkers();
    return finished(sequence, name, summary);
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
