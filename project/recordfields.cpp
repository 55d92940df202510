/*
 * Turns what a reader found into records: a found value is moved or copied in, and a missing one
 * leaves the record's default, mostly with a debug message. Identifiers are settled first, so a
 * stop or route that fails on one has no other field changed. Messages pass through logDebug,
 * which hands them to the innermost cHeldMessages of the thread, if there is one.
 */
#include "recordfields.h"

#include "luafield.h"
#include "newid.h"

#include <QCoreApplication>

namespace {

// Degrees to thousandths of an arc-second, the device's unit.
constexpr double kDeviceScale = 3600000.0;

// Top of a per-thread chain linked through m_outer, so holders must be destroyed in reverse order
// of creation.
thread_local cHeldMessages *t_held = nullptr;

void takeText(QString &field, std::optional<QString> &&found, const char *missing)
{
    if (found)
        field = std::move(*found);
    else if (missing)
        logDebug(missing);
}

void takeFlag(bool &field, const std::optional<bool> &found, const char *missing)
{
    if (found)
        field = *found;
    else
        logDebug(missing);
}

// The result tells the caller whether the field now holds a read value or still its default, which
// must not be converted.
bool takeReal(double &field, const std::optional<double> &found, const char *missing)
{
    if (!found) {
        logDebug(missing);
        return false;
    }
    field = *found;
    return true;
}

void takeWhole(int &field, const std::optional<double> &found, const char *missing)
{
    double number = 0;
    if (takeReal(number, found, missing))
        field = truncatedToInt(number);
}

// The record's identifier. The project form needs one; the device form,
// which leaves stop identifiers out, makes a new one where none parses.
// False when the reading must stop.
bool takeIdentifier(QUuid &id, const std::optional<QUuid> &found, bool deviceForm, const char *missing, const char *null)
{
    // A string that did not parse arrives here as a null identifier: it is not logged as missing,
    // but meets the null test below.
    if (found)
        id = *found;
    else if (missing)
        logDebug(missing);
    if (!id.isNull())
        return true;
    if (!deviceForm) {
        logDebug(null);
        return false;
    }
    id = newId();
    return true;
}

} // namespace

bool projectFromFields(cProject &project, cProjectFields &&fields, QString *reason)
{
    const auto fail = [reason](const char *logged, const char *why) {
        logDebug(logged);
        if (reason)
            *reason = QCoreApplication::translate("projectfile", why);
        return false;
    };
    // A new cProject already has a random identifier, so a missing one must be set to null here to
    // fail the test.
    project.id = fields.id ? *fields.id : QUuid();
    if (project.id.isNull())
        return fail("Project ID is NULL", QT_TRANSLATE_NOOP("projectfile", "The project has no valid identifier."));
    // Missing becomes -1 and so fails. Truncation comes before the test: -1.5 becomes -1 and
    // fails, -0.5 becomes 0 and passes.
    project.version = fields.version ? truncatedToInt(*fields.version) : -1;
    if (project.version < 0)
        return fail("Invalid project version", QT_TRANSLATE_NOOP("projectfile", "The project has no valid version."));
    if (!fields.hasRoutes)
        return fail(
            "No routes table in project file", QT_TRANSLATE_NOOP("projectfile", "The project has no routes table."));
    return true;
}

bool routeFromFields(cRoute &route, cRouteFields &&fields, bool deviceForm)
{
    if (!takeIdentifier(route.id, fields.id, deviceForm, "id not found", "No ID for route"))
        return false;
    takeText(route.name, std::move(fields.name), "name not found");
    takeText(route.short_name, std::move(fields.short_name), "short_name not found");
    takeText(route.type, std::move(fields.type), "type not found");
    takeFlag(route.play_sound, fields.play_sound, "play_sound not found");
    takeFlag(route.display_text, fields.display_text, "display_text not found");
    // A missing set keeps its defaults without a message; in one that is present, each missing
    // text is logged.
    if (fields.base_sound)
        baseSetFromFields(route.base_sound, std::move(*fields.base_sound));
    if (fields.base_text)
        baseSetFromFields(route.base_text, std::move(*fields.base_text));
    return true;
}

void baseSetFromFields(cBaseSet &set, cBaseSetFields &&fields)
{
    takeText(set.current, std::move(fields.current), "current not found");
    takeText(set.next, std::move(fields.next), "next not found");
    takeText(set.last, std::move(fields.last), "last not found");
}

void branchFromFields(cBranch &branch, std::optional<QString> &&first, std::optional<QString> &&last)
{
    takeText(branch.first, std::move(first), nullptr);
    takeText(branch.last, std::move(last), nullptr);
}

bool stopFromFields(cStop &stop, cStopFields &&fields, bool deviceForm)
{
    if (!takeIdentifier(stop.id, fields.id, deviceForm, nullptr, "No id for stop"))
        return false;
    takeText(stop.name, std::move(fields.name), "name not found");
    takeText(stop.full_name, std::move(fields.full_name), "full_name not found, skipping");
    takeFlag(stop.is_key_stop, fields.is_key_stop, "is_key_stop not found");
    takeText(stop.sound, std::move(fields.sound), "sound not found");
    takeText(stop.other_text, std::move(fields.other_text), "other_text not found");
    // An empty table counts as found and clears the list.
    if (fields.hasOtherSounds)
        stop.other_sounds = std::move(fields.other_sounds);
    else
        logDebug("other_sounds not found");

    if (!fields.hasZone) {
        logDebug("zone not found");
        return true;
    }
    takeWhole(stop.radius, fields.radius, "radius not found");
    if (fields.hasCenter) {
        // In the device form 135432000 / 3600000 gives 37.62 degrees. Only a value just read is
        // divided, as the defaults are in degrees already.
        const double scale = deviceForm ? kDeviceScale : 1.0;
        if (takeReal(stop.lon, fields.lon, "lon not found"))
            stop.lon /= scale;
        if (takeReal(stop.lat, fields.lat, "lat not found"))
            stop.lat /= scale;
    } else {
        logDebug("center not found");
    }
    // The table alone decides this, even when it lacks both numbers; they then keep their
    // defaults.
    stop.has_course = fields.hasCourse;
    if (stop.has_course) {
        takeWhole(stop.course_value, fields.value, "value not found");
        takeWhole(stop.course_diff, fields.diff, "diff not found");
    }
    return true;
}

cHeldMessages::cHeldMessages()
    : m_outer(t_held)
{
    t_held = this;
}

cHeldMessages::~cHeldMessages()
{
    // Messages not flushed by now are dropped with the list.
    t_held = m_outer;
}

cHeldMessages *cHeldMessages::current()
{
    return t_held;
}

void cHeldMessages::flush()
{
    // Written as the rules would have written them, past this holder.
    t_held = m_outer;
    // With this holder still current, logDebug would append to the list being walked. An outer
    // holder, if there is one, now receives the messages instead. Only pointers are kept, so the
    // texts must outlive the holder, as string literals do.
    for (const char *message : m_messages)
        logDebug(message);
    m_messages.clear();
    t_held = this;
}
