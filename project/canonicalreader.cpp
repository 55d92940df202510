#include "canonicalreader.h"

#include "recordfields.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace canonical {

namespace {

// Keys the texts use, all of them constants of the function that builds the
// table; more than there are.
constexpr qint64 kKeyConstants = 64;
// How many stops are read between two questions to stopCheck.
constexpr int kStopsPerCheck = 256;

// Thrown at the first byte that is not what the writer writes there.
struct cNotCanonical
{
};

// Thrown when stopCheck says to end.
struct cStopped
{
};

// One compiled Lua function's view of its literals: how many constants it
// may hold, and the sign of its zero. Lua keeps one constant for 0 and -0
// (they are equal keys of its constant table), so a function's zeros all
// have the sign of the first zero it meets.
struct cFunction
{
    qint64 literals = kKeyConstants;
    int zeroSign = 0;

    void literal()
    {
        if (++literals > kMostConstants)
            throw cNotCanonical();
    }

    double constant(double value)
    {
        literal();
        if (value != 0)
            return value;
        if (zeroSign == 0)
            zeroSign = std::signbit(value) ? -1 : 1;
        return zeroSign < 0 ? -0.0 : 0.0;
    }
};

class cReader
{
public:
    cReader(const QByteArray &text, const cStopCheck &stopCheck)
        : m_at(text.constData())
        , m_end(text.constData() + text.size())
        , m_stopCheck(stopCheck)
    {
    }

    void project(cProject &project);
    void routeScript(cRoute &route);

private:
    template <std::size_t N> void expect(const char (&literal)[N])
    {
        if (!next(literal))
            throw cNotCanonical();
    }

    // Takes `literal` when the text goes on with it.
    template <std::size_t N> bool next(const char (&literal)[N])
    {
        constexpr std::size_t length = N - 1;
        if (std::size_t(m_end - m_at) < length || std::memcmp(m_at, literal, length) != 0)
            return false;
        m_at += length;
        return true;
    }

    void end()
    {
        if (m_at != m_end)
            throw cNotCanonical();
    }

    QString string();
    QUuid identifier();
    // A number as luaNumber() writes it.
    double number();
    // A whole number as QString::number(int) writes it.
    double whole();
    // The digits of a number without its sign, as the writer writes them.
    double unsignedNumber();
    double coordinate(bool deviceForm);

    void route(cRoute &route, bool deviceForm);
    cBaseSetFields baseSet();
    void branch(cBranch &branch, bool deviceForm);
    void stop(cStop &stop, bool deviceForm);
    void countStop();

    const char *m_at;
    const char *const m_end;
    const cStopCheck &m_stopCheck;
    cFunction m_function;
    int m_uncheckedStops = 0;
};

QString cReader::string()
{
    expect("'");
    const char *const start = m_at;
    bool ascii = true;
    bool escaped = false;
    for (;; ++m_at) {
        if (m_at == m_end)
            throw cNotCanonical();
        const char c = *m_at;
        if (c == '\'')
            break;
        // Lua refuses a line break inside a quoted string.
        if (c == '\n' || c == '\r')
            throw cNotCanonical();
        if (c == '\\') {
            escaped = true;
            if (++m_at == m_end)
                throw cNotCanonical();
        }
        ascii = ascii && (static_cast<unsigned char>(c) < 0x80);
    }
    const char *const stop = m_at++;
    m_function.literal();
    if (!escaped) {
        const int length = int(stop - start);
        // ASCII reads alike in every local encoding.
        return ascii ? QString::fromLatin1(start, length) : QString::fromLocal8Bit(start, length);
    }
    // The escapes luaStringBody() writes; Lua's others are left to Lua.
    QByteArray bytes;
    bytes.reserve(int(stop - start));
    for (const char *p = start; p < stop; ++p) {
        if (*p != '\\') {
            bytes += *p;
            continue;
        }
        switch (*++p) {
        case '\\':
            bytes += '\\';
            break;
        case '\'':
            bytes += '\'';
            break;
        case 'n':
            bytes += '\n';
            break;
        case 'r':
            bytes += '\r';
            break;
        default:
            throw cNotCanonical();
        }
    }
    // With its length: a zero byte is part of the string.
    return QString::fromLocal8Bit(bytes.constData(), bytes.size());
}

QUuid cReader::identifier()
{
    // "{8-4-4-4-12}" in hexadecimal digits, as QUuid::toString() writes it.
    constexpr int kLength = 38;
    expect("'");
    if (m_end - m_at < kLength + 1 || m_at[kLength] != '\'')
        throw cNotCanonical();
    for (int i = 0; i < kLength; ++i) {
        const char c = m_at[i];
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        const bool ok = i == 0 ? c == '{'
            : i == kLength - 1 ? c == '}'
            : dash             ? c == '-'
                               : (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!ok)
            throw cNotCanonical();
    }
    const QUuid id = QUuid::fromString(QLatin1String(m_at, kLength));
    m_at += kLength + 1;
    m_function.literal();
    return id;
}

double cReader::unsignedNumber()
{
    // digits [. digits] [e (+|-) digits]
    const char *const start = m_at;
    const auto digits = [this]() {
        const char *const first = m_at;
        while (m_at < m_end && *m_at >= '0' && *m_at <= '9')
            ++m_at;
        if (m_at == first)
            throw cNotCanonical();
    };
    digits();
    if (next("."))
        digits();
    if (next("e")) {
        if (!next("+") && !next("-"))
            throw cNotCanonical();
        digits();
    }
    // What follows a number is never a letter, a digit or a point in the
    // writer's text; Lua would read those as part of the number.
    if (m_at < m_end && (std::isalnum(static_cast<unsigned char>(*m_at)) || *m_at == '_' || *m_at == '.'))
        throw cNotCanonical();
    double value = 0;
    const std::from_chars_result read = std::from_chars(start, m_at, value);
    if (read.ec != std::errc() || read.ptr != m_at)
        throw cNotCanonical();
    return value;
}

double cReader::number()
{
    // Lua reads "-x" as the negation of x, folded into one constant.
    if (next("-"))
        return m_function.constant(-unsignedNumber());
    if (next("(")) {
        // The divisions by zero that stand for NaN and the infinities; their
        // operands are constants, the result is not.
        double numerator;
        if (next("0/0)"))
            numerator = 0;
        else if (next("1/0)"))
            numerator = 1;
        else if (next("-1/0)"))
            numerator = -1;
        else
            throw cNotCanonical();
        // Lua takes the divisor first.
        m_function.constant(0.0);
        m_function.constant(numerator);
        return numerator == 0 ? std::numeric_limits<double>::quiet_NaN()
                              : numerator * std::numeric_limits<double>::infinity();
    }
    return m_function.constant(unsignedNumber());
}

double cReader::whole()
{
    const bool negative = next("-");
    const char *const start = m_at;
    const double value = unsignedNumber();
    for (const char *p = start; p < m_at; ++p) {
        if (*p < '0' || *p > '9')
            throw cNotCanonical();
    }
    return m_function.constant(negative ? -value : value);
}

double cReader::coordinate(bool deviceForm)
{
    const double value = number();
    if (!deviceForm)
        return value;
    expect(" * 3600000.0");
    // Lua folds the product of two constants into one, unless it is no
    // number; either way the value is the product.
    m_function.literal();
    const double product = value * 3600000.0;
    return product == product ? m_function.constant(product) : product;
}

void cReader::countStop()
{
    if (++m_uncheckedStops < kStopsPerCheck)
        return;
    m_uncheckedStops = 0;
    if (mustStop(m_stopCheck))
        throw cStopped();
}

void cReader::project(cProject &project)
{
    cProjectFields fields;
    expect("project =\n{\n  id = ");
    fields.id = identifier();
    expect(",\n  version = ");
    fields.version = whole();
    expect(",\n\n  routes =\n  {\n\n");
    fields.hasRoutes = true;
    if (!projectFromFields(project, std::move(fields)))
        throw cNotCanonical();

    const cFunction outer = m_function;
    const bool routeFunctions = next("(function() return ");
    qint64 functions = 0;
    while (!next("  }\n}\n")) {
        if (routeFunctions && functions > 0)
            expect("(function() return ");
        if (routeFunctions) {
            // Each route brings its own constants, and is a function of the chunk's.
            if (++functions > kMostConstants)
                throw cNotCanonical();
            m_function = cFunction();
        }
        project.routes.append(cRoute());
        route(project.routes.last(), false);
        if (routeFunctions)
            expect("end)(),\n\n");
        else
            expect(",\n\n");
        if (routeFunctions)
            m_function = outer;
        if (mustStop(m_stopCheck))
            throw cStopped();
    }
    end();
}

void cReader::routeScript(cRoute &route)
{
    expect("route =\n");
    this->route(route, true);
    end();
}

void cReader::route(cRoute &route, bool deviceForm)
{
    cRouteFields fields;
    expect("{\n  version = 1,\n\n  id = ");
    // The route's own version is not read.
    m_function.constant(1);
    fields.id = identifier();
    expect(",\n  name = ");
    fields.name = string();
    expect(",\n  short_name = ");
    fields.short_name = string();
    expect(",\n\n  type = ");
    fields.type = string();
    expect(",\n\n  play_sound = ");
    fields.play_sound = next("true") ? true : next("false") ? false : throw cNotCanonical();
    expect(",\n  display_text = ");
    fields.display_text = next("true") ? true : next("false") ? false : throw cNotCanonical();
    expect(",\n\n  base_sound =\n  {\n");
    fields.base_sound = baseSet();
    expect("  },\n\n  base_text =\n  {\n");
    fields.base_text = baseSet();
    expect("  },\n\n  stops =\n  {\n\n    direct =\n");
    if (!routeFromFields(route, std::move(fields), deviceForm))
        throw cNotCanonical();
    branch(route.direct, deviceForm);
    expect("\n    reverse =\n");
    branch(route.reverse, deviceForm);
    expect("\n  },\n\n  events =\n  {\n  },\n}\n");
}

cBaseSetFields cReader::baseSet()
{
    cBaseSetFields set;
    expect("    current = ");
    set.current = string();
    expect(",\n    next = ");
    set.next = string();
    expect(",\n    last = ");
    set.last = string();
    expect(",\n");
    return set;
}

void cReader::branch(cBranch &branch, bool deviceForm)
{
    expect("    {\n");
    std::optional<QString> first;
    std::optional<QString> last;
    if (next("      first = ")) {
        first = string();
        expect(",\n");
    }
    if (next("      last = ")) {
        last = string();
        expect(",\n");
    }
    expect("\n");
    branchFromFields(branch, std::move(first), std::move(last));
    while (!next("    },\n")) {
        branch.stops.append(cStop());
        stop(branch.stops.last(), deviceForm);
        countStop();
    }
}

void cReader::stop(cStop &stop, bool deviceForm)
{
    cStopFields fields;
    expect("      {\n");
    if (!deviceForm) {
        expect("        id = ");
        fields.id = identifier();
        expect(",\n");
    }
    expect("        name  = ");
    fields.name = string();
    expect(",\n");
    if (next("        full_name  = ")) {
        fields.full_name = string();
        expect(",\n");
    }
    if (next("        is_key_stop = true,\n"))
        fields.is_key_stop = true;
    expect("        sound = ");
    fields.sound = string();
    expect(",\n");
    if (next("        other_sounds = { ")) {
        fields.hasOtherSounds = true;
        do
            fields.other_sounds << string();
        while (next(", "));
        expect(" },\n");
    }
    if (next("        other_text = ")) {
        fields.other_text = string();
        expect(",\n");
    }
    expect("        zone  = \n        {\n          type = ");
    // Not read, but a constant all the same.
    string();
    fields.hasZone = true;
    fields.hasCenter = true;
    expect(",\n          center = { lon = ");
    fields.lon = coordinate(deviceForm);
    expect(", lat = ");
    fields.lat = coordinate(deviceForm);
    expect(" },\n          radius = ");
    fields.radius = whole();
    expect(",\n");
    if (next("          course = { value = ")) {
        fields.hasCourse = true;
        fields.value = whole();
        expect(", diff = ");
        fields.diff = whole();
        expect(" },\n");
    }
    expect("        },\n      },\n\n");
    if (!stopFromFields(stop, std::move(fields), deviceForm))
        throw cNotCanonical();
}

template <typename Record, typename Read> Result read(Record &record, const Read &readWhole)
{
    cHeldMessages held;
    try {
        readWhole(record);
    } catch (const cNotCanonical &) {
        record = Record();
        return Result::NotCanonical;
    } catch (const cStopped &) {
        record = Record();
        return Result::Stopped;
    }
    held.flush();
    return Result::Read;
}

} // namespace

Result readProject(const QByteArray &text, cProject &project, const cStopCheck &stopCheck)
{
    cReader reader(text, stopCheck);
    return read(project, [&](cProject &target) { reader.project(target); });
}

Result readRouteScript(const QByteArray &text, cRoute &route, const cStopCheck &stopCheck)
{
    cReader reader(text, stopCheck);
    return read(route, [&](cRoute &target) { reader.routeScript(target); });
}

qint64 routeLiterals(const cRoute &route)
{
    const auto number = [](double value) { return std::isfinite(value) ? 1 : 2; };
    // version, id, name, short name, type, the two base sets
    qint64 literals = 11;
    for (const cBranch *branch : { &route.direct, &route.reverse }) {
        literals += (branch->first.isEmpty() ? 0 : 1) + (branch->last.isEmpty() ? 0 : 1);
        for (const cStop &stop : branch->stops) {
            // id, name, sound, zone type, radius
            literals += 5 + number(stop.lon) + number(stop.lat) + stop.other_sounds.size();
            literals += (stop.full_name.isEmpty() ? 0 : 1) + (stop.other_text.isEmpty() ? 0 : 1);
            literals += stop.has_course ? 2 : 0;
        }
    }
    return literals;
}

bool fitsOneTable(const cProject &project)
{
    // id and version
    qint64 literals = kKeyConstants + 2;
    for (const cRoute &route : project.routes) {
        literals += routeLiterals(route);
        if (literals > kMostConstants)
            return false;
    }
    return true;
}

} // namespace canonical
