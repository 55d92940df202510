#include "routescript.h"

#include "luafield.h"
#include "recordfields.h"

#include <QFileInfo>
#include <QRegExp>

#include <lua.hpp>

#include <cmath>

namespace {

// The text of a project of 100,000 stops is built in a few tenths of a
// second when its pieces are added to it in place: no template is filled
// and no piece is copied on its way, and a value without a character to
// escape is added as it stands.

void appendStringBody(QString &text, const QString &value)
{
    const auto special = [](QChar c) {
        const ushort u = c.unicode();
        return u == '\\' || u == '\'' || u == '\n' || u == '\r';
    };
    const QChar *begin = value.constData();
    const QChar *end = begin + value.size();
    const QChar *plain = begin;
    for (const QChar *c = begin; c != end; ++c) {
        if (!special(*c))
            continue;
        text.append(plain, int(c - plain));
        switch (c->unicode()) {
        case '\\':
            text += QLatin1String("\\\\");
            break;
        case '\'':
            text += QLatin1String("\\'");
            break;
        case '\n':
            text += QLatin1String("\\n");
            break;
        default:
            text += QLatin1String("\\r");
        }
        plain = c + 1;
    }
    text.append(plain, int(end - plain));
}

void appendQuoted(QString &text, const QString &value)
{
    text += QLatin1Char('\'');
    appendStringBody(text, value);
    text += QLatin1Char('\'');
}

// `head`, the value as a string body and `tail`.
void appendLine(QString &text, const char *head, const QString &value, const char *tail = "',\n")
{
    text += QLatin1String(head);
    appendStringBody(text, value);
    text += QLatin1String(tail);
}

// A line holding one optional string key; nothing when the value is empty.
void appendOptionalLine(QString &text, const char *head, const QString &value)
{
    if (!value.isEmpty())
        appendLine(text, head, value);
}

void appendNumber(QString &text, double value)
{
    if (std::isnan(value))
        text += QLatin1String("(0/0)");
    else if (std::isinf(value))
        text += value > 0 ? QLatin1String("(1/0)") : QLatin1String("(-1/0)");
    else
        text += QString::number(value, 'g', 8);
}

void appendCoordinate(QString &text, double degrees, bool deviceForm)
{
    appendNumber(text, degrees);
    if (deviceForm)
        text += QLatin1String(" * 3600000.0");
}

void appendBoolean(QString &text, bool value)
{
    text += value ? QLatin1String("true") : QLatin1String("false");
}

QString soundPath(const QString &path, bool deviceForm)
{
    return deviceForm ? devicePath(path) : path;
}

void appendBaseSet(QString &text, const cBaseSet &set, bool deviceForm)
{
    appendLine(text, "    current = '", soundPath(set.current, deviceForm));
    appendLine(text, "    next = '", soundPath(set.next, deviceForm));
    appendLine(text, "    last = '", soundPath(set.last, deviceForm));
}

// The quoted sounds, separated by ", ".
void appendOtherSounds(QString &text, const QStringList &sounds, bool deviceForm)
{
    bool first = true;
    for (const QString &sound : sounds) {
        // The device has no use for the empty slots the editor keeps.
        if (deviceForm && sound.isEmpty())
            continue;
        if (!first)
            text += QLatin1String(", ");
        first = false;
        appendQuoted(text, soundPath(sound, deviceForm));
    }
}

void appendStopToLua(QString &text, const cStop &stop, bool deviceForm)
{
    text += QLatin1String("      {\n");
    if (!deviceForm)
        appendLine(text, "        id = '", stop.id.toString());
    appendLine(text, "        name  = '", stop.name);
    appendOptionalLine(text, "        full_name  = '", stop.full_name);
    if (stop.is_key_stop)
        text += QLatin1String("        is_key_stop = true,\n");
    appendLine(text, "        sound = '", soundPath(stop.sound, deviceForm));
    // The line only when a sound is written in it.
    const int line = text.size();
    text += QLatin1String("        other_sounds = { ");
    const int sounds = text.size();
    appendOtherSounds(text, stop.other_sounds, deviceForm);
    if (text.size() == sounds)
        text.truncate(line);
    else
        text += QLatin1String(" },\n");
    appendOptionalLine(text, "        other_text = '", stop.other_text);
    text += QLatin1String("        zone  = \n        {\n          type = 'round',\n          center = { lon = ");
    appendCoordinate(text, stop.lon, deviceForm);
    text += QLatin1String(", lat = ");
    appendCoordinate(text, stop.lat, deviceForm);
    text += QLatin1String(" },\n          radius = ");
    text += QString::number(stop.radius);
    text += QLatin1String(",\n");
    if (stop.has_course) {
        text += QLatin1String("          course = { value = ");
        text += QString::number(stop.course_value);
        text += QLatin1String(", diff = ");
        text += QString::number(stop.course_diff);
        text += QLatin1String(" },\n");
    }
    text += QLatin1String("        },\n      },\n\n");
}

void appendBranchToLua(QString &text, const cBranch &branch, bool deviceForm, const cStopCheck &stopCheck)
{
    text += QLatin1String("    {\n");
    appendOptionalLine(text, "      first = '", branch.first);
    appendOptionalLine(text, "      last = '", branch.last);
    text += QLatin1Char('\n');
    for (const cStop &stop : branch.stops) {
        if (mustStop(stopCheck))
            return;
        appendStopToLua(text, stop, deviceForm);
    }
    text += QLatin1String("    },\n");
}

} // namespace

QString luaStringBody(const QString &value)
{
    QString body;
    body.reserve(value.size());
    appendStringBody(body, value);
    return body;
}

QString luaNumber(double value)
{
    QString text;
    appendNumber(text, value);
    return text;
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
    text += QLatin1String("{\n  version = 1,\n\n");
    appendLine(text, "  id = '", route.id.toString());
    appendLine(text, "  name = '", route.name);
    appendLine(text, "  short_name = '", route.short_name, "',\n\n");
    appendLine(text, "  type = '", route.type, "',\n\n");
    text += QLatin1String("  play_sound = ");
    appendBoolean(text, route.play_sound);
    text += QLatin1String(",\n  display_text = ");
    appendBoolean(text, route.display_text);
    text += QLatin1String(",\n\n  base_sound =\n  {\n");
    appendBaseSet(text, route.base_sound, deviceForm);
    text += QLatin1String("  },\n\n  base_text =\n  {\n");
    // Texts are never converted.
    appendBaseSet(text, route.base_text, false);
    text += QLatin1String("  },\n\n  stops =\n  {\n\n    direct =\n");
    appendBranchToLua(text, route.direct, deviceForm, stopCheck);
    text += QLatin1String("\n    reverse =\n");
    appendBranchToLua(text, route.reverse, deviceForm, stopCheck);
    text += QLatin1String("\n  },\n\n  events =\n  {\n  },\n}\n");
}

QString baseSetToLua(const cBaseSet &set, bool deviceForm)
{
    QString text;
    appendBaseSet(text, set, deviceForm);
    return text;
}

QString stopToLua(const cStop &stop, bool deviceForm)
{
    QString text;
    appendStopToLua(text, stop, deviceForm);
    return text;
}

QString otherSoundsToLua(const QStringList &sounds, bool deviceForm)
{
    QString text;
    appendOtherSounds(text, sounds, deviceForm);
    return text;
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
