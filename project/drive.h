#pragma once

#include "records.h"
#include "spheredistance.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

#include <bitset>
#include <cmath>
#include <limits>
#include <vector>

// What the device does on a drive, in one place. The editor's drive test
// and `stopcaster-cli drive` both replay a drive through cDriveModel.
//
// - A drive is a list of fixes: time (seconds, increasing), position and
//   optionally speed (m/s) and course (degrees).
// - The heading at a fix is its course when it has one and a speed of at
//   least 1 m/s; otherwise the bearing from the previous fix when the two
//   are at least 2 m apart; otherwise the previous fix's heading; before any
//   heading is known there is none.
// - A fix is inside a stop's zone when its sphere distance to the centre
//   (sphereDistance(), as the validator measures) is at most the radius.
// - A stop's course condition holds when the stop has no course, or when
//   there is a heading within the sector that the map draws
//   (headingInSector()).
// - A visit is a run of consecutive fixes inside a stop's zone. The device
//   announces the stop at the first fix of a visit at which the course
//   condition holds, once per visit; a later visit announces again.
// - Every stop of the branch is watched at once.

constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// Whether a stop has a place that a drive can reach: a point on the Earth
// other than (0, 0), where a stop whose place was never set lies.
inline bool isOnMap(const cStop &stop)
{
    return std::isfinite(stop.lon) && std::isfinite(stop.lat) && std::fabs(stop.lon) <= 180 && std::fabs(stop.lat) <= 90
        && !(stop.lon == 0 && stop.lat == 0);
}

struct cFix
{
    double time = 0;
    double lon = 0;
    double lat = 0;
    double speed = kNoValue;
    double course = kNoValue;
    bool hasSpeed() const { return !std::isnan(speed); }
    bool hasCourse() const { return !std::isnan(course); }
};

// The heading of each fix in turn, from the fix and the ones before it.
class cHeadingTracker
{
public:
    // The least speed at which a receiver's course is trusted, in m/s.
    static constexpr double kCourseSpeed = 1.0;
    // The least move from the previous fix that gives a bearing, in metres.
    static constexpr double kBearingDistance = 2.0;

    // The heading at `fix`, NaN while none is known.
    double next(const cFix &fix);

private:
    bool m_hasPrevious = false;
    double m_lon = 0;
    double m_lat = 0;
    double m_heading = kNoValue;
};

struct cStopOutcome
{
    enum Result { Announced, BlockedByCourse, Missed };
    Result result = Missed;
    int announcements = 0;
    // Seconds from the drive's first fix; NaN when never announced.
    double firstAnnounced = kNoValue;
    // The heading at the first announcement, NaN when none.
    double heading = kNoValue;
    // The times of every announcement, seconds from the first fix.
    QList<double> announcedAt;
    qint64 fixesInside = 0;
    int visits = 0;
    // The least distance of a fix from the centre, in metres.
    double closest = std::numeric_limits<double>::infinity();
    // An announcement came from a visit of a single fix.
    bool fragile = false;
    // The headings seen inside the zone, to the nearest degree.
    std::bitset<360> headingsSeen;
    bool insideWithoutHeading = false;

    static QString resultCode(Result result);
    // The headings seen as ranges of degrees, for example "170–185°, 350°".
    QString headingsText() const;
};

struct cDriveFinding
{
    // "repeated", "out-of-order" or "fragile".
    QString code;
    // The stop's index in the branch, from 0.
    int stop = -1;
};

struct cDriveResult
{
    qint64 fixes = 0;
    QList<cStopOutcome> stops;
    QList<cDriveFinding> findings;
    // Every stop announced exactly once and in branch order.
    bool clean() const;
};

// Replays a drive fix by fix against a branch. It keeps only what the
// results need, so a drive of any length takes the same memory.
class cDriveModel
{
public:
    explicit cDriveModel(const QList<cStop> &stops);

    // Takes the next fix; its time must be after the previous one's.
    // Returns the stops announced at it (indexes into the branch), in branch
    // order, into `announced` when given.
    void add(const cFix &fix, QList<int> *announced = nullptr);
    // The results so far, the findings across the branch with them.
    cDriveResult result() const;
    // Whether stop `index` has the fix that add() took last inside its zone.
    bool inside(int index) const { return m_watch.at(size_t(index)).inVisit; }

    // The results of a whole drive.
    static cDriveResult evaluate(const QList<cStop> &stops, const std::vector<cFix> &fixes);

private:
    struct Watch
    {
        int radius;
        bool hasCourse;
        int course;
        int deviation;
        cSpherePoint centre;
        bool inVisit = false;
        bool announcedInVisit = false;
        int visitLength = 0;
        // The add() whose fix was last measured against this stop.
        qint64 seen = -1;
    };
    // The stops whose zone or closest approach a fix may touch, found from
    // their latitudes: a tree over the stops in order of latitude, each node
    // with the latitudes it spans and the greatest reach below it.
    class cReachTree
    {
    public:
        void build(const std::vector<Watch> &watch);
        // A stop's reach: its radius or its closest approach, the larger.
        void setReach(size_t stop, double reach);
        // The stops whose latitude lies within their reach plus `margin`
        // metres of `phi`, appended to `found`.
        void near(double phi, double margin, std::vector<size_t> &found) const;

    private:
        void near(size_t node, double phi, double margin, std::vector<size_t> &found) const;
        size_t m_leaves = 0;
        std::vector<size_t> m_stop; // leaf -> stop
        std::vector<size_t> m_leaf; // stop -> leaf; none for a stop off the map
        std::vector<double> m_low; // node -> least phi
        std::vector<double> m_high; // node -> greatest phi
        std::vector<double> m_reach; // node -> greatest reach
    };
    void endVisit(size_t index);

    std::vector<Watch> m_watch;
    std::vector<cStopOutcome> m_outcomes;
    cHeadingTracker m_headings;
    qint64 m_fixes = 0;
    double m_start = 0;
    cReachTree m_tree;
    // The stops that fixes near m_nearPhi may touch.
    std::vector<size_t> m_near;
    std::vector<size_t> m_found;
    double m_nearPhi = kNoValue;
};
