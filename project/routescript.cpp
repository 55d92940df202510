/*
 * Turns a route into Lua source and reads one back from a Lua state. Writing goes from the route
 * down through its two branches to each stop, every piece being formatted as text, with one flag
 * choosing between the project form and the device form. Reading goes down the same tables,
 * collects what it finds as optional values and leaves it to the functions that take those fields
 * to fill the records. The visitor follows the writer's conversions and omissions but hands out
 * the texts unescaped. The readers share the Lua stack, so a nested table has to be closed before
 * its sibling is opened.
 */
#include "routescript.h"

#include "luafield.h"
#include "recordfields.h"

#include <QFileInfo>
#include <QRegExp>

#include <lua.hpp>

#include <cmath>

namespace {

QString quoted(const QString &value)
{
    return QLatin1Char('\'') + luaStringBody(value) + QLatin1Char('\'');
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The device form leaves the multiplication to Lua: 0.5 degrees is written as "0.5 * 3600000.0",
// which gives 1800000 when the script runs. The degrees themselves are rounded by luaNumber() in
// both forms.
QString coordinate(double degrees, bool deviceForm)
{
    const QString number = luaNumber(degrees);
    return deviceForm ? QStringLiteral("%1 * 3600000.0").arg(number) : number;
}

QString soundPath(const QString &path, bool deviceForm)
{
    return deviceForm ? devicePath(path) : path;
}

// A line holding one optional string key; empty when the value is.
QString optionalLine(const char *lineTemplate, const QString &value)
{
    return value.isEmpty() ? QString() : QString::fromLatin1(lineTemplate).arg(luaStringBody(value));
}

// The opening and closing braces belong to this function, the key before them to the caller. A
// stop request is checked before each stop and returns with the brace still open; nothing is
// reported back, so appendRouteToLua() carries on after it and the text as a whole is no longer
// valid Lua.
void appendBranchToLua(QString &text, const cBranch &branch, bool deviceForm, const cStopCheck &stopCheck)
{
    text += QLatin1String("    {\n");
    text += optionalLine("      first = '%1',\n", branch.first);
    text += optionalLine("      last = '%1',\n", branch.last);
    text += QLatin1Char('\n');
    for (const cStop &stop : branch.stops) {
        if (mustStop(stopCheck))
            return;
        text += stopToLua(stop, deviceForm);
    }
    text += QLatin1String("    },\n");
}

} // namespace

// A backslash has to be doubled, or Lua would read the "\n" in "C:\new" as a line feed. Quotes
// would end the literal and raw line breaks are not allowed inside it, so "John's" becomes
// "John\'s" and a line feed becomes a backslash and an "n". Other characters pass unchanged.
QString luaStringBody(const QString &value)
{
    QString body;
    body.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            body += QLatin1String("\\\\");
            break;
        case '\'':
            body += QLatin1String("\\'");
            break;
        case '\n':
            body += QLatin1String("\\n");
            break;
        case '\r':
            body += QLatin1String("\\r");
            break;
        default:
            body += c;
        }
    }
    return body;
}

QString luaNumber(double value)
{
    if (std::isnan(value))
        return QStringLiteral("(0/0)");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("(1/0)") : QStringLiteral("(-1/0)");
    // Eight significant digits, not decimals: 55.7512341 gives "55.751234", while 131.885123 keeps
    // only five decimals as "131.88512". Very small values come out with an exponent, such as
    // "1e-05", which Lua reads as well.
    return QString::number(value, 'g', 8);
}

QString devicePath(const QString &path)
{
    // An empty path means no sound and must stay empty; otherwise it would turn into the bare
    // directory.
    if (path.isEmpty())
        return path;
    QString wav = path;
    // Only the last extension is replaced: "voice/stop.v2.mp3" ends as
    // "/sdmmc/stopcast/stop.v2.wav". A name without an extension gets none.
    wav.replace(QRegExp(QStringLiteral("\\.[a-zA-Z0-9]+$")), QStringLiteral(".wav"));
    return QStringLiteral("/sdmmc/stopcast/%1").arg(QFileInfo(wav).fileName());
}

bool visitRouteTexts(const cRoute &route, bool deviceForm, const cTextVisitor &visit)
{
    // The same three keys serve sounds and texts. Only sounds go through soundPath(), so the
    // visitor sees the device path where the device script has one. The && chain ends at the first
    // refusal.
    const auto baseSet = [&](const QString &key, const cBaseSet &set, bool sounds) {
        const auto value = [&](const QString &text) { return sounds ? soundPath(text, deviceForm) : text; };
        return visit(key + QLatin1String(".current"), value(set.current), nullptr)
            && visit(key + QLatin1String(".next"), value(set.next), nullptr)
            && visit(key + QLatin1String(".last"), value(set.last), nullptr);
    };
    const auto branch = [&](const QString &key, const cBranch &b) {
        if (!visit(key + QLatin1String(".first"), b.first, nullptr)
            || !visit(key + QLatin1String(".last"), b.last, nullptr))
            return false;
        for (int i = 0; i < b.stops.size(); ++i) {
            const cStop &stop = b.stops.at(i);
            // Lua counts from 1, so the stop at index 0 is reported as "stops.direct[1].".
            const QString at = QStringLiteral("%1[%2].").arg(key).arg(i + 1);
            if (!visit(at + QLatin1String("name"), stop.name, &stop)
                || !visit(at + QLatin1String("full_name"), stop.full_name, &stop)
                || !visit(at + QLatin1String("sound"), soundPath(stop.sound, deviceForm), &stop)
                || !visit(at + QLatin1String("other_text"), stop.other_text, &stop))
                return false;
            // Counts the sounds that are really written, so that the reported index is the one in
            // the Lua table. For an empty slot followed by "a.mp3", the device form reports
            // other_sounds[1] and the project form other_sounds[2].
            int written = 0;
            for (const QString &sound : stop.other_sounds) {
                if (deviceForm && sound.isEmpty())
                    continue;
                if (!visit(QStringLiteral("%1other_sounds[%2]").arg(at).arg(++written), soundPath(sound, deviceForm),
                        &stop))
                    return false;
            }
        }
        return true;
    };
    return visit(QStringLiteral("name"), route.name, nullptr)
        && visit(QStringLiteral("short_name"), route.short_name, nullptr)
        && visit(QStringLiteral("type"), route.type, nullptr)
        && baseSet(QStringLiteral("base_sound"), route.base_sound, true)
        && baseSet(QStringLiteral("base_text"), route.base_text, false)
        && branch(QStringLiteral("stops.direct"), route.direct) && branch(QStringLiteral("stops.reverse"), route.reverse);
}

QString routeToLua(const cRoute &route, bool deviceForm)
{
    QString text;
    appendRouteToLua(text, route, deviceForm);
    return text;
}

// The branches hold nearly all of a route's text, so they are written into
// the text in place: a large route's text is never copied.
void appendRouteToLua(QString &text, const cRoute &route, bool deviceForm, const cStopCheck &stopCheck)
{
    // All eight values go into a single arg() call, which replaces the markers in one pass. With
    // chained calls, a route name containing "%3" would itself be taken for a marker and filled
    // with a later value.
    text += QStringLiteral("{\n  version = 1,\n\n  id = '%1',\n  name = '%2',\n  short_name = '%3',\n\n"
                           "  type = '%4',\n\n  play_sound = %5,\n  display_text = %6,\n\n"
                           "  base_sound =\n  {\n%7  },\n\n  base_text =\n  {\n%8  },\n\n"
                           "  stops =\n  {\n\n    direct =\n")
                .arg(route.id.toString(), luaStringBody(route.name), luaStringBody(route.short_name),
                    luaStringBody(route.type), boolText(route.play_sound), boolText(route.display_text),
                    baseSetToLua(route.base_sound, deviceForm),
                    // Texts are never converted.
                    baseSetToLua(route.base_text, false));
    appendBranchToLua(text, route.direct, deviceForm, stopCheck);
    text += QLatin1String("\n    reverse =\n");
    appendBranchToLua(text, route.reverse, deviceForm, stopCheck);
    text += QLatin1String("\n  },\n\n  events =\n  {\n  },\n}\n");
}

QString baseSetToLua(const cBaseSet &set, bool deviceForm)
{
    return QStringLiteral("    current = '%1',\n    next = '%2',\n    last = '%3',\n")
        .arg(luaStringBody(soundPath(set.current, deviceForm)), luaStringBody(soundPath(set.next, deviceForm)),
            luaStringBody(soundPath(set.last, deviceForm)));
}

// The optional pieces are whole lines that carry their own indentation and line feed, so a missing
// one leaves no gap in the table. As in the route's header, one arg() call fills them all, and
// texts holding a percent sign stay intact.
QString stopToLua(const cStop &stop, bool deviceForm)
{
    const QString course = stop.has_course
        ? QStringLiteral("          course = { value = %1, diff = %2 },\n")
              .arg(QString::number(stop.course_value), QString::number(stop.course_diff))
        : QString();
    const QString zone = QStringLiteral("        zone  = \n        {\n          type = 'round',\n"
                                        "          center = { lon = %1, lat = %2 },\n"
                                        "          radius = %3,\n%4        },\n")
                             .arg(coordinate(stop.lon, deviceForm), coordinate(stop.lat, deviceForm),
                                 QString::number(stop.radius), course);
    const QString idLine = deviceForm ? QString() : QStringLiteral("        id = '%1',\n").arg(stop.id.toString());
    // The key is written only when true; a missing key stands for an ordinary stop.
    const QString keyLine = stop.is_key_stop ? QStringLiteral("        is_key_stop = true,\n") : QString();
    const QString otherSounds = otherSoundsToLua(stop.other_sounds, deviceForm);
    // Tests the joined text, not the list. In the project form a single empty slot still gives ''
    // and the line is kept; in the device form a list of empty slots gives nothing and the line is
    // dropped.
    const QString otherSoundsLine
        = otherSounds.isEmpty() ? QString() : QStringLiteral("        other_sounds = { %1 },\n").arg(otherSounds);

    return QStringLiteral("      {\n%1        name  = '%2',\n%3%4        sound = '%5',\n%6%7%8      },\n\n")
        .arg(idLine, luaStringBody(stop.name), optionalLine("        full_name  = '%1',\n", stop.full_name), keyLine,
            luaStringBody(soundPath(stop.sound, deviceForm)), otherSoundsLine,
            optionalLine("        other_text = '%1',\n", stop.other_text), zone);
}

QString otherSoundsToLua(const QStringList &sounds, bool deviceForm)
{
    QStringList literals;
    for (const QString &sound : sounds) {
        // The device has no use for the empty slots the editor keeps.
        if (deviceForm && sound.isEmpty())
            continue;
        literals << quoted(soundPath(sound, deviceForm));
    }
    return literals.join(QStringLiteral(", "));
}

namespace {

// The typed getters return no value both for a missing key and for one of the wrong type, so an
// empty string, false or zero in the script stays distinct from nothing at all.
std::optional<QString> stringField(lua_State *L, const char *key)
{
    const cLuaField field(L, key);
    if (!field.isString())
        return std::nullopt;
    return field.toString();
}

std::optional<bool> booleanField(lua_State *L, const char *key)
{
    const cLuaField field(L, key);
    if (!field.isBoolean())
        return std::nullopt;
    return field.toBoolean();
}

std::optional<double> numberField(lua_State *L, const char *key)
{
    const cLuaField field(L, key);
    if (!field.isNumber())
        return std::nullopt;
    return field.toNumber();
}

// A string that is no valid identifier gives a null QUuid, not a missing value, so the function
// that takes the fields can tell the two cases apart.
std::optional<QUuid> idField(lua_State *L)
{
    const cLuaField field(L, "id");
    if (!field.isString())
        return std::nullopt;
    return QUuid(field.toString());
}

std::optional<cBaseSetFields> baseSetField(lua_State *L, const char *key)
{
    // While this object lives, its table is on top of the stack, and the three lookups below read
    // from it.
    const cLuaField set(L, key);
    if (!set.isTable())
        return std::nullopt;
    return cBaseSetFields { stringField(L, "current"), stringField(L, "next"), stringField(L, "last") };
}

} // namespace

bool routeFromLua(cRoute &route, lua_State *L, bool deviceForm, cRecordBudget *budget)
{
    cRouteFields fields { idField(L), stringField(L, "name"), stringField(L, "short_name"), stringField(L, "type"),
        booleanField(L, "play_sound"), booleanField(L, "display_text"), baseSetField(L, "base_sound"),
        baseSetField(L, "base_text") };
    // The fields are moved from here, so the budget below is charged with the texts as they stand
    // in the route.
    if (!routeFromFields(route, std::move(fields), deviceForm))
        return false;
    if (budget
        && !(budget->takeText(route.name) && budget->takeText(route.short_name) && budget->takeText(route.type)
            && budget->takeBaseSet(route.base_sound) && budget->takeBaseSet(route.base_text))) {
        return false;
    }

    const cLuaField stops(L, "stops");
    // A route without a stops table is accepted, and its branches are left as they were.
    if (!stops.isTable())
        return true;
    {
        // The block closes "direct" before "reverse" is looked up. Otherwise the lookup would
        // search the direct branch instead of the stops table.
        const cLuaField direct(L, "direct");
        if (direct.isTable() && !branchFromLua(route.direct, L, deviceForm, budget))
            return false;
    }
    const cLuaField reverse(L, "reverse");
    return !reverse.isTable() || branchFromLua(route.reverse, L, deviceForm, budget);
}

bool baseSetFromLua(cBaseSet &set, lua_State *L)
{
    baseSetFromFields(set, { stringField(L, "current"), stringField(L, "next"), stringField(L, "last") });
    return true;
}

bool branchFromLua(cBranch &branch, lua_State *L, bool deviceForm, cRecordBudget *budget)
{
    branchFromFields(branch, stringField(L, "first"), stringField(L, "last"));
    if (budget && !(budget->takeText(branch.first) && budget->takeText(branch.last)))
        return false;
    return walkTable(L, [&]() {
        // Entries that are not tables add no stop, but the budget is still asked, so a long run of
        // them can be ended too.
        if (!lua_istable(L, -1))
            return !budget || budget->goOn();
        // The stop is appended first and filled in place. If reading it fails, it remains in the
        // branch as the last, incomplete one.
        branch.stops.append(cStop());
        return stopFromLua(branch.stops.last(), L, deviceForm, budget);
    });
}

// Everything is gathered in local fields and reaches the stop only in the last call. When the
// budget runs out earlier, the stop keeps the state it came with.
bool stopFromLua(cStop &stop, lua_State *L, bool deviceForm, cRecordBudget *budget)
{
    cStopFields fields;
    fields.id = idField(L);
    fields.name = stringField(L, "name");
    fields.full_name = stringField(L, "full_name");
    fields.is_key_stop = booleanField(L, "is_key_stop");
    fields.sound = stringField(L, "sound");
    fields.other_text = stringField(L, "other_text");
    if (budget) {
        // Goes through pointers so the strings are not copied; a text missing from the script
        // costs nothing.
        for (const std::optional<QString> *text : { &fields.name, &fields.full_name, &fields.sound, &fields.other_text }) {
            if (*text && !budget->takeText(**text))
                return false;
        }
        // Takes an empty stop, since the texts are charged separately: four above and the other
        // sounds one by one below.
        if (!budget->takeStop(cStop()))
            return false;
    }
    {
        const cLuaField sounds(L, "other_sounds");
        // Separates an empty list in the script from a missing one, which the list alone could not
        // show.
        fields.hasOtherSounds = sounds.isTable();
        if (fields.hasOtherSounds) {
            const bool whole = walkTable(L, [&]() {
                // lua_isstring() also accepts numbers, so a bare number in the list is taken as a
                // sound too.
                if (!lua_isstring(L, -1))
                    return !budget || budget->goOn();
                fields.other_sounds << stringAt(L, -1);
                return !budget || budget->takeText(fields.other_sounds.last());
            });
            if (!whole)
                return false;
        }
    }
    {
        const cLuaField zone(L, "zone");
        fields.hasZone = zone.isTable();
        if (fields.hasZone) {
            fields.radius = numberField(L, "radius");
            {
                // The block ends before "course" is read, because both tables lie directly in the
                // zone.
                const cLuaField center(L, "center");
                fields.hasCenter = center.isTable();
                if (fields.hasCenter) {
                    fields.lon = numberField(L, "lon");
                    fields.lat = numberField(L, "lat");
                }
            }
            const cLuaField course(L, "course");
            fields.hasCourse = course.isTable();
            if (fields.hasCourse) {
                fields.value = numberField(L, "value");
                fields.diff = numberField(L, "diff");
            }
        }
    }
    // Coordinates are passed on just as Lua evaluated them; the flag tells the receiver which unit
    // they are in.
    return stopFromFields(stop, std::move(fields), deviceForm);
}
