#include "drive.h"

#include <QtMath>

#include <algorithm>

double cHeadingTracker::next(const cFix &fix)
{
    if (fix.hasCourse() && fix.hasSpeed() && fix.speed >= kCourseSpeed) {
        // A course within 0..360, as receivers give it, without the two
        // divisions and to the same bit: (course + 360) - 360 is what the
        // remainder of that sum is.
        const double turned = fix.course + 360.0;
        m_heading = fix.course >= 0 && fix.course < 360 ? (turned < 720.0 ? turned - 360.0 : 0.0)
                                                        : std::fmod(std::fmod(fix.course, 360.0) + 360.0, 360.0);
    } else if (m_hasPrevious && sphereDistance(m_lon, m_lat, fix.lon, fix.lat) >= kBearingDistance) {
        m_heading = sphereBearing(m_lon, m_lat, fix.lon, fix.lat);
    }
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

namespace {

// Fixes within this many metres (north or south) of the one that last
// looked the stops up share its list of stops to measure.
constexpr double kNearMargin = 200;
// Far above the rounding of the latitudes' differences, in metres.
constexpr double kRounding = 1e-3;
constexpr size_t kOffMap = size_t(-1);

// A fix's place, the cosine of its latitude worked out only when a distance
// is measured.
class cFixPlace
{
public:
    cFixPlace(double lon, double lat)
    {
        m_point.lon = lon;
        m_point.phi = qDegreesToRadians(lat);
    }
    double phi() const { return m_point.phi; }
    // The place without its cosine.
    const cSpherePoint &place() const { return m_point; }
    const cSpherePoint &point()
    {
        if (!m_hasCos) {
            m_point.cosPhi = std::cos(m_point.phi);
            m_hasCos = true;
        }
        return m_point;
    }

private:
    cSpherePoint m_point;
    bool m_hasCos = false;
};

} // namespace

void cDriveModel::cReachTree::build(const std::vector<Watch> &watch)
{
    m_stop.clear();
    m_leaf.assign(watch.size(), kOffMap);
    for (size_t i = 0; i < watch.size(); ++i) {
        // A stop without a latitude is never reached.
        if (std::isfinite(watch[i].centre.phi))
            m_stop.push_back(i);
    }
    std::stable_sort(m_stop.begin(), m_stop.end(),
        [&watch](size_t a, size_t b) { return watch[a].centre.phi < watch[b].centre.phi; });
    m_leaves = 1;
    while (m_leaves < m_stop.size())
        m_leaves *= 2;
    const double inf = std::numeric_limits<double>::infinity();
    m_low.assign(2 * m_leaves, inf);
    m_high.assign(2 * m_leaves, -inf);
    m_reach.assign(2 * m_leaves, -inf);
    for (size_t leaf = 0; leaf < m_stop.size(); ++leaf) {
        const size_t node = m_leaves + leaf;
        m_leaf[m_stop[leaf]] = leaf;
        m_low[node] = m_high[node] = watch[m_stop[leaf]].centre.phi;
        // Nothing measured yet: every stop is within reach.
        m_reach[node] = inf;
    }
    for (size_t node = m_leaves - 1; node >= 1; --node) {
        m_low[node] = std::min(m_low[2 * node], m_low[2 * node + 1]);
        m_high[node] = std::max(m_high[2 * node], m_high[2 * node + 1]);
        m_reach[node] = std::max(m_reach[2 * node], m_reach[2 * node + 1]);
    }
}

void cDriveModel::cReachTree::setReach(size_t stop, double reach)
{
    if (m_leaf[stop] == kOffMap)
        return;
    size_t node = m_leaves + m_leaf[stop];
    m_reach[node] = reach;
    for (node /= 2; node >= 1; node /= 2) {
        const double greatest = std::max(m_reach[2 * node], m_reach[2 * node + 1]);
        if (m_reach[node] == greatest)
            break;
        m_reach[node] = greatest;
    }
}

void cDriveModel::cReachTree::near(double phi, double margin, std::vector<size_t> &found) const
{
    if (!m_stop.empty())
        near(1, phi, margin, found);
}

void cDriveModel::cReachTree::near(size_t node, double phi, double margin, std::vector<size_t> &found) const
{
    // No stop below the node lies nearer than the latitudes it spans.
    const double gap = phi < m_low[node] ? m_low[node] - phi : phi > m_high[node] ? phi - m_high[node] : 0;
    if (!(kSphereRadius * gap <= m_reach[node] + margin))
        return;
    if (node >= m_leaves) {
        found.push_back(m_stop[node - m_leaves]);
        return;
    }
    near(2 * node, phi, margin, found);
    near(2 * node + 1, phi, margin, found);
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
    m_outcomes.resize(m_watch.size());
    m_tree.build(m_watch);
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
    cFixPlace here(fix.lon, fix.lat);
    // A stop is measured only when the fix may lie within its reach (its
    // radius or its closest approach so far): no point is nearer a centre
    // than its difference in latitude. The stops near a fix are looked up
    // with a margin, and fixes within the margin of it share them.
    if (!(kSphereRadius * std::fabs(here.phi() - m_nearPhi) <= kNearMargin - kRounding)) {
        m_found.clear();
        if (std::isfinite(here.phi()))
            m_tree.near(here.phi(), kNearMargin, m_found);
        for (const size_t i : m_found)
            m_watch[i].seen = m_fixes;
        // A visit of a stop no longer near ends here.
        for (const size_t i : m_near) {
            if (m_watch[i].seen != m_fixes && m_watch[i].inVisit)
                endVisit(i);
        }
        m_near.swap(m_found);
        m_nearPhi = here.phi();
    }
    const int before = announced ? announced->size() : 0;
    for (const size_t i : m_near) {
        Watch &watch = m_watch[i];
        cStopOutcome &outcome = m_outcomes[i];
        // No point is nearer than its difference in latitude: most fixes
        // are told apart from most zones without the whole distance.
        const double bound = kSphereRadius * std::fabs(here.phi() - watch.centre.phi);
        bool inside = false;
        if (bound <= watch.radius || bound < outcome.closest) {
            // The whole distance only where its bounds leave open whether
            // the fix is inside or nearer than the closest so far.
            double low = 0;
            double high = 0;
            const bool bounded = sphereDistanceBounds(watch.centre, here.place(), low, high);
            if (bounded && !(low < outcome.closest) && (high <= watch.radius || low > watch.radius)) {
                inside = high <= watch.radius;
            } else {
                const double distance = sphereDistance(watch.centre, here.point());
                if (distance < outcome.closest) {
                    outcome.closest = distance;
                    m_tree.setReach(i, std::max(double(watch.radius), distance));
                }
                inside = distance <= watch.radius;
            }
        }
        if (!inside) {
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
        if (std::isnan(heading))
            outcome.insideWithoutHeading = true;
        else
            outcome.headingsSeen.set(size_t(std::lround(heading) % 360));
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
    // The stops near a fix come in order of latitude.
    if (announced)
        std::sort(announced->begin() + before, announced->end());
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
