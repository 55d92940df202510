// stopcaster-cli check of the projects of bench_project, as save writes them
// (20,000 stops in one table, 200,000 with a function per route), against a
// bare `lua5.1` run of the same file: whole processes, timed in interleaved
// pairs, with the peak resident memory of each check process.
//
//   bench_check [RUNS]        (default 7; the city 5)
//   bench_check RUNS --edited also a hand-edited copy of each (a comment
//                             at its start), which the Lua interpreter reads

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

QTextStream out(stdout);

// The defaults stand for a failed run: runOnce returns them untouched, and measure recognises the
// failure by the negative ms.
struct cRun
{
    qint64 ms = -1;
    long peakKiB = 0;
};

// One process, its output thrown away; its wall time and peak memory.
cRun runOnce(const QByteArray &program, const QList<QByteArray> &arguments)
{
    // execvp wants a null-terminated array of mutable pointers but does not write through them,
    // hence the const_cast. The pointers borrow the byte arrays, which the caller keeps alive
    // until this function returns.
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.constData()));
    for (const QByteArray &argument : arguments)
        argv.push_back(const_cast<char *>(argument.constData()));
    argv.push_back(nullptr);
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails, for instance when lua5.1 is not in PATH. _exit skips the
        // exit handlers inherited from the parent, and the nonzero code makes the parent report a
        // failed run.
        _exit(127);
    }
    int status = 0;
    rusage usage {};
    // A failed fork, a death by signal and a nonzero exit code all give the failed run.
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    // Linux gives ru_maxrss in KiB, so it needs no conversion here.
    return { timer.elapsed(), usage.ru_maxrss };
}

// Sorts its own copy, so the caller's order stays. An even count gives the upper middle value: 10,
// 20, 30, 40 gives 30. The list must not be empty, which main ensures by asking for at least one
// run.
qint64 median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

bool measure(const QString &name, const QString &file, int runs)
{
    const QByteArray path = QFile::encodeName(file);
    std::vector<qint64> checks, luas;
    std::vector<double> ratios;
    long peak = 0;
    for (int run = 0; run < runs; ++run) {
        const cRun lua = runOnce("lua5.1", { path });
        const cRun check = runOnce(STCR_CLI, { "check", path });
        if (lua.ms < 0 || check.ms < 0) {
            out << name << ": a run failed" << Qt::endl;
            return false;
        }
        luas.push_back(lua.ms);
        checks.push_back(check.ms);
        // Each check is divided by the lua5.1 run just before it, so a slow spell of the machine
        // tends to touch both sides. Times are whole milliseconds, and a lua run of 0 ms counts as
        // 1 to avoid dividing by zero. 45 ms against 30 ms gives 1.5.
        ratios.push_back(double(check.ms) / double(std::max<qint64>(lua.ms, 1)));
        peak = std::max(peak, check.peakKiB);
    }
    std::sort(ratios.begin(), ratios.end());
    const double fileMiB = double(QFileInfo(file).size()) / (1024 * 1024);
    const double peakMiB = double(peak) / 1024;
    out << name << ": " << QFileInfo(file).size() << " bytes (" << QString::number(fileMiB, 'f', 1) << " MiB)"
        << Qt::endl;
    out << "  median bare lua5.1: " << median(luas) << " ms, median check: " << median(checks) << " ms" << Qt::endl;
    out << "  check / lua5.1: median " << QString::number(ratios.at(ratios.size() / 2), 'f', 2) << ", range "
        << QString::number(ratios.front(), 'f', 2) << "-" << QString::number(ratios.back(), 'f', 2) << Qt::endl;
    // The limit is only printed and does not affect the return value. A 20 MiB file gets 1.5 x 20
    // + 30 = 60 MiB.
    out << "  peak memory of check: " << QString::number(peakMiB, 'f', 1) << " MiB = "
        << QString::number(peakMiB / fileMiB, 'f', 2) << " x file, limit 1.5 x file + 30 MiB = "
        << QString::number(1.5 * fileMiB + 30, 'f', 1) << " MiB" << Qt::endl;
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // Text that is not a number converts to 0, which max raises to one run.
    const int runs = args.isEmpty() ? 7 : std::max(1, args.first().toInt());
    const bool edited = args.contains(QStringLiteral("--edited"));
    QTemporaryDir dir;
    const QList<QPair<QString, QString>> projects = { { QStringLiteral("20,000 stops"), QStringLiteral("--write") },
        { QStringLiteral("200,000 stops"), QStringLiteral("--write-city") } };
    for (const auto &project : projects) {
        const QString file = dir.filePath(QStringLiteral("project.stcr"));
        if (QProcess::execute(QStringLiteral(STCR_BENCH_PROJECT), { project.second, file }) != 0) {
            out << "bench_project could not write " << file << Qt::endl;
            return 1;
        }
        // Integer arithmetic: 7 runs become 5, 3 become 2, and 1 would become 0 but for max.
        const int times = project.second == QLatin1String("--write") ? runs : std::max(1, runs * 5 / 7);
        if (!measure(project.first, file, times))
            return 1;
        if (!edited)
            continue;
        QFile text(file);
        if (!text.open(QIODevice::ReadOnly))
            return 1;
        const QByteArray bytes = "-- edited by hand\n" + text.readAll();
        text.close();
        const QString copy = dir.filePath(QStringLiteral("edited.stcr"));
        QFile written(copy);
        if (!written.open(QIODevice::WriteOnly) || written.write(bytes) != bytes.size())
            return 1;
        // Closing flushes QFile's buffer, so the child processes that measure starts read the
        // whole copy.
        written.close();
        if (!measure(project.first + QStringLiteral(", hand-edited"), copy, times))
            return 1;
    }
    return 0;
}
