#include "canonicalreader.h"

#include "recordfields.h"
#include "routescript.h"

#include <QHash>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace canonical {

namespace {

// The keys the texts use (32) and the two booleans, constants of the
// function that builds the table, counted apart from the values, with room.
constexpr qint64 kKeyConstants = 40;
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

// One compiled Lua function's constants: how many it holds, and the sign
// of its zero. Lua keeps one constant for each distinct string and number
// of a function, and one for 0 and -0 (they are equal keys of its constant
// table), so a function's zeros all have the sign of the first zero it
// meets. As long as the literals could not be more than a function holds,
// they are only noted; past that, the distinct ones are counted.
class cFunction
{
public:
    void string(std::string_view body)
    {
        if (!m_distinct) {
            m_strings.push_back(body);
            grow();
        } else if (m_stringSet.insert(body).second) {
            check();
        }
    }

    // The value the function's constant gives.
    double constant(double value)
    {
        if (value == 0) {
            if (m_zeroSign == 0)
                m_zeroSign = std::signbit(value) ? -1 : 1;
            value = m_zeroSign < 0 ? -0.0 : 0.0;
        }
        if (!m_distinct) {
            m_numbers.push_back(value);
            grow();
        } else if (m_numberSet.insert(value == 0 ? 0.0 : value).second) {
            check();
        }
        return value;
    }

    // Starts another function, keeping the memory.
    void restart()
    {
        m_strings.clear();
        m_numbers.clear();
        m_stringSet.clear();
        m_numberSet.clear();
        m_distinct = false;
        m_zeroSign = 0;
    }

private:
    void grow()
    {
        if (kKeyConstants + qint64(m_strings.size() + m_numbers.size()) <= kMostConstants)
            return;
        m_distinct = true;
        m_stringSet.insert(m_strings.begin(), m_strings.end());
        for (const double number : m_numbers)
            m_numberSet.insert(number == 0 ? 0.0 : number);
        m_strings.clear();
        m_numbers.clear();
        check();
    }

    void check() const
    {
        if (kKeyConstants + qint64(m_stringSet.size() + m_numberSet.size()) > kMostConstants)
            throw cNotCanonical();
    }

    std::vector<std::string_view> m_strings;
    std::vector<double> m_numbers;
    bool m_distinct = false;
    std::unordered_set<std::string_view> m_stringSet;
    std::unordered_set<double> m_numberSet;
    int m_zeroSign = 0;
};

class cReader
{
public:
    cReader(const QByteArray &text, const cStopCheck &stopCheck, const cReleaseText &release, cRecordBudget *budget)
        : m_start(text.constData())
        , m_at(text.constData())
        , m_end(text.constData() + text.size())
        , m_stopCheck(stopCheck)
        , m_release(release)
        , m_budget(budget)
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
    // A number as luaNumber() writes it: a numeral (maybe negated), whose
    // constant the caller makes, or a division that stands for NaN or an
    // infinity.
    double numberValue(bool &numeral);
    // The same as the value of a table field.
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
    // Counts what was read against the budget, as the Lua reader counts it.
    void charge(bool taken)
    {
        if (!taken)
            throw cStopped();
    }

    const char *const m_start;
    const char *m_at;
    const char *const m_end;
    const cStopCheck &m_stopCheck;
    const cReleaseText &m_release;
    cRecordBudget *const m_budget;
    // The chunk's function, and the one of the route being read in the form
    // with a function per route.
    cFunction m_chunk;
    cFunction m_routeFunction;
    cFunction *m_function = &m_chunk;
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
    m_function->string(std::string_view(start, std::size_t(stop - start)));
    if (!escaped) {
        const int length = int(stop - start);
        // The text is UTF-8 (textencoding::utf8FileText), of which ASCII is a part.
        return ascii ? QString::fromLatin1(start, length) : QString::fromUtf8(start, length);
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
    return QString::fromUtf8(bytes.constData(), bytes.size());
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
    m_function->string(std::string_view(m_at, kLength));
    m_at += kLength + 1;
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

double cReader::numberValue(bool &numeral)
{
    numeral = true;
    // Lua reads "-x" as the negation of x, folded into one constant.
    if (next("-"))
        return -unsignedNumber();
    if (!next("("))
        return unsignedNumber();
    // The divisions by zero that stand for NaN and the infinities; their
    // operands are constants, the result is not.
    numeral = false;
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
    m_function->constant(0.0);
    m_function->constant(numerator);
    return numerator == 0 ? std::numeric_limits<double>::quiet_NaN()
                          : numerator * std::numeric_limits<double>::infinity();
}

double cReader::number()
{
    bool numeral = false;
    const double value = numberValue(numeral);
    return numeral ? m_function->constant(value) : value;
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
    return m_function->constant(negative ? -value : value);
}

double cReader::coordinate(bool deviceForm)
{
    if (!deviceForm)
        return number();
    bool numeral = false;
    const double value = numberValue(numeral);
    expect(" * 3600000.0");
    // Lua folds the product of two numerals into one constant (a finite
    // numeral's product is never NaN); a division's is computed.
    if (numeral)
        return m_function->constant(value * 3600000.0);
    m_function->constant(3600000.0);
    return value * 3600000.0;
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

    const bool routeFunctions = next("(function() return ");
    qint64 functions = 0;
    while (!next("  }\n}\n")) {
        if (routeFunctions && functions > 0)
            expect("(function() return ");
        if (routeFunctions) {
            // Each route brings its own constants, and is a function of the chunk's.
            if (++functions > kMostConstants)
                throw cNotCanonical();
            m_routeFunction.restart();
            m_function = &m_routeFunction;
        }
        project.routes.append(cRoute());
        route(project.routes.last(), false);
        m_function = &m_chunk;
        if (routeFunctions) {
            expect("end)(),\n\n");
            // Nothing of a route's text is looked at again once its function has ended.
            if (m_release)
                m_release(m_at - m_start);
        } else {
            expect(",\n\n");
        }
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
    m_function->constant(1);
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
    if (m_budget)
        charge(m_budget->takeText(route.name) && m_budget->takeText(route.short_name)
            && m_budget->takeText(route.type) && m_budget->takeBaseSet(route.base_sound)
            && m_budget->takeBaseSet(route.base_text));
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
    if (m_budget)
        charge(m_budget->takeText(branch.first) && m_budget->takeText(branch.last));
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
    if (m_budget) {
        for (const std::optional<QString> *text : { &fields.name, &fields.full_name, &fields.sound, &fields.other_text }) {
            if (*text)
                charge(m_budget->takeText(**text));
        }
        charge(m_budget->takeStop(cStop()));
        for (const QString &sound : fields.other_sounds)
            charge(m_budget->takeText(sound));
    }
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

Result readProject(const QByteArray &text, cProject &project, const cStopCheck &stopCheck,
    const cReleaseText &release, cRecordBudget *budget)
{
    cReader reader(text, stopCheck, release, budget);
    return read(project, [&](cProject &target) { reader.project(target); });
}

Result readRouteScript(const QByteArray &text, cRoute &route, const cStopCheck &stopCheck, cRecordBudget *budget)
{
    cReader reader(text, stopCheck, {}, budget);
    return read(route, [&](cRoute &target) { reader.routeScript(target); });
}

namespace {

// The literals of a route's table as the project form writes it: more
// than the distinct constants Lua makes of them.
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

// Counts distinct values in an open-addressed table of their hashes and
// the values (or, for strings, where they are), which a count of hundreds
// of thousands fills in a few milliseconds where node-based sets take ten
// times as long to fill and to free.
template <typename Key, typename Stored = Key> class cDistinct
{
public:
    void add(const Key &key)
    {
        if ((m_count + 1) * 2 > m_slots.size())
            grow();
        const uint hash = qHash(key);
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            cSlot &slot = m_slots[i];
            if (!slot.used) {
                slot = { hash, true, store(key) };
                ++m_count;
                return;
            }
            if (slot.hash == hash && load(slot.key) == key)
                return;
        }
    }
    std::size_t size() const { return m_count; }

private:
    struct cSlot
    {
        uint hash;
        bool used;
        Stored key;
    };

    static Stored store(const Key &key)
    {
        if constexpr (std::is_pointer_v<Stored>)
            return &key;
        else
            return key;
    }
    static const Key &load(const Stored &key)
    {
        if constexpr (std::is_pointer_v<Stored>)
            return *key;
        else
            return key;
    }

    void grow()
    {
        std::vector<cSlot> old(std::max<std::size_t>(1024, m_slots.size() * 2), cSlot { 0, false, Stored() });
        old.swap(m_slots);
        const std::size_t mask = m_slots.size() - 1;
        for (const cSlot &slot : old) {
            if (!slot.used)
                continue;
            std::size_t i = slot.hash & mask;
            while (m_slots[i].used)
                i = (i + 1) & mask;
            m_slots[i] = slot;
        }
    }

    std::vector<cSlot> m_slots;
    std::size_t m_count = 0;
};

// The distinct constants of the one-table text, at least as many as the
// reader counts: identifiers apart from the other strings (a name that reads
// as an identifier counts twice), numbers by their values before the writer
// rounds them to its eight digits (a rounding can only make two equal).
// The strings are those of the project, which outlives the count.
class cConstants
{
public:
    void id(const QUuid &id) { m_ids.add(id); }

    void string(const QString &text, bool optional = false)
    {
        if (!optional || !text.isEmpty())
            m_strings.add(text);
    }

    void number(double value)
    {
        if (std::isfinite(value)) {
            m_numbers.add(value == 0 ? 0.0 : value);
            return;
        }
        m_numbers.add(0.0);
        if (!std::isnan(value))
            m_numbers.add(value > 0 ? 1.0 : -1.0);
    }

    void route(const cRoute &route)
    {
        number(1);
        id(route.id);
        for (const QString *text : { &route.name, &route.short_name, &route.type, &route.base_sound.current,
                 &route.base_sound.next, &route.base_sound.last, &route.base_text.current, &route.base_text.next,
                 &route.base_text.last })
            string(*text);
        for (const cBranch *branch : { &route.direct, &route.reverse }) {
            string(branch->first, true);
            string(branch->last, true);
            for (const cStop &stop : branch->stops) {
                id(stop.id);
                string(stop.name);
                string(stop.full_name, true);
                string(stop.sound);
                for (const QString &sound : stop.other_sounds)
                    string(sound);
                string(stop.other_text, true);
                number(stop.lon);
                number(stop.lat);
                number(stop.radius);
                if (stop.has_course) {
                    number(stop.course_value);
                    number(stop.course_diff);
                }
            }
        }
    }

    bool fit() const
    {
        // "round", the zone type of every stop
        return kKeyConstants + 1 + qint64(m_ids.size() + m_strings.size() + m_numbers.size()) <= kMostConstants;
    }

private:
    cDistinct<QUuid> m_ids;
    cDistinct<QString, const QString *> m_strings;
    cDistinct<double> m_numbers;
};

} // namespace

bool fitsOneTable(const cProject &project)
{
    // id and version
    qint64 literals = kKeyConstants + 2;
    for (const cRoute &route : project.routes)
        literals += routeLiterals(route);
    if (literals <= kMostConstants)
        return true;
    cConstants constants;
    constants.id(project.id);
    constants.number(project.version);
    for (const cRoute &route : project.routes) {
        constants.route(route);
        if (!constants.fit())
            return false;
    }
    return true;
}

} // namespace canonical
