/*
 * Turns a project into nested JSON objects, level by level: project, routes, the two branches of
 * each route, stops. Each level calls the helper of the level below, and lists keep their order.
 * The keys are written out by hand, so a new field of a record appears in the output only after it
 * is added to its helper.
 */
#include "projectjson.h"

#include <QJsonArray>

#include <cmath>

namespace {

// JSON has no infinities or NaN.
QJsonValue number(double value)
{
    // The default QJsonValue is null, so the key stays and a reader can tell an unusable number
    // from zero.
    return std::isfinite(value) ? QJsonValue(value) : QJsonValue();
}

QJsonObject baseSetToJson(const cBaseSet &set)
{
    return {{QStringLiteral("current"), set.current}, {QStringLiteral("next"), set.next},
            {QStringLiteral("last"), set.last}};
}

QJsonObject stopToJson(const cStop &stop)
{
    // QJsonObject keeps its keys sorted, so the order of the entries here does not show in the
    // output.
    return {
        {QStringLiteral("id"), stop.id.toString()},
        {QStringLiteral("name"), stop.name},
        {QStringLiteral("full_name"), stop.full_name},
        {QStringLiteral("is_key_stop"), stop.is_key_stop},
        {QStringLiteral("lon"), number(stop.lon)},
        {QStringLiteral("lat"), number(stop.lat)},
        {QStringLiteral("radius"), stop.radius},
        {QStringLiteral("has_course"), stop.has_course},
        {QStringLiteral("course_value"), stop.course_value},
        {QStringLiteral("course_diff"), stop.course_diff},
        {QStringLiteral("sound"), stop.sound},
        {QStringLiteral("other_sounds"), QJsonArray::fromStringList(stop.other_sounds)},
        {QStringLiteral("other_text"), stop.other_text},
    };
}

QJsonObject branchToJson(const cBranch &branch)
{
    // A branch without stops gives an empty array, not a missing key.
    QJsonArray stops;
    for (const cStop &stop : branch.stops)
        stops.append(stopToJson(stop));
    return {{QStringLiteral("first"), branch.first}, {QStringLiteral("last"), branch.last},
            {QStringLiteral("stops"), stops}};
}

QJsonObject routeToJson(const cRoute &route)
{
    // Both branches are written even when one has no stops, so scripts need not test for the key.
    return {
        {QStringLiteral("id"), route.id.toString()},
        {QStringLiteral("name"), route.name},
        {QStringLiteral("short_name"), route.short_name},
        {QStringLiteral("type"), route.type},
        {QStringLiteral("play_sound"), route.play_sound},
        {QStringLiteral("display_text"), route.display_text},
        {QStringLiteral("base_sound"), baseSetToJson(route.base_sound)},
        {QStringLiteral("base_text"), baseSetToJson(route.base_text)},
        {QStringLiteral("direct"), branchToJson(route.direct)},
        {QStringLiteral("reverse"), branchToJson(route.reverse)},
    };
}

} // namespace

QJsonObject projectToJson(const cProject &project)
{
    QJsonArray routes;
    for (const cRoute &route : project.routes)
        routes.append(routeToJson(route));
    return {{QStringLiteral("id"), project.id.toString()}, {QStringLiteral("version"), project.version},
            {QStringLiteral("routes"), routes}};
}
