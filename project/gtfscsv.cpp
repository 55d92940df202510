/*
 * Turns the bytes of a device into records of fields, holding just the unread part of the input.
 * next() asks parseRecord() for the record at m_begin; when the bytes held end too early, fill()
 * reads more and the record is parsed again from its start. Plain records become views into
 * m_buffer, while one with a quote goes to parseQuoted(), which builds its fields in m_unquoted.
 * readHeader() has to come first, since it fills the names that column() searches.
 */
#include "gtfscsv.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__) && defined(__GNUC__)
#include <emmintrin.h>
#endif

cGtfsCsvReader::cGtfsCsvReader(QIODevice *device, const QString &file, int chunk)
    : m_device(device)
    , m_file(file)
    , m_chunk(std::max(chunk, 1))
{
}

cGtfsCsvReader::cGtfsCsvReader(std::unique_ptr<QIODevice> device, const QString &file, int chunk)
    : cGtfsCsvReader(device.get(), file, chunk)
{
    m_owned = std::move(device);
}

cGtfsCsvReader::~cGtfsCsvReader() = default;

bool cGtfsCsvReader::readHeader()
{
    // A small chunk or a short read may bring fewer than the three bytes of the mark, so this
    // reads on until they are there or the input ends.
    while (m_end - m_begin < 3 && !m_eof) {
        if (!fill())
            return false;
    }
    if (m_end - m_begin >= 3 && std::memcmp(m_buffer.data() + m_begin, "\xEF\xBB\xBF", 3) == 0)
        m_begin += 3;
    if (!next()) {
        if (!failed())
            m_error = tr("%1 is empty").arg(m_file);
        return false;
    }
    m_header.clear();
    for (std::string_view name : m_fields) {
        // Some writers put a blank after each comma of the header.
        while (!name.empty() && (name.front() == ' ' || name.front() == '\t'))
            name.remove_prefix(1);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
            name.remove_suffix(1);
        // Copied, as the views in m_fields do not outlast the next record.
        m_header.emplace_back(name);
    }
    return true;
}

int cGtfsCsvReader::column(std::string_view name) const
{
    const auto found = std::find(m_header.begin(), m_header.end(), name);
    return found == m_header.end() ? -1 : int(found - m_header.begin());
}

bool cGtfsCsvReader::requireColumn(std::string_view name, int &index)
{
    index = column(name);
    if (index >= 0)
        return true;
    return fail(tr("the column %1 is missing").arg(QString::fromUtf8(name.data(), int(name.size()))));
}

QString cGtfsCsvReader::text(int column) const
{
    const std::string_view value = field(column);
    return QString::fromUtf8(value.data(), int(value.size()));
}

bool cGtfsCsvReader::fail(const QString &message)
{
    m_error = at(m_file, m_line, message);
    return false;
}

QString cGtfsCsvReader::at(const QString &file, qint64 line, const QString &message)
{
    return tr("%1, line %2: %3").arg(file, QString::number(line), message);
}

bool cGtfsCsvReader::next()
{
    if (failed())
        return false;
    for (;;) {
        switch (parseRecord()) {
        case Parse::Record:
            return true;
        case Parse::Blank:
            break;
        case Parse::End:
        case Parse::Failed:
            return false;
        case Parse::NeedMore:
            if (!fill())
                return false;
            break;
        }
    }
}

bool cGtfsCsvReader::fill()
{
    // Moving the unfinished record to the front makes m_end its length so far. It also overwrites
    // what the fields of the last plain record point to, which is why they last just until next().
    if (m_begin > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    if (qint64(m_end) >= kMaxRecord) {
        // The record was not parsed to its end, so m_line still names an earlier one.
        m_line = m_nextLine;
        return fail(tr("a record is longer than %1 MB").arg(kMaxRecord >> 20));
    }
    // A record that outgrows the buffer doubles the read, so that parsing it
    // again from its start after each read costs no more than reading it.
    const std::size_t want = std::max(std::size_t(m_chunk), m_end);
    // With a chunk of 1 MB and 3 MB of a record held, this reads up to 3 MB more into a buffer of
    // at least 6 MB. The buffer may move, so positions in it are kept as offsets.
    if (m_buffer.size() < m_end + want)
        m_buffer.resize(m_end + want);
    const qint64 got = m_device->read(m_buffer.data() + m_end, qint64(want));
    if (got < 0) {
        m_error = tr("%1 cannot be read: %2").arg(m_file, m_device->errorString());
        return false;
    }
    if (got == 0)
        m_eof = true;
    m_end += std::size_t(got);
    m_read += got;
    if (m_progress && !m_progress(m_read)) {
        m_cancelled = true;
        return false;
    }
    return true;
}

cGtfsCsvReader::Parse cGtfsCsvReader::parseRecord()
{
    const char *start = m_buffer.data() + m_begin;
    const char *end = m_buffer.data() + m_end;
    if (start == end)
        return m_eof ? Parse::End : Parse::NeedMore;
    // Most lines hold no quote: their fields are the text between commas,
    // read in place. One pass finds the commas and the line's end, sixteen
    // bytes at a time where the processor can, and leaves the line to
    // parseQuoted() at its first quote.
    m_fields.clear();
    const char *fieldStart = start;
    const char *p = start;
    const char *newline = nullptr;
#if defined(__SSE2__) && defined(__GNUC__)
    const __m128i commas = _mm_set1_epi8(',');
    const __m128i breaks = _mm_set1_epi8('\n');
    const __m128i quotes = _mm_set1_epi8('"');
    for (; !newline && end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i marks = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, commas), _mm_cmpeq_epi8(bytes, breaks)),
            _mm_cmpeq_epi8(bytes, quotes));
        // Clearing the lowest set bit each time visits the marks from left to right: for marks at
        // bytes 2 and 5 the mask is 36, giving byte 2, then 32, giving byte 5, then 0.
        for (unsigned mask = unsigned(_mm_movemask_epi8(marks)); mask != 0; mask &= mask - 1) {
            const char *at = p + __builtin_ctz(mask);
            if (*at == ',') {
                m_fields.emplace_back(fieldStart, std::size_t(at - fieldStart));
                fieldStart = at + 1;
            } else if (*at == '"') {
                return parseQuoted();
            } else {
                newline = at;
                break;
            }
        }
    }
#endif
    for (; !newline && p < end; ++p) {
        const char c = *p;
        if (c == ',') {
            m_fields.emplace_back(fieldStart, std::size_t(p - fieldStart));
            fieldStart = p + 1;
        } else if (c == '\n') {
            newline = p;
        } else if (c == '"') {
            return parseQuoted();
        }
    }
    // m_begin and the line count are still untouched here, so the same record can be parsed again
    // once more bytes are there.
    if (!newline && !m_eof)
        return Parse::NeedMore;
    const char *stop = newline ? newline : end;
    if (stop > start && stop[-1] == '\r')
        --stop;
    m_line = m_nextLine++;
    m_begin = std::size_t((newline ? newline + 1 : end) - m_buffer.data());
    if (stop == start)
        return Parse::Blank;
    // The last field has no comma after it: the line a,b, gives three fields, the third one empty.
    m_fields.emplace_back(fieldStart, std::size_t(stop - fieldStart));
    return Parse::Record;
}

cGtfsCsvReader::Parse cGtfsCsvReader::parseQuoted()
{
    const char *start = m_buffer.data() + m_begin;
    const char *end = m_buffer.data() + m_end;
    // m_unquoted may move as it grows, so the fields are noted as offsets and turned into views
    // once it is complete.
    m_unquoted.clear();
    m_spans.clear();
    std::size_t fieldStart = 0;
    bool quoted = false;
    bool atFieldStart = true;
    qint64 breaks = 0;
    const char *p = start;
    // A quote opens a quoted field only at the start of a field; elsewhere
    // it is taken as it stands, as is text after a closing quote.
    for (; p < end; ++p) {
        const char c = *p;
        if (quoted) {
            // The next byte decides whether a quote is doubled or closes the field, and whether a
            // CR belongs to a line break, so neither can be judged while it is the last byte held.
            if (p + 1 == end && !m_eof && (c == '"' || c == '\r'))
                return Parse::NeedMore;
            if (c == '\r' && p + 1 < end && p[1] == '\n')
                continue;
            if (c != '"') {
                breaks += c == '\n' ? 1 : 0;
                m_unquoted += c;
            } else if (p + 1 < end && p[1] == '"') {
                m_unquoted += '"';
                ++p;
            } else {
                quoted = false;
            }
            continue;
        }
        if (c == '\n')
            break;
        if (c == ',') {
            m_spans.emplace_back(fieldStart, m_unquoted.size() - fieldStart);
            fieldStart = m_unquoted.size();
            atFieldStart = true;
            continue;
        }
        // So 5" pipe keeps its quote, and "ab"cd becomes abcd.
        if (c == '"' && atFieldStart) {
            quoted = true;
            atFieldStart = false;
            continue;
        }
        if (c == '\r') {
            if (p + 1 == end && !m_eof)
                return Parse::NeedMore;
            if (p + 1 == end || p[1] == '\n')
                continue;
        }
        atFieldStart = false;
        m_unquoted += c;
    }
    if (p == end && !m_eof)
        return Parse::NeedMore;
    m_line = m_nextLine;
    // A line break inside quotes does not end the loop, so a quote still open here means the end
    // of the input. m_line, set just above, makes the message name the line where the record
    // begins.
    if (quoted) {
        fail(tr("a quoted field is not closed"));
        return Parse::Failed;
    }
    m_spans.emplace_back(fieldStart, m_unquoted.size() - fieldStart);
    m_nextLine += 1 + breaks;
    m_begin = std::size_t((p < end ? p + 1 : end) - m_buffer.data());
    m_fields.clear();
    for (const auto &[offset, size] : m_spans)
        m_fields.emplace_back(m_unquoted.data() + offset, size);
    return Parse::Record;
}
