// A year of a bus's receiver log replayed against its branch: a million RMC
// fixes over a 100-stop branch, driven end to end and back again and again,
// read and replayed by `stopcaster-cli drive` against `wc -l` of the same
// file, for time and peak memory. A tenth of the log shows that memory does
// not grow with the drive, and a hundred fixes what the command's start and
// the project take before any drive.

#include "cprojectmanager.h"
#include "drive.h"
#include "drivereader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtMath>

#include <algorithm>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

// Builds a one-route project and synthetic receiver logs in a temporary directory, then times
// their processing in two ways. Within this process it reads each log through cDriveReader, first
// only counting fixes and then feeding a cDriveModel. After that it starts the command-line
// program and wc as children on the same log. The project has to be saved before the children run,
// because they get it only as a file. Each timing keeps the fastest of the runs, and the first
// failure ends the program with exit code 1.
extern char **environ;

namespace {

const double kLon = 37.5;
const double kLat = 55.7;
const double kSpacing = 400; // metres between stops
const int kStops = 100;
const double kSpeed = 10; // m/s

// Frames an NMEA sentence. The checksum is the XOR of the bytes between "$" and "*", written as
// two uppercase hex digits, so a sum of 5 becomes "05".
QByteArray sentence(const QByteArray &body)
{
    unsigned char sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    return "$" + body + "*" + QByteArray::number(sum, 16).rightJustified(2, '0').toUpper() + "\r\n";
}

QByteArray angle(double value, int digits)
{
    const int degrees = int(value);
    return QByteArray::number(degrees).rightJustified(digits, '0')
        + QByteArray::number((value - degrees) * 60, 'f', 4).rightJustified(7, '0');
}

// Stop i lies i * 400 m north of the first, 3 m east of the line driven.
double stopLat(int i)
{
    // Distance along a meridian divided by the sphere's radius is the angle in radians.
    return kLat + qRadiansToDegrees(i * kSpacing / kSphereRadius);
}

bool writeLog(const QString &path, int fixes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // 99 gaps of 400 m make 39,600 m, so a round trip is 79,200 m, or 7,920 fixes at 10 m each.
    const double length = (kStops - 1) * kSpacing;
    QByteArray chunk;
    for (int i = 0; i < fixes; ++i) {
        // Up and down the branch at 10 m/s.
        const double travelled = std::fmod(i * kSpeed, 2 * length);
        const bool north = travelled < length;
        // Past the far end the distance is mirrored: fix 5000 has travelled 50,000 m and stands
        // 79,200 - 50,000 = 29,200 m from the first stop, heading south.
        const double along = north ? travelled : 2 * length - travelled;
        const double lat = kLat + qRadiansToDegrees(along / kSphereRadius);
        // One fix a second: fix 3661 is stamped 010101.00. The clock starts again after 86,400
        // fixes, while the date field stays the same.
        const int t = i % 86400;
        const QByteArray time = QByteArray::number(t / 3600).rightJustified(2, '0')
            + QByteArray::number(t / 60 % 60).rightJustified(2, '0') + QByteArray::number(t % 60).rightJustified(2, '0')
            + ".00";
        // RMC gives speed in knots, and 19.44 knots is kSpeed's 10 m/s, so the two have to change
        // together.
        chunk += sentence("GPRMC," + time + ",A," + angle(lat, 2) + ",N," + angle(kLon, 3) + ",E,19.44,"
            + (north ? "0.0" : "180.0") + ",140524,,,A");
        // Writing out whenever the chunk passes 1 MiB keeps this process small however long the
        // log is. What remains goes out after the loop.
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    return file.write(chunk) == chunk.size() && file.flush();
}

// An exitCode of -1 means that the child could not be started or did not exit normally. A peakKiB
// of 0 means that no figure was read from the report.
struct Child
{
    double seconds = 0;
    long peakKiB = 0;
    int exitCode = -1;
};

// Runs `arguments` with standard output and error to /dev/null, under GNU
// time, which reports the peak resident memory of the program alone: a child
// of this process would count this process's memory from before its exec.
Child run(const QStringList &arguments, const QString &report)
{
    std::vector<QByteArray> bytes { "/usr/bin/time", "-f", "%M", "-o", report.toLocal8Bit() };
    for (const QString &argument : arguments)
        bytes.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    // The pointers lead into the byte arrays, so nothing may be added to bytes or changed in it
    // from here until the spawn.
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Child child;
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    // posix_spawn does not search PATH, which is why argv[0] is the full path of GNU time.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return child;
    int status = 0;
    waitpid(pid, &status, 0);
    // The span includes GNU time's own start and finish, for both programs compared.
    child.seconds = timer.nsecsElapsed() / 1e9;
    child.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    QFile file(report);
    // GNU time puts a line about a nonzero exit status before the requested figure, and main
    // accepts exit code 1 from the command-line program, so only the last line is taken.
    if (file.open(QIODevice::ReadOnly))
        child.peakKiB = file.readAll().trimmed().split('\n').last().toLong();
    return child;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    if (!QFile::exists(QStringLiteral("/usr/bin/time"))) {
        out << "GNU time is needed (apt-get install time)" << Qt::endl;
        return 1;
    }
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir dir;

    cProjectManager manager;
    cRoute route;
    route.id = QUuid::createUuid();
    route.name = QStringLiteral("Bench");
    for (int i = 0; i < kStops; ++i) {
        cStop stop;
        stop.id = QUuid::createUuid();
        stop.name = QStringLiteral("Stop %1").arg(i + 1);
        stop.lat = stopLat(i);
        stop.lon = kLon + qRadiansToDegrees(3 / (kSphereRadius * std::cos(qDegreesToRadians(kLat))));
        stop.radius = 30;
        stop.has_course = true;
        stop.course_value = 0;
        stop.course_diff = 90;
        route.direct.stops << stop;
    }
    manager.document()->records().routes << route;
    const QString project = dir.filePath(QStringLiteral("bench.stcr"));
    if (!manager.saveProject(project)) {
        out << "cannot write the project" << Qt::endl;
        return 1;
    }

    for (const int fixes : { 100, 100000, 1000000 }) {
        const QString log = dir.filePath(QStringLiteral("drive-%1.nmea").arg(fixes));
        if (!writeLog(log, fixes)) {
            out << "cannot write " << log << Qt::endl;
            return 1;
        }
        // In this process: reading alone, and reading with the replay.
        double readBest = 1e9, replayBest = 1e9;
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer timer;
            timer.start();
            qint64 count = 0;
            cDriveReader::read(log, 0, [&](const cFix &) { ++count; });
            readBest = std::min(readBest, timer.nsecsElapsed() / 1e9);
            timer.restart();
            cDriveModel model(route.direct.stops);
            cDriveReader::read(log, 0, [&](const cFix &fix) { model.add(fix); });
            const cDriveResult result = model.result();
            replayBest = std::min(replayBest, timer.nsecsElapsed() / 1e9);
            if (count != fixes || result.fixes != fixes) {
                out << "read " << count << " fixes of " << fixes << Qt::endl;
                return 1;
            }
        }
        Child wcBest, cliBest;
        wcBest.seconds = cliBest.seconds = 1e9;
        for (int r = 0; r < runs; ++r) {
            const Child wc = run(
                { QStringLiteral("/usr/bin/wc"), QStringLiteral("-l"), log }, dir.filePath(QStringLiteral("wc.time")));
            const Child cli
                = run({ QStringLiteral(STCR_CLI), QStringLiteral("drive"), project, QStringLiteral("--route"),
                          QStringLiteral("Bench"), QStringLiteral("--track"), log, QStringLiteral("--json") },
                    dir.filePath(QStringLiteral("cli.time")));
            if (cli.exitCode < 0 || cli.exitCode > 1 || wc.exitCode != 0 || cli.peakKiB == 0) {
                out << "a child failed" << Qt::endl;
                return 1;
            }
            if (wc.seconds < wcBest.seconds)
                wcBest = wc;
            if (cli.seconds < cliBest.seconds)
                cliBest = cli;
        }
        out << QStringLiteral("%1 fixes, %2 MiB: read %3 s, read and replayed %4 s; stopcaster-cli drive %5 s, "
                              "%6 MiB peak; wc -l %7 s, %8 MiB peak; time %9x, memory %10x")
                   .arg(fixes)
                   .arg(QFileInfo(log).size() / 1048576.0, 0, 'f', 1)
                   .arg(readBest, 0, 'f', 3)
                   .arg(replayBest, 0, 'f', 3)
                   .arg(cliBest.seconds, 0, 'f', 3)
                   .arg(cliBest.peakKiB / 1024.0, 0, 'f', 1)
                   .arg(wcBest.seconds, 0, 'f', 3)
                   .arg(wcBest.peakKiB / 1024.0, 0, 'f', 1)
                   .arg(cliBest.seconds / wcBest.seconds, 0, 'f', 1)
                   .arg(double(cliBest.peakKiB) / wcBest.peakKiB, 0, 'f', 1)
            << Qt::endl;
    }
    return 0;
}
