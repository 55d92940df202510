#pragma once

#include "records.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class cGtfsCsvReader;
class cGtfsFeed;

// What a feed tells of one of its routes before its stop times are read.
struct cGtfsRouteInfo
{
    QString id;
    QString shortName;
    QString longName;
    // The route's trips with direction_id 0, with 1, and without one.
    int trips[3] = { 0, 0, 0 };
};

// Makes project routes of the routes of a transit feed (routes.txt,
// trips.txt, stops.txt, stop_times.txt, in a zip archive or a folder).
//
// Each direction of a route becomes a branch, direction_id 0 the direct one
// and 1 the reverse one, whose stops are those of the stop sequence that most
// of the direction's trips run (of equally common ones, the longest). The
// trips of a route without direction_id give it its two most common
// sequences. stop_times.txt is read once, as a stream, keeping only the
// trips of the chosen routes.
//
// Everything or nothing: on a fault of the feed, the error names the file
// and line, and no route is made.
class cGtfsImport
{
    Q_DECLARE_TR_FUNCTIONS(cGtfsImport)

public:
    explicit cGtfsImport(const QString &feed);
    ~cGtfsImport();

    // Called as the files are read with the bytes read so far and the total
    // (-1 when unknown); returning false cancels the reading.
    using Progress = std::function<bool(qint64 done, qint64 total)>;
    void setProgress(Progress progress) { m_progress = std::move(progress); }

    // The routes of routes.txt in file order, with their trips counted.
    bool listRoutes(QList<cGtfsRouteInfo> &routes);
    // One route for each route_id in `routeIds`, in that order; false with
    // error() set, and `routes` untouched, when one cannot be made.
    bool importRoutes(const QStringList &routeIds, QList<cRoute> &routes);

    // Routes that share a short name and run one direction each (feeds
    // that make "there" and "back" two routes) become one route: the first
    // of a pair gives the direct branch, the second the reverse one.
    void setJoin(bool join) { m_join = join; }
    // Whether the chosen routes of `routes` hold such a pair.
    static bool hasJoinablePairs(const QList<cGtfsRouteInfo> &routes, const QStringList &chosenIds);

    // Whether the routes made are read again as a project file holds them
    // before they are handed over (on by default): a route that no project
    // file could hold would be refused by every later save. A caller that
    // saves the routes at once leaves it to its save, which reads the final
    // text again and refuses it whole; the text is then read once, not twice.
    void setLoadCheck(bool check) { m_loadCheck = check; }

    QString error() const { return m_error; }
    bool cancelled() const { return m_cancelled; }


private:
    void joinPairs(QList<cRoute> &routes, QList<cGtfsRouteInfo> &infos) const;

    bool m_join = false;
    bool m_loadCheck = true;
    class cIndex;
    struct cTrip;
    struct cStopRow;

    bool openFeed(const QStringList &files);
    std::unique_ptr<cGtfsCsvReader> openCsv(const QString &name);
    bool finish(const cGtfsCsvReader &reader);
    bool fail(const QString &message);
    bool readRoutes(QList<cGtfsRouteInfo> &routes, cIndex &index);
    bool readStops(std::vector<cStopRow> &stops, cIndex &index);
    bool readStopTimes(std::vector<cTrip> &trips, const cIndex &tripIndex, const cIndex &stopIndex);
    bool makeStop(const cStopRow &row, cStop &stop);
    bool makeBranch(const std::vector<int> &sequence, const std::vector<cStopRow> &stops, cBranch &branch);
    bool readTrips(const cIndex &routes, const std::function<bool(int route)> &wanted,
        const std::function<void(int route, int direction, std::string_view trip)> &take);
    // The stop sequences that `trips` run, the most common first; of equally
    // common ones the longer first, then the one run first.
    static std::vector<std::vector<int>> rankedSequences(const std::vector<cTrip *> &trips);

    QString m_path;
    std::unique_ptr<cGtfsFeed> m_feed;
    Progress m_progress;
    qint64 m_done = 0;
    qint64 m_total = -1;
    QString m_error;
    bool m_cancelled = false;
};
