/*
 * Turns a GTFS transit feed into project routes, or lists its routes with their trip counts. Both
 * public reads open the feed afresh and stream its tables through one CSV reader at a time,
 * reporting progress against the summed file sizes. Identifiers are numbered as they are met, and
 * each table resolves its references through the numbers of the tables read before it, so the
 * reading order is fixed. The most-run stop sequences of a route then become its branches, and
 * one-way routes that share a short name may be joined into one. Results reach the caller's list
 * only on success.
 */
#include "gtfsimport.h"

#include "cprojectmanager.h"
#include "gtfscsv.h"
#include "gtfsfeed.h"
#include "newid.h"
#include "projectfile.h"

#include <QIODevice>
#include <QMap>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace {

const QString kRoutes = QStringLiteral("routes.txt");
const QString kTrips = QStringLiteral("trips.txt");
const QString kStops = QStringLiteral("stops.txt");
const QString kStopTimes = QStringLiteral("stop_times.txt");

// A real trip calls at hundreds of stops; a feed that has one call at more
// is refused before its rows take the memory (a small archive can inflate
// to millions of rows of one trip). A branch is one trip's stops, so it is
// bounded alike.
constexpr std::size_t kMostStops = 10000;

// The result owns its text, so it may outlive the record that `value` views.
QString textOf(std::string_view value)
{
    return QString::fromUtf8(value.data(), int(value.size()));
}

} // namespace

// The feed's identifiers of one kind, numbered in the order they were first
// added; found by a view of a field without copying it. Every row of
// stop_times.txt looks its stop up here, so the table is open-addressed, each
// slot holding the key's hash beside its number, and the keys lie end to end
// in one buffer: a lookup mostly touches one slot and one key.
class cGtfsImport::cIndex
{
public:
    // Before the first add() there are no slots, and the mask in slotOf() would be computed from a
    // size of zero, hence the test.
    int find(std::string_view key) const { return m_slots.empty() ? -1 : m_slots[slotOf(key, hashOf(key))].number; }
    // False when `key` is already there.
    bool add(std::string_view key)
    {
        // Grows before the slot is looked up, since growing moves the slots. With 64 slots the
        // 32nd key still fits (32 * 2 = 64), while adding a 33rd doubles the table to 128. At
        // least half the slots thus stay empty, which is what ends the probing in slotOf().
        if ((m_starts.size() + 1) * 2 > m_slots.size())
            grow();
        const std::uint32_t hash = hashOf(key);
        cSlot &slot = m_slots[slotOf(key, hash)];
        if (slot.number >= 0)
            return false;
        // The number is the count of keys before this one. Callers rely on that: they append to a
        // vector of their own whenever add() returns true, so a key's number is also its position
        // there.
        slot = { hash, int(m_starts.size()) };
        // The start has to be noted before the key is appended, while the buffer's size is still
        // the place where the key will begin.
        m_starts.push_back(m_keys.size());
        m_keys.append(key.data(), key.size());
        return true;
    }

private:
    // Keeping the hash here lets most unequal keys be passed over without touching the key buffer,
    // and lets grow() move slots without hashing again.
    struct cSlot
    {
        std::uint32_t hash;
        int number; // -1 for an empty slot
    };

    static std::uint32_t hashOf(std::string_view key) { return std::uint32_t(std::hash<std::string_view>()(key)); }
    std::string_view keyOf(int number) const
    {
        const std::size_t start = m_starts[std::size_t(number)];
        // A key ends where the next one starts, and the last key at the end of the buffer. No
        // separator is stored, so a key may hold any bytes or be empty.
        const std::size_t end = std::size_t(number) + 1 < m_starts.size() ? m_starts[std::size_t(number) + 1] : m_keys.size();
        return std::string_view(m_keys.data() + start, end - start);
    }
    // The slot that holds `key`, or the empty one where it would go.
    std::size_t slotOf(std::string_view key, std::uint32_t hash) const
    {
        // The size is a power of two, so the mask stands in for a modulo: with 64 slots a hash of
        // 130 starts at slot 2 (130 & 63), and a probe past slot 63 goes on at slot 0.
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const cSlot &slot = m_slots[i];
            if (slot.number < 0 || (slot.hash == hash && keyOf(slot.number) == key))
                return i;
        }
    }
    void grow()
    {
        // After the swap `old` holds the previous slots and m_slots the larger, empty table. The
        // keys are known to differ, so each slot moves to the first free place from its hash on,
        // without comparing keys. Numbers and key starts stay as they are.
        std::vector<cSlot> old(std::max<std::size_t>(64, m_slots.size() * 2), cSlot { 0, -1 });
        old.swap(m_slots);
        for (const cSlot &slot : old) {
            if (slot.number < 0)
                continue;
            const std::size_t mask = m_slots.size() - 1;
            std::size_t i = std::size_t(slot.hash) & mask;
            while (m_slots[i].number >= 0)
                i = (i + 1) & mask;
            m_slots[i] = slot;
        }
    }

    std::string m_keys;
    std::vector<std::size_t> m_starts; // where each key begins in m_keys
    std::vector<cSlot> m_slots; // a power of two, at most half full
};

// One trip of a chosen route. Its stops stand in file order until rankedSequences() sorts them by
// stop_sequence.
struct cGtfsImport::cTrip
{
    int route; // the place of the route among the chosen ones
    int direction; // 0, 1, or -1 for none
    std::vector<std::pair<int, int>> stops; // stop_sequence and the stop's number
};

// A row of stops.txt, copied because the reader's views end with the next record. The coordinates
// stay text until makeStop() needs them, so an unreadable one matters only for a stop that ends up
// in a branch; `line` is kept for that late message.
struct cGtfsImport::cStopRow
{
    std::string name;
    std::string description;
    std::string lat;
    std::string lon;
    qint64 line;
};

cGtfsImport::cGtfsImport(const QString &feed)
    : m_path(feed)
{
}

cGtfsImport::~cGtfsImport() = default;

// Returns false so that a caller can report and leave in one statement. A later message replaces
// an earlier one, so callers stop at the first failure.
bool cGtfsImport::fail(const QString &message)
{
    m_error = message;
    return false;
}

// Starts each run from a clean state, dropping the error, the progress and the feed of the run
// before. A file missing from `files` is reported here, before any table is read.
bool cGtfsImport::openFeed(const QStringList &files)
{
    m_error.clear();
    m_cancelled = false;
    m_done = 0;
    m_total = 0;
    m_feed = std::make_unique<cGtfsFeed>();
    QString error;
    if (!m_feed->open(m_path, error))
        return fail(error);
    for (const QString &file : files) {
        if (!m_feed->contains(file))
            return fail(tr("the feed has no %1").arg(file));
        const qint64 size = m_feed->size(file);
        // One unknown size makes the whole total unknown: once at -1 it stays there, whatever
        // sizes follow.
        m_total = size < 0 || m_total < 0 ? -1 : m_total + size;
    }
    return true;
}

// Opens a table and reads its column names; on null the error is already recorded. The reader owns
// the device, so the table is closed when the reader goes out of scope. Each read function keeps
// its reader local, which closes one table before the next is opened, as the feed demands of
// archives.
std::unique_ptr<cGtfsCsvReader> cGtfsImport::openCsv(const QString &name)
{
    QString error;
    std::unique_ptr<QIODevice> device = m_feed->openFile(name, error);
    if (!device) {
        fail(error);
        return nullptr;
    }
    auto reader = std::make_unique<cGtfsCsvReader>(std::move(device), name);
    // Taken by value, so that the progress of this file counts from the end of the files before
    // it. With 300 bytes done and 50 read here, 350 is reported.
    const qint64 before = m_done;
    reader->setProgress([this, before](qint64 read) { return !m_progress || m_progress(before + read, m_total); });
    if (!reader->readHeader()) {
        finish(*reader);
        return nullptr;
    }
    return reader;
}

// Ends the reading of a table, after success and failure alike, and carries the reader's error
// over. It is to be called once per reader, as each call adds the reader's bytes to the progress.
bool cGtfsImport::finish(const cGtfsCsvReader &reader)
{
    m_done += reader.bytesRead();
    // Asked first, because failed() is true for a cancelled reader too, whose error text may be
    // empty.
    if (reader.cancelled()) {
        m_cancelled = true;
        return fail(tr("the reading was cancelled"));
    }
    return reader.failed() ? fail(reader.error()) : true;
}

// Fills `routes` and `index` in step: the number of a route_id is its position in the list. Of
// rows with the same identifier the first counts; skipping the others keeps the two aligned.
bool cGtfsImport::readRoutes(QList<cGtfsRouteInfo> &routes, cIndex &index)
{
    const std::unique_ptr<cGtfsCsvReader> reader = openCsv(kRoutes);
    if (!reader)
        return false;
    int idColumn = -1;
    if (!reader->requireColumn("route_id", idColumn))
        return finish(*reader);
    const int shortColumn = reader->column("route_short_name");
    const int longColumn = reader->column("route_long_name");
    while (reader->next()) {
        if (!index.add(reader->field(idColumn)))
            continue;
        cGtfsRouteInfo route;
        route.id = reader->text(idColumn);
        route.shortName = reader->text(shortColumn);
        route.longName = reader->text(longColumn);
        routes << route;
    }
    return finish(*reader);
}

// Passes the trips of wanted routes to `take`, with the route as its number in `routes` and the
// direction as 0, 1 or -1. The `trip` view ends with the next record, so `take` must copy what it
// keeps.
bool cGtfsImport::readTrips(const cIndex &routes, const std::function<bool(int route)> &wanted,
    const std::function<void(int route, int direction, std::string_view trip)> &take)
{
    const std::unique_ptr<cGtfsCsvReader> reader = openCsv(kTrips);
    if (!reader)
        return false;
    int routeColumn = -1;
    int tripColumn = -1;
    if (!reader->requireColumn("route_id", routeColumn) || !reader->requireColumn("trip_id", tripColumn))
        return finish(*reader);
    const int directionColumn = reader->column("direction_id");
    while (reader->next()) {
        const int route = routes.find(reader->field(routeColumn));
        // Rows of unknown or unwanted routes are passed over before their direction is looked at,
        // so a bad direction_id there does not stop the import.
        if (route < 0 || !wanted(route))
            continue;
        const std::string_view direction = reader->field(directionColumn);
        if (direction != "" && direction != "0" && direction != "1") {
            reader->fail(tr("direction_id \"%1\" is neither 0 nor 1").arg(textOf(direction)));
            break;
        }
        // The check above leaves one digit or nothing, so "1" gives 1 and an empty field or a
        // missing column gives -1.
        take(route, direction.empty() ? -1 : direction[0] - '0', reader->field(tripColumn));
    }
    return finish(*reader);
}

// Counts trips per route into three places: direction 0, direction 1 and, in place 2, no
// direction. `routes` is replaced only when both tables were read to their end.
bool cGtfsImport::listRoutes(QList<cGtfsRouteInfo> &routes)
{
    QList<cGtfsRouteInfo> listed;
    cIndex index;
    if (!openFeed({ kRoutes, kTrips }) || !readRoutes(listed, index))
        return false;
    const bool read = readTrips(
        index, [](int) { return true; },
        [&listed](
            int route, int direction, std::string_view) { ++listed[route].trips[direction < 0 ? 2 : direction]; });
    if (!read)
        return false;
    routes = listed;
    return true;
}

// As with the routes, the number of a stop_id is its row's position in `stops`, and the first row
// of a repeated identifier counts.
bool cGtfsImport::readStops(std::vector<cStopRow> &stops, cIndex &index)
{
    const std::unique_ptr<cGtfsCsvReader> reader = openCsv(kStops);
    if (!reader)
        return false;
    int idColumn = -1;
    int nameColumn = -1;
    int latColumn = -1;
    int lonColumn = -1;
    if (!reader->requireColumn("stop_id", idColumn) || !reader->requireColumn("stop_name", nameColumn)
        || !reader->requireColumn("stop_lat", latColumn) || !reader->requireColumn("stop_lon", lonColumn))
        return finish(*reader);
    const int descriptionColumn = reader->column("stop_desc");
    while (reader->next()) {
        if (!index.add(reader->field(idColumn)))
            continue;
        stops.push_back({ std::string(reader->field(nameColumn)), std::string(reader->field(descriptionColumn)),
            std::string(reader->field(latColumn)), std::string(reader->field(lonColumn)), reader->line() });
    }
    return finish(*reader);
}

// Appends to each trip in `trips` the stops it calls at. Rows of trips outside `tripIndex` are
// skipped unchecked, so faults in the rows of routes that were not chosen do not matter.
bool cGtfsImport::readStopTimes(std::vector<cTrip> &trips, const cIndex &tripIndex, const cIndex &stopIndex)
{
    const std::unique_ptr<cGtfsCsvReader> reader = openCsv(kStopTimes);
    if (!reader)
        return false;
    int tripColumn = -1;
    int stopColumn = -1;
    int sequenceColumn = -1;
    if (!reader->requireColumn("trip_id", tripColumn) || !reader->requireColumn("stop_id", stopColumn)
        || !reader->requireColumn("stop_sequence", sequenceColumn))
        return finish(*reader);
    // The rows of a trip mostly follow each other, so one lookup serves
    // them all. No trip has an empty identifier, so none is found at first.
    std::string lastTrip;
    // The number found for lastTrip. It stays valid while the identifier repeats, and a trip whose
    // rows are scattered is simply looked up again.
    int trip = -1;
    while (reader->next()) {
        const std::string_view id = reader->field(tripColumn);
        if (id != lastTrip) {
            lastTrip.assign(id.data(), id.size());
            trip = tripIndex.find(id);
        }
        if (trip < 0)
            continue;
        const std::string_view sequenceText = reader->field(sequenceColumn);
        const char *end = sequenceText.data() + sequenceText.size();
        int sequence = -1;
        const std::from_chars_result parsed = std::from_chars(sequenceText.data(), end, sequence);
        // The whole field has to be a number: "12a" stops before the end, a number too large for
        // int sets the error code, and "-1" parses but is refused as negative.
        if (sequenceText.empty() || parsed.ec != std::errc() || parsed.ptr != end || sequence < 0) {
            reader->fail(tr("stop_sequence \"%1\" is not a whole number").arg(textOf(sequenceText)));
            break;
        }
        const int stop = stopIndex.find(reader->field(stopColumn));
        if (stop < 0) {
            reader->fail(tr("stop_id \"%1\" is not in %2").arg(reader->text(stopColumn), kStops));
            break;
        }
        std::vector<std::pair<int, int>> &stops = trips[std::size_t(trip)].stops;
        // Checked before the append, so a trip may hold exactly kMostStops stops and the row after
        // that is refused.
        if (stops.size() == kMostStops) {
            reader->fail(tr("the trip \"%1\" has more than %2 stops").arg(textOf(id), QString::number(kMostStops)));
            break;
        }
        stops.emplace_back(sequence, stop);
    }
    return finish(*reader);
}

// Returns the distinct stop sequences of the trips, the most-run first and, among equally run
// ones, the longer first. If five trips run A-B and three run A-B-C, A-B leads; at four each,
// A-B-C does. The trips' own stops are sorted in place on the way. The result is empty only when
// `trips` is.
std::vector<std::vector<int>> cGtfsImport::rankedSequences(const std::vector<cTrip *> &trips)
{
    struct cSequence
    {
        std::vector<int> stops;
        int trips;
    };
    struct cHash
    {
        // Depends on the order of the stops, so a way out and its way back usually hash apart.
        // Sequences that still collide are told apart by comparing the vectors.
        std::size_t operator()(const std::vector<int> &stops) const
        {
            std::size_t hash = stops.size();
            for (int stop : stops)
                hash = hash * 1000003u ^ std::size_t(unsigned(stop));
            return hash;
        }
    };
    std::vector<cSequence> sequences;
    std::unordered_map<std::vector<int>, std::size_t, cHash> places;
    places.reserve(trips.size());
    // Compares stop_sequence alone. With the stable sort, stops that share a number keep their
    // file order instead of being ordered by stop number.
    const auto earlier = [](const std::pair<int, int> &a, const std::pair<int, int> &b) { return a.first < b.first; };
    for (cTrip *trip : trips) {
        // Feeds mostly list a trip's stops in their order already.
        if (!std::is_sorted(trip->stops.begin(), trip->stops.end(), earlier))
            std::stable_sort(trip->stops.begin(), trip->stops.end(), earlier);
        std::vector<int> stops;
        stops.reserve(trip->stops.size());
        for (const auto &stop : trip->stops)
            stops.push_back(stop.second);
        // Maps a sequence to its position in `sequences`. The map takes a copy as its key, so
        // `stops` can still be moved from afterwards; for a sequence seen before, nothing is
        // inserted and `place` leads to the earlier entry, whose count goes up.
        const auto [place, added] = places.emplace(stops, sequences.size());
        if (added)
            sequences.push_back({ std::move(stops), 0 });
        ++sequences[place->second].trips;
    }
    // Stable, so that of sequences equal in both the first run comes first.
    std::stable_sort(sequences.begin(), sequences.end(), [](const cSequence &a, const cSequence &b) {
        return a.trips != b.trips ? a.trips > b.trips : a.stops.size() > b.stops.size();
    });
    std::vector<std::vector<int>> ranked;
    for (cSequence &sequence : sequences)
        ranked.push_back(std::move(sequence.stops));
    return ranked;
}

bool cGtfsImport::makeStop(const cStopRow &row, cStop &stop)
{
    const auto coordinate = [&](const std::string &text, const char *column, double limit, double &value) {
        bool ok = false;
        value = QByteArray::fromRawData(text.data(), int(text.size())).toDouble(&ok);
        // Written as the range that is accepted, limits included, so that NaN is refused as well:
        // every comparison with it is false.
        if (ok && value >= -limit && value <= limit)
            return true;
        return fail(cGtfsCsvReader::at(kStops, row.line,
            tr("%1 \"%2\" is not a number from %3 to %4")
                .arg(QLatin1String(column), textOf(text), QString::number(-limit), QString::number(limit))));
    };
    if (!coordinate(row.lat, "stop_lat", 90, stop.lat) || !coordinate(row.lon, "stop_lon", 180, stop.lon))
        return false;
    stop.name = textOf(row.name);
    stop.full_name = textOf(row.description);
    // Given per call, so a stop that occurs in several branches, or twice in one, becomes separate
    // stops.
    stop.id = newId();
    return true;
}

// Appends the stops of `sequence`, numbers from readStops(), to the branch. An empty sequence
// leaves the branch empty and succeeds, which is how a one-way route gets its empty side.
bool cGtfsImport::makeBranch(const std::vector<int> &sequence, const std::vector<cStopRow> &stops, cBranch &branch)
{
    for (int number : sequence) {
        cStop stop;
        if (!makeStop(stops[std::size_t(number)], stop))
            return false;
        branch.stops << stop;
    }
    return true;
}

bool cGtfsImport::importRoutes(const QStringList &routeIds, QList<cRoute> &routes)
{
    QList<cGtfsRouteInfo> listed;
    cIndex routeIndex;
    if (!openFeed({ kRoutes, kTrips, kStops, kStopTimes }) || !readRoutes(listed, routeIndex))
        return false;

    // The chosen routes, each once, in the order asked for.
    std::vector<int> chosen;
    // From a route's number in the feed to its place among the chosen, or -1. If the feed lists A,
    // B and the caller asks for B, A, B, then `chosen` is {1, 0} and `placeOf` is {1, 0}; the
    // second B changes nothing.
    std::vector<int> placeOf(std::size_t(listed.size()), -1);
    for (const QString &id : routeIds) {
        const int route = routeIndex.find(id.toStdString());
        if (route < 0)
            return fail(tr("the feed has no route \"%1\"").arg(id));
        if (placeOf[std::size_t(route)] < 0) {
            placeOf[std::size_t(route)] = int(chosen.size());
            chosen.push_back(route);
        }
    }

    std::vector<cTrip> trips;
    cIndex tripIndex;
    const bool tripsRead = readTrips(
        routeIndex, [&placeOf](int route) { return placeOf[std::size_t(route)] >= 0; },
        [&](int route, int direction, std::string_view trip) {
            // An empty identifier is never added, which readStopTimes() counts on. A repeated
            // trip_id is dropped, so trip numbers and positions in `trips` agree.
            if (!trip.empty() && tripIndex.add(trip))
                trips.push_back({ placeOf[std::size_t(route)], direction, {} });
        });
    std::vector<cStopRow> stops;
    cIndex stopIndex;
    // The order matters: stop_times.txt is resolved through both indexes. The tests short-circuit,
    // so the first error is the one kept.
    if (!tripsRead || !readStops(stops, stopIndex) || !readStopTimes(trips, tripIndex, stopIndex))
        return false;

    // Trips by route and direction (0, 1, none), in the order of trips.txt.
    std::vector<std::array<std::vector<cTrip *>, 3>> tripsOf(chosen.size());
    // The pointers lead into `trips`, which must not grow from here on. Trips without rows in
    // stop_times.txt are left out, so each trip that is ranked has at least one stop.
    for (cTrip &trip : trips) {
        if (!trip.stops.empty())
            tripsOf[std::size_t(trip.route)][std::size_t(trip.direction < 0 ? 2 : trip.direction)].push_back(&trip);
    }

    QList<cRoute> made;
    for (std::size_t place = 0; place < chosen.size(); ++place) {
        const cGtfsRouteInfo &info = listed.at(chosen[place]);
        const auto &byDirection = tripsOf[place];
        // Branches as stop numbers. A route with trips of direction 1 alone keeps an empty
        // `direct` and is still a one-way route.
        std::vector<int> direct;
        std::vector<int> reverse;
        if (!byDirection[0].empty() || !byDirection[1].empty()) {
            // Trips without a direction beside directed ones are left out.
            if (!byDirection[0].empty())
                direct = rankedSequences(byDirection[0]).front();
            if (!byDirection[1].empty())
                reverse = rankedSequences(byDirection[1]).front();
        } else if (!byDirection[2].empty()) {
            // Without directions, the two most-run sequences are taken for the two branches; a
            // single one gives a one-way route.
            std::vector<std::vector<int>> ranked = rankedSequences(byDirection[2]);
            direct = ranked[0];
            if (ranked.size() > 1)
                reverse = ranked[1];
        } else {
            return fail(tr("the route \"%1\" has no trips in %2").arg(info.id, kStopTimes));
        }

        cRoute route;
        route.id = newId();
        route.short_name = info.shortName;
        // Both names, so that lines of one long name stay apart.
        const QString both = QStringList { info.shortName, info.longName }.join(QLatin1Char(' ')).trimmed();
        route.name = !info.shortName.isEmpty() && !info.longName.isEmpty() ? both
            : !both.isEmpty()                                             ? both
                                                                          : info.id;
        route.type = !direct.empty() && !reverse.empty() ? QStringLiteral("bidir") : QStringLiteral("line");
        route.base_text = cProjectManager::defaultBaseText();
        if (!makeBranch(direct, stops, route.direct) || !makeBranch(reverse, stops, route.reverse))
            return false;
        made << route;
    }
    // A route that no project file could hold would be refused by every
    // save. All of them are read again at once; only when that fails is
    // each route asked, to name the one.
    if (m_loadCheck && !routesLoadAgain(made)) {
        for (int i = 0; i < made.size(); ++i) {
            cReloadFailure failure;
            if (!routeLoadsAgain(made.at(i), &failure))
                return fail(tr("the route \"%1\" is too large for a project file: Lua could not load it again (%2)")
                                .arg(listed.at(chosen[std::size_t(i)]).id, failure.reason));
        }
    }
    // The directions that the routes were given, as counts of trips.
    QList<cGtfsRouteInfo> madeInfos;
    // The feed's counts cannot serve for joining, as trips without a direction may have filled
    // both branches. A route counted {0, 0, 5} with two sequences becomes {1, 1, 0} here and is
    // not joined.
    for (int i = 0; i < made.size(); ++i) {
        cGtfsRouteInfo info = listed.at(chosen[std::size_t(i)]);
        info.trips[0] = made.at(i).direct.stops.isEmpty() ? 0 : 1;
        info.trips[1] = made.at(i).reverse.stops.isEmpty() ? 0 : 1;
        info.trips[2] = 0;
        madeInfos << info;
    }
    if (m_join)
        joinPairs(made, madeInfos);
    // Appended in one go after the last step that can fail, so on an error the caller's list is
    // unchanged.
    routes += made;
    return true;
}

namespace {

// A route of one direction has one branch with stops.
bool oneDirection(const cGtfsRouteInfo &info)
{
    return (info.trips[0] > 0) + (info.trips[1] > 0) + (info.trips[2] > 0) == 1;
}

// The positions in `infos` of the pairs to join: two routes, no more, of one
// short name, each of one direction.
QList<QPair<int, int>> joinablePairs(const QList<cGtfsRouteInfo> &infos)
{
    QMap<QString, QList<int>> byShortName;
    for (int i = 0; i < infos.size(); ++i) {
        // Routes without a short name are not grouped; otherwise two unrelated nameless ones would
        // count as a pair.
        if (!infos.at(i).shortName.isEmpty())
            byShortName[infos.at(i).shortName] << i;
    }
    QList<QPair<int, int>> pairs;
    for (const QList<int> &group : qAsConst(byShortName)) {
        if (group.size() == 2 && oneDirection(infos.at(group.at(0))) && oneDirection(infos.at(group.at(1))))
            pairs << qMakePair(group.at(0), group.at(1));
    }
    return pairs;
}

// Meant for a route with one filled branch, as joinablePairs() selects them; were both filled, it
// would give the direct one.
cBranch &filledBranch(cRoute &route)
{
    return route.direct.stops.isEmpty() ? route.reverse : route.direct;
}

} // namespace

// Only the chosen routes are grouped, so of three routes with one short name, choosing two makes a
// pair while choosing all three makes none.
bool cGtfsImport::hasJoinablePairs(const QList<cGtfsRouteInfo> &routes, const QStringList &chosenIds)
{
    QList<cGtfsRouteInfo> chosen;
    for (const cGtfsRouteInfo &route : routes) {
        if (chosenIds.contains(route.id))
            chosen << route;
    }
    return !joinablePairs(chosen).isEmpty();
}

// Merges each pair into its earlier route, which keeps its id and names: its own stops become the
// direct branch, the other's the reverse. `routes` and `infos` must match position by position,
// and both lose the second route of a pair.
void cGtfsImport::joinPairs(QList<cRoute> &routes, QList<cGtfsRouteInfo> &infos) const
{
    QList<int> joined;
    for (const auto &pair : joinablePairs(infos)) {
        cRoute &first = routes[pair.first];
        cRoute &second = routes[pair.second];
        const cBranch there = filledBranch(first);
        const cBranch back = filledBranch(second);
        first.direct = there;
        first.reverse = back;
        first.type = QStringLiteral("bidir");
        joined << pair.second;
    }
    // Pairs come in the order of their short names, not of their positions. Removing from the back
    // keeps the remaining positions right: with 1 and 3 to remove, taking 1 first would move the
    // other to 2.
    std::sort(joined.begin(), joined.end(), std::greater<int>());
    for (int i : joined) {
        routes.removeAt(i);
        infos.removeAt(i);
    }
}


