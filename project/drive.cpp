/*
 * Replays a drive against the stops of a branch and judges what gets announced. Each fix given to
 * add() first yields a heading, then is tested against every stop's zone and course condition,
 * which updates two records at the stop's index: the visit under way and the totals. Fixes have to
 * come in order of time, as headings, visits and announcement times build on the fixes before.
 * result() works on copies and derives the findings that compare stops, so it can be called in
 * mid-drive and more fixes can follow.
 */
#include "drive.h"

#include <QtMath>

#include <algorithm>

double cHeadingTracker::next(const cFix &fix)
{
    if (fix.hasCourse() && fix.hasSpeed() && fix.speed >= kCourseSpeed) {
        // The two fmod() steps bring a finite course into the range from 0 to below 360: -10 stays
        // -10, then becomes 350, and 360 becomes 0.
        m_heading = std::fmod(std::fmod(fix.course, 360.0) + 360.0, 360.0);
    } else if (m_hasPrevious && sphereDistance(m_lon, m_lat, fix.lon, fix.lat) >= kBearingDistance) {
        m_heading = sphereBearing(m_lon, m_lat, fix.lon, fix.lat);
    }
    // The position is stored even when the heading was merely kept, so the 2 m are measured from
    // the fix just before: steps of 1.5 m without a course never change the heading.
    m_hasPrevious = true;
    m_lon = fix.lon;
    m_lat = fix.lat;
    return m_heading;
}

QString cStopOutcome::resultCode(Result result)
{
    switch (result) {
    case Announced:
        return QStringLiteral("announced");
    case BlockedByCourse:
        return QStringLiteral("blocked-by-course");
    case Missed:
        break;
    }
    return QStringLiteral("missed");
}

QString cStopOutcome::headingsText() const
{
    QStringList ranges;
    if (headingsSeen.all()) {
        ranges << QStringLiteral("0–359°");
    } else {
        // Runs of degrees in the order of their first, a run across north
        // whole (for example "350–5°", last).
        auto seen = [this](int degree) { return headingsSeen.test(size_t((degree + 360) % 360)); };
        // A run starts at a seen degree whose predecessor is not seen. With 350 to 359 and 0 to 5
        // seen, 0 is no start, as -1 wraps to 359; the run starts at 350, goes on to 365 and is
        // taken back to 5. The full circle has no start, which is why it is handled above.
        for (int first = 0; first < 360; ++first) {
            if (!seen(first) || seen(first - 1))
                continue;
            int last = first;
            while (seen(last + 1))
                ++last;
            last %= 360;
            ranges << (last == first ? QStringLiteral("%1°").arg(first)
                                     : QStringLiteral("%1–%2°").arg(first).arg(last));
        }
    }
    if (insideWithoutHeading)
        ranges << QCoreApplication::translate("cStopOutcome", "no heading");
    return ranges.join(QStringLiteral(", "));
}

bool cDriveResult::clean() const
{
    for (const cStopOutcome &stop : stops) {
        if (stop.announcements != 1)
            return false;
    }
    for (const cDriveFinding &finding : findings) {
        // Repeats already fail the count above, and a fragile announcement does not spoil the
        // result, so the order is all that is looked up here.
        if (finding.code == QLatin1String("out-of-order"))
            return false;
    }
    return true;
}

cDriveModel::cDriveModel(const QList<cStop> &stops)
{
    m_watch.reserve(size_t(stops.size()));
    for (const cStop &stop : stops) {
        Watch watch;
        watch.radius = stop.radius;
        watch.hasCourse = stop.has_course;
        watch.course = stop.course_value;
        watch.deviation = stop.course_diff;
        watch.centre = cSpherePoint::fromDegrees(stop.lon, stop.lat);
        m_watch.push_back(watch);
    }
    // Both vectors share the stop's index in the branch; add() and result() rely on their equal
    // length.
    m_outcomes.resize(m_watch.size());
}

void cDriveModel::endVisit(size_t index)
{
    Watch &watch = m_watch[index];
    // This has to come before the reset, while visitLength still holds the whole visit. Later,
    // longer visits do not clear the mark.
    if (watch.announcedInVisit && watch.visitLength == 1)
        m_outcomes[index].fragile = true;
    watch.inVisit = false;
    watch.announcedInVisit = false;
    watch.visitLength = 0;
}

void cDriveModel::add(const cFix &fix, QList<int> *announced)
{
    if (m_fixes++ == 0)
        m_start = fix.time;
    const double heading = m_headings.next(fix);
    const cSpherePoint here = cSpherePoint::fromDegrees(fix.lon, fix.lat);
    for (size_t i = 0; i < m_watch.size(); ++i) {
        Watch &watch = m_watch[i];
        cStopOutcome &outcome = m_outcomes[i];
        // No point is nearer than its difference in latitude: most fixes
        // are told apart from most zones without the whole distance.
        const double bound = kSphereRadius * std::fabs(here.phi - watch.centre.phi);
        double distance = bound;
        // The full distance is also needed when the bound is below the closest so far, or a nearer
        // fix outside the zone would be lost. Where it is skipped, distance keeps the bound, which
        // is above the radius, so the fix still counts as outside.
        if (bound <= watch.radius || bound < outcome.closest) {
            distance = sphereDistance(watch.centre, here);
            outcome.closest = std::min(outcome.closest, distance);
        }
        // Negated so that a NaN distance counts as outside.
        if (!(distance <= watch.radius)) {
            if (watch.inVisit)
                endVisit(i);
            continue;
        }
        if (!watch.inVisit) {
            watch.inVisit = true;
            ++outcome.visits;
        }
        ++watch.visitLength;
        ++outcome.fixesInside;
        // A heading from 359.5 up rounds to 360, which the modulo turns into 0, as the set ends at
        // bit 359.
        if (std::isnan(heading))
            outcome.insideWithoutHeading = true;
        else
            outcome.headingsSeen.set(size_t(std::lround(heading) % 360));
        // Comes after the heading is recorded, so that headingsSeen covers the whole visit and not
        // just the fixes up to the announcement.
        if (watch.announcedInVisit)
            continue;
        const bool courseHolds
            = !watch.hasCourse || (!std::isnan(heading) && headingInSector(heading, watch.course, watch.deviation));
        if (!courseHolds)
            continue;
        watch.announcedInVisit = true;
        const double at = fix.time - m_start;
        if (outcome.announcements++ == 0) {
            outcome.firstAnnounced = at;
            outcome.heading = heading;
        }
        outcome.announcedAt << at;
        if (announced)
            *announced << int(i);
    }
}

cDriveResult cDriveModel::result() const
{
    cDriveResult result;
    result.fixes = m_fixes;
    for (size_t i = 0; i < m_outcomes.size(); ++i) {
        cStopOutcome outcome = m_outcomes[i];
        const Watch &watch = m_watch[i];
        // A visit still going on ends with the drive.
        if (watch.inVisit && watch.announcedInVisit && watch.visitLength == 1)
            outcome.fragile = true;
        // Visits without an announcement can only come from the course condition, since a stop
        // without a course is announced at the first fix inside.
        outcome.result = outcome.announcements > 0 ? cStopOutcome::Announced
            : outcome.visits > 0                   ? cStopOutcome::BlockedByCourse
                                                   : cStopOutcome::Missed;
        result.stops << outcome;
    }
    for (int i = 0; i < result.stops.size(); ++i) {
        const cStopOutcome &stop = result.stops.at(i);
        if (stop.announcements > 1)
            result.findings << cDriveFinding { QStringLiteral("repeated"), i };
        bool early = false;
        // A stop is early when one before it in the branch was first announced later. With first
        // times of 10, 50 and 30 the third stop is marked, as 50 is after 30. Equal times do not
        // count.
        for (int j = 0; j < i && stop.announcements > 0; ++j)
            early = early
                || (result.stops.at(j).announcements > 0 && result.stops.at(j).firstAnnounced > stop.firstAnnounced);
        if (early)
            result.findings << cDriveFinding { QStringLiteral("out-of-order"), i };
        if (stop.fragile)
            result.findings << cDriveFinding { QStringLiteral("fragile"), i };
    }
    return result;
}

cDriveResult cDriveModel::evaluate(const QList<cStop> &stops, const std::vector<cFix> &fixes)
{
    cDriveModel model(stops);
    for (const cFix &fix : fixes)
        model.add(fix);
    return model.result();
}
