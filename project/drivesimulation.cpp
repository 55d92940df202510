/*
 * Makes up a drive along the stops that lie on the map and sends its fixes to a sink. run() checks
 * the settings, then goes from stop to stop: fixes at the centre during the wait, then fixes along
 * the line to the next. A running sample number times the period gives the times, so rounding does
 * not add up over a long drive. When a check fails, nothing has reached the sink.
 */
#include "drivesimulation.h"

#include <QtMath>

#include <cmath>
#include <random>

bool cDriveSimulation::run(const QList<cStop> &stops, const cDriveReader::Sink &sink, QString *error) const
{
    auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    // Here and in the checks below, the negated comparison makes NaN fail too.
    if (!(speedKmh > 0) || speedKmh > 1000)
        return fail(tr("The speed must lie within 0..1000 km/h, above 0."));
    if (!(period > 0) || period > 3600)
        return fail(tr("The period must lie within 0..3600 s, above 0."));
    if (!(dwell >= 0) || dwell > 86400)
        return fail(tr("The dwell must lie within 0..86400 s."));
    if (!(noise >= 0) || noise > 1000)
        return fail(tr("The noise must lie within 0..1000 m."));
    QList<const cStop *> placed;
    for (const cStop &stop : stops) {
        if (isOnMap(stop))
            placed << &stop;
    }
    if (placed.size() < 2)
        return fail(tr("A drive needs at least two stops of the branch on the map."));

    const double speed = speedKmh / 3.6;
    std::mt19937 random(seed);
    // The distribution needs a deviation above 0, so 1 is given when there is no noise; record()
    // then draws nothing from it.
    std::normal_distribution<double> offset(0.0, noise > 0 ? noise : 1.0);
    auto record = [&](double time, double lon, double lat, double fixSpeed, double course) {
        cFix fix;
        fix.time = time;
        fix.lon = lon;
        fix.lat = lat;
        fix.speed = fixSpeed;
        fix.course = course;
        if (noise > 0) {
            const double north = offset(random);
            const double east = offset(random);
            fix.lat += qRadiansToDegrees(north / kSphereRadius);
            // Degrees of longitude shrink with the cosine of the latitude: at 60° an offset to the
            // east takes twice the degrees it takes at the equator.
            fix.lon += qRadiansToDegrees(east / (kSphereRadius * std::cos(qDegreesToRadians(lat))));
        }
        sink(fix);
    };

    // Fixes fall every period on one clock; each wait and each line takes
    // those within its span, and the drive ends at the last centre.
    qint64 sample = 0;
    double arrival = 0;
    double lastTime = -1;
    auto at = [&](double time, double lon, double lat, double fixSpeed, double course) {
        record(time, lon, lat, fixSpeed, course);
        lastTime = time;
    };
    for (int i = 0; i < placed.size(); ++i) {
        const cStop &stop = *placed.at(i);
        const double leave = arrival + dwell;
        // With a period of 1, an arrival at 10.4 and a dwell of 3, the wait takes the samples 11,
        // 12 and 13, and the line goes on from 14.
        for (; dwell > 0 && sample * period <= leave; ++sample)
            at(sample * period, stop.lon, stop.lat, 0.0, kNoValue);
        // With a period of 1, no dwell and an arrival at 20.4, the last sample is at 20 and a fix
        // at 20.4 is added.
        if (i + 1 == placed.size()) {
            // Unless a fix fell within a hundredth of a period of the arrival.
            if (lastTime < arrival - period * 1e-2)
                at(arrival, stop.lon, stop.lat, speed, kNoValue);
            break;
        }
        const cStop &next = *placed.at(i + 1);
        const double length = sphereDistance(stop.lon, stop.lat, next.lon, next.lat);
        const double course = sphereBearing(stop.lon, stop.lat, next.lon, next.lat);
        arrival = leave + length / speed;
        for (; sample * period < arrival; ++sample) {
            // Two stops at one place make arrival equal to leave, but then no sample is left for
            // the loop, so this never divides by zero.
            const double share = (sample * period - leave) / (arrival - leave);
            at(sample * period, stop.lon + (next.lon - stop.lon) * share, stop.lat + (next.lat - stop.lat) * share,
                speed, course);
        }
    }
    return true;
}
