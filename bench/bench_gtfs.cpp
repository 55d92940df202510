// Imports one route from a generated transit feed with two million stop
// times and compares the wall time with one pass of `wc -l` over the same
// stop_times.txt, inflated by `unzip -p` from the archive, in one run.
//
//   bench_gtfs [RUNS [ROWS]]          (defaults: 7 runs, 2,000,000 rows)
//   bench_gtfs --write FEED.zip [ROWS [ROUTES]] (only writes the feed)
//   bench_gtfs --whole [RUNS [ROWS [ROUTES]]]
//                                     every route of a feed of ROUTES routes
//                                     (defaults: 5 runs, 5,000,000 rows, 2,000
//                                     routes), the trips shared out among them

#include "gtfsimport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>
#include <zip.h>

#include <algorithm>

namespace {

QTextStream out(stdout);

// Length of a full trip and also the number of stops generated for each route.
const int kStopsPerTrip = 40;
// main may change this before makeFeed runs, to spread the trips over a wanted number of routes.
// It must stay at least 1, because makeFeed divides by twice its value.
int g_tripsPerDirection = 250;

// A feed shaped like a city's: routes of 40 stops, 250 trips each way, every
// tenth a short turn of 30 stops; stop_times.txt sorted by trip, with the
// columns that exporters usually write.
QMap<QString, QByteArray> makeFeed(int rows)
{
    // An estimate that takes every trip as full: 2,000,000 rows give 50,000 trips and, at 500 per
    // route, 100 routes.
    const int trips = rows / kStopsPerTrip;
    const int routes = std::max(1, trips / (2 * g_tripsPerDirection));
    QMap<QString, QByteArray> files;
    // These references stay valid while further keys are inserted, since QMap does not move its
    // existing values.
    QByteArray &routesTxt = files[QStringLiteral("routes.txt")];
    QByteArray &tripsTxt = files[QStringLiteral("trips.txt")];
    QByteArray &stopsTxt = files[QStringLiteral("stops.txt")];
    QByteArray &times = files[QStringLiteral("stop_times.txt")];
    routesTxt = "route_id,agency_id,route_short_name,route_long_name,route_type,route_color\n";
    tripsTxt = "route_id,service_id,trip_id,trip_headsign,direction_id,shape_id\n";
    stopsTxt = "stop_id,stop_code,stop_name,stop_desc,stop_lat,stop_lon,location_type,parent_station\n";
    times = "trip_id,arrival_time,departure_time,stop_id,stop_sequence,stop_headsign,pickup_type,drop_off_type,"
            "shape_dist_traveled,timepoint\n";
    // One large allocation up front, instead of repeated growth while millions of rows are
    // appended.
    times.reserve(rows * 64);
    for (int route = 0; route < routes; ++route) {
        // The long name holds a comma inside quotes, so a reader cannot simply split the line at
        // commas.
        routesTxt += QStringLiteral("R%1,A,%1,\"Route %1, via the centre\",3,FF0000\n").arg(route).toUtf8();
        for (int stop = 0; stop < kStopsPerTrip; ++stop) {
            // Stop 5 of route 12 becomes S12_5, "Street 5, stop 12", at 55.512500, 37.305000.
            stopsTxt += QStringLiteral("S%1_%2,%1%2,\"Street %2, stop %1\",,%3,%4,0,\n")
                            .arg(route)
                            .arg(stop)
                            .arg(55.5 + route * 0.001 + stop * 0.0001, 0, 'f', 6)
                            .arg(37.3 + stop * 0.001, 0, 'f', 6)
                            .toUtf8();
        }
    }
    int written = 0;
    // Counts rows, not trips: short turns make more trips than estimated, and the last trip may be
    // cut so that exactly `rows` rows come out.
    for (int trip = 0; written < rows; ++trip) {
        // Trips come in blocks of one route; those beyond the estimate wrap round to route 0
        // again. Trip 1234 with 250 each way belongs to route 1234 / 500 = 2.
        const int route = (trip / (2 * g_tripsPerDirection)) % routes;
        const int direction = trip % 2;
        // Every tenth trip has an even number, so the short turns all fall in direction 0 and end
        // at stop 29.
        const int length = trip % 10 == 0 ? 30 : kStopsPerTrip;
        tripsTxt += QStringLiteral("R%1,WD,T%2,Terminus,%3,SH%1_%3\n").arg(route).arg(trip).arg(direction).toUtf8();
        // Departures begin at 06:00, two minutes apart, and repeat after 500 trips. The latest
        // starts at 22:38:00 and reaches its 40th stop at 23:36:30, so no time passes midnight.
        const int start = 6 * 3600 + (trip % 500) * 120;
        for (int i = 0; i < length && written < rows; ++i, ++written) {
            // The way back visits the same stops in reverse, from 39 down to 0.
            const int stop = direction == 0 ? i : kStopsPerTrip - 1 - i;
            const int t = start + i * 90;
            const QByteArray time = QStringLiteral("%1:%2:%3")
                                        .arg(t / 3600, 2, 10, QLatin1Char('0'))
                                        .arg(t / 60 % 60, 2, 10, QLatin1Char('0'))
                                        .arg(t % 60, 2, 10, QLatin1Char('0'))
                                        .toLatin1();
            // Arrival equals departure, and the sequence counts from 1. The third row of trip 1234
            // is T1234,13:51:00,13:51:00,S2_2,3,,0,0,825.0,1.
            times += "T" + QByteArray::number(trip) + ',' + time + ',' + time + ",S" + QByteArray::number(route) + '_'
                + QByteArray::number(stop) + ',' + QByteArray::number(i + 1) + ",,0,0,"
                + QByteArray::number(i * 412.5, 'f', 1) + ",1\n";
        }
    }
    return files;
}

// Writes each map entry as one archive member, named by its key. `files` must stay unchanged until
// the function returns.
bool writeZip(const QString &path, const QMap<QString, QByteArray> &files)
{
    // ZIP_EXCL makes zip_open fail on an existing file, so an earlier feed has to go first.
    QFile::remove(path);
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!archive)
        return false;
    for (auto file = files.begin(); file != files.end(); ++file) {
        // The final 0 leaves the buffer with the caller: libzip reads it in place, and not before
        // zip_close.
        zip_source_t *source
            = zip_source_buffer(archive, file.value().constData(), zip_uint64_t(file.value().size()), 0);
        if (!source || zip_file_add(archive, file.key().toUtf8().constData(), source, 0) < 0) {
            // Drops the archive without writing anything.
            zip_discard(archive);
            return false;
        }
    }
    // Compression and writing happen here, so a full disk shows up only in this result.
    return zip_close(archive) == 0;
}

// Wall time in milliseconds, including the start of the process, or -1 after a failure. Standard
// error stays readable so that the message can be passed on.
qint64 timed(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        out << program << " failed: " << process.readAllStandardError() << Qt::endl;
        return -1;
    }
    return timer.elapsed();
}

// Sorts its own copy and, for an even count, returns the upper middle value: the fourth of six.
// `values` must not be empty.
qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const bool whole = !args.isEmpty() && args.first() == QLatin1String("--whole");
    const bool writeOnly = args.size() > 1 && args.first() == QLatin1String("--write");
    // What remains after the option words. The first number is RUNS, except after --write, where
    // it is ROWS; the two index variables below account for that shift.
    const QStringList numbers = whole ? args.mid(1) : writeOnly ? args.mid(2) : args.mid(0);
    const int runs = !writeOnly && numbers.size() > 0 ? numbers.at(0).toInt() : whole ? 5 : 7;
    const int rowsAt = writeOnly ? 0 : 1;
    const int rows = numbers.size() > rowsAt ? numbers.at(rowsAt).toInt() : whole ? 5000000 : 2000000;
    const int routesAt = writeOnly ? 1 : 2;
    if (whole || numbers.size() > routesAt) {
        const int routeCount = numbers.size() > routesAt ? numbers.at(routesAt).toInt() : 2000;
        // Integer division, so the number of routes can differ from the one asked for: 5,000,000
        // rows and 2,000 routes give 125,000 / 4,000 = 31 trips each way, from which makeFeed
        // derives 125,000 / 62 = 2,016 routes.
        g_tripsPerDirection = std::max(1, rows / kStopsPerTrip / (2 * routeCount));
    }

    QTemporaryDir dir;
    const QString feed = writeOnly ? args.at(1) : dir.filePath(QStringLiteral("feed.zip"));
    out << "generating a feed of " << rows << " stop times..." << Qt::endl;
    {
        // Freed before the runs: a child forked from this process would
        // otherwise count the feed in its peak memory.
        const QMap<QString, QByteArray> files = makeFeed(rows);
        if (!writeZip(feed, files)) {
            out << "cannot write " << feed << Qt::endl;
            return 1;
        }
        out << "stop_times.txt: " << files.value(QStringLiteral("stop_times.txt")).size() << " bytes, archive "
            << QFile(feed).size() << " bytes" << Qt::endl;
    }
    if (writeOnly)
        return 0;

    // A route in the middle of the file, so that the whole of it is read
    // whichever route is asked for.
    cGtfsImport lister(feed);
    QList<cGtfsRouteInfo> routes;
    // Lists the routes outside the timed runs; the list supplies the route to import and the count
    // in the summary.
    if (!lister.listRoutes(routes)) {
        out << lister.error() << Qt::endl;
        return 1;
    }
    const QString route = routes.at(routes.size() / 2).id;
    const QString output = dir.filePath(QStringLiteral("out.stcr"));
    QList<qint64> bare, imports;
    for (int run = 0; run < runs; ++run) {
        // Runs through a shell for the sake of the pipe; the single quotes keep a path with spaces
        // in one piece.
        bare << timed(QStringLiteral("sh"),
            { QStringLiteral("-c"), QStringLiteral("unzip -p '%1' stop_times.txt | wc -l").arg(feed) });
        // Without --route the command imports every route.
        const QStringList chosen = whole ? QStringList() : QStringList { QStringLiteral("--route"), route };
        imports << timed(QStringLiteral(STCR_CLI),
            QStringList { QStringLiteral("import-gtfs"), feed } + chosen + QStringList { QStringLiteral("--output"), output });
        // timed() has already printed the reason.
        if (bare.last() < 0 || imports.last() < 0)
            return 1;
        out << "run " << run + 1 << ": unzip -p | wc -l " << bare.last() << " ms, import-gtfs " << imports.last()
            << " ms, ratio " << QString::number(double(imports.last()) / double(bare.last()), 'f', 2) << Qt::endl;
    }
    // Each import is compared with the pipe of its own run, so a slowdown that hits both largely
    // cancels out. 1500 ms against 1000 ms counts as 1.5.
    QList<double> ratios;
    for (int run = 0; run < runs; ++run)
        ratios << double(imports.at(run)) / double(bare.at(run));
    std::sort(ratios.begin(), ratios.end());

    rusage usage {};
    // Covers the children already waited for. ru_maxrss is the peak of the largest one, not a sum;
    // Linux gives it in KiB, hence the division by 1024 below.
    getrusage(RUSAGE_CHILDREN, &usage);
    out << "routes in the feed: " << routes.size() << ", imported: " << (whole ? QStringLiteral("all") : route)
        << Qt::endl;
    out << "median unzip -p | wc -l: " << median(bare) << " ms" << Qt::endl;
    out << "median import-gtfs: " << median(imports) << " ms" << Qt::endl;
    out << "ratio: median " << QString::number(ratios.at(ratios.size() / 2), 'f', 2) << ", range "
        << QString::number(ratios.first(), 'f', 2) << "-" << QString::number(ratios.last(), 'f', 2) << Qt::endl;
    out << "largest peak memory of a child (the import): " << usage.ru_maxrss / 1024 << " MiB" << Qt::endl;
    return 0;
}
