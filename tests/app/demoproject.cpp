/*
 * Builds the demo routes in memory and calls the caller's function for the sound files they name.
 * demoRoutes() makes the shared sounds itself and leaves each stop to demoStop(), which derives
 * the stop's sound path from its name. Routes and stops get fresh identifiers, so two calls never
 * return equal ones.
 */
#include "demoproject.h"

#include <QUuid>

namespace {

cStop demoStop(const QString &name, double lon, double lat, const QString &sounds,
    const std::function<void(const QString &)> &makeSound)
{
    cStop stop;
    stop.id = QUuid::createUuid();
    stop.name = name;
    stop.full_name = name + QStringLiteral(" (Central district)");
    stop.lon = lon;
    stop.lat = lat;
    // "Market Square" gives market_square.wav. toLower() returns a new string, so the replacement
    // leaves `name` as it was.
    stop.sound = sounds + QStringLiteral("/") + name.toLower().replace(QLatin1Char(' '), QLatin1Char('_'))
        + QStringLiteral(".wav");
    makeSound(stop.sound);
    stop.other_sounds << sounds + QStringLiteral("/ding.wav");
    return stop;
}

} // namespace

QList<cRoute> demoRoutes(const QString &sounds, const std::function<void(const QString &)> &makeSound)
{
    // Made once here, because demoStop() lists ding.wav for its stop but makes only the stop's own
    // sound.
    makeSound(sounds + QStringLiteral("/ding.wav"));
    cRoute route;
    route.id = QUuid::createUuid();
    route.name = QStringLiteral("Route 5: Station - Harbour");
    route.short_name = QStringLiteral("5");
    route.direct.stops << demoStop(QStringLiteral("Station"), 37.6173, 55.7558, sounds, makeSound)
                       << demoStop(QStringLiteral("Market Square"), 37.6219, 55.7531, sounds, makeSound)
                       << demoStop(QStringLiteral("Library"), 37.6262, 55.7512, sounds, makeSound)
                       << demoStop(QStringLiteral("Harbour"), 37.6311, 55.7489, sounds, makeSound);
    // Index 1 is Market Square, so the stops must be appended before this.
    route.direct.stops[1].is_key_stop = true;
    route.direct.stops[1].has_course = true;
    route.direct.stops[1].course_value = 60;
    route.direct.stops[1].course_diff = 50;
    route.direct.stops[1].other_text = QStringLiteral("Fresh bread at the market bakery");
    route.direct.first = QStringLiteral("Station");
    route.base_sound.current = sounds + QStringLiteral("/stop.wav");
    route.base_sound.next = sounds + QStringLiteral("/next.wav");
    for (const QString &file : { route.base_sound.current, route.base_sound.next })
        makeSound(file);
    route.base_text.current = QStringLiteral("Stop: ");
    route.base_text.next = QStringLiteral("Next: ");
    route.base_text.last = QStringLiteral(". Last");
    // The same name gives the same path, so `makeSound` is called again for harbour.wav and must
    // accept an existing file.
    route.reverse.stops << demoStop(QStringLiteral("Harbour"), 37.6311, 55.7489, sounds, makeSound);
    cRoute ring;
    ring.id = QUuid::createUuid();
    ring.name = QStringLiteral("Route 12: Ring");
    return { route, ring };
}
