// Opening and saving a project, against the bare Lua load and run of the same
// bytes: 200 routes x 2 branches x 50 stops (20,000 stops), and a large
// city's fleet of 1,000 routes x 2 branches x 100 stops (200,000 stops),
// which is past the constants one Lua function holds and so is written with
// a function per route.
//
//   bench_project [RUNS]            both projects, each figure the best of RUNS
//                                   runs (default 11; a third of them, at least
//                                   3, for the city)
//   bench_project --only city|20000 [RUNS]   one of them
//   bench_project --write FILE      saves the 20,000-stop project as FILE
//   bench_project --write-city FILE saves the 200,000-stop project as FILE
//   bench_project --open FILE       (internal) opens FILE once and prints the
//                                   growth of the peak resident memory in KiB

#include "cluastate.h"
#include "cprojectmanager.h"
#include "projectfile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

int g_messages = 0;

// The reader logs every missing optional key; the figures are of the reader,
// not of whatever the messages are written to.
void countMessage(QtMsgType, const QMessageLogContext &, const QString &)
{
    ++g_messages;
}

cProject generate(int routes, int stopsPerBranch)
{
    cProject project;
    for (int r = 0; r < routes; ++r) {
        cRoute route;
        route.id = QUuid::createUuid();
        route.name = QStringLiteral("Route %1").arg(r);
        route.short_name = QString::number(r);
        route.base_sound = { QStringLiteral("C:/sounds/base/current.mp3"), QStringLiteral("C:/sounds/base/next.mp3"),
            QStringLiteral("C:/sounds/base/last.mp3") };
        route.base_text = { QStringLiteral("Stop: "), QStringLiteral("Next: "), QStringLiteral(". Last") };
        for (cBranch *branch : { &route.direct, &route.reverse }) {
            for (int s = 0; s < stopsPerBranch; ++s) {
                cStop stop;
                stop.id = QUuid::createUuid();
                stop.name = QStringLiteral("Stop %1-%2").arg(r).arg(s);
                if (s % 3 == 0)
                    stop.full_name = QStringLiteral("Street %1, stop %2").arg(r).arg(s);
                stop.is_key_stop = s % 5 == 0;
                stop.lon = 37.4 + r * 0.001 + s * 0.0001234567;
                stop.lat = 55.6 + r * 0.0007 + s * 0.0002345678;
                stop.radius = 30 + s % 20;
                stop.has_course = s % 2 == 0;
                stop.course_value = (s * 37) % 360;
                stop.sound = QStringLiteral("C:/sounds/route%1/stop%2.mp3").arg(r).arg(s);
                if (s % 4 == 0)
                    stop.other_sounds = QStringList { QStringLiteral("C:/sounds/ads/a%1.mp3").arg(s), QString() };
                if (s % 6 == 0)
                    stop.other_text = QStringLiteral("Advertisement %1").arg(s);
                branch->stops << stop;
            }
        }
        project.routes << route;
    }
    return project;
}

double elapsedMs(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

// The best of `runs` runs of each measurement, which returns the time it
// measured; they take turns, so that what else the machine does meanwhile
// weighs on all of them alike.
std::vector<double> bestMs(int runs, const std::vector<std::function<double()>> &measurements)
{
    std::vector<double> best(measurements.size(), 1e300);
    for (int i = 0; i < runs; ++i) {
        for (std::size_t m = 0; m < measurements.size(); ++m)
            best[m] = std::min(best[m], measurements[m]());
    }
    return best;
}

struct cLuaRun
{
    std::size_t used = 0;
    std::size_t peak = 0;
    unsigned long long instructions = 0;
};

void *countingAlloc(void *ud, void *ptr, std::size_t osize, std::size_t nsize)
{
    auto *run = static_cast<cLuaRun *>(ud);
    if (nsize == 0) {
        std::free(ptr);
        run->used -= osize;
        return nullptr;
    }
    void *block = std::realloc(ptr, nsize);
    if (block) {
        run->used = run->used - osize + nsize;
        run->peak = std::max(run->peak, run->used);
    }
    return block;
}

// The bare interpreter: a state without libraries, the text loaded and run.
bool bareLua(const QByteArray &text, cLuaRun *measure)
{
    lua_State *L = measure ? lua_newstate(countingAlloc, measure) : luaL_newstate();
    if (measure) {
        lua_sethook(
            L,
            [](lua_State *state, lua_Debug *) {
                void *ud = nullptr;
                lua_getallocf(state, &ud);
                ++static_cast<cLuaRun *>(ud)->instructions;
            },
            LUA_MASKCOUNT, 1);
    }
    const bool ok
        = luaL_loadbuffer(L, text.constData(), std::size_t(text.size()), "project") == 0 && lua_pcall(L, 0, 0, 0) == 0;
    lua_close(L);
    return ok;
}

long statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

int openOnce(const QString &path)
{
    qInstallMessageHandler(countMessage);
    cProjectManager pm;
    const long before = statusKiB("VmRSS:");
    const bool ok = pm.openProject(path);
    const long peak = statusKiB("VmHWM:");
    std::printf("%ld\n", ok ? peak - before : -1);
    return ok ? 0 : 1;
}

struct cCase
{
    const char *name;
    int routes;
    int stopsPerBranch;
};

const cCase kSmall { "20000", 200, 50 };
const cCase kCity { "city", 1000, 100 };

bool saveCase(const cCase &c, const QString &path)
{
    cProjectManager pm;
    pm.document()->records() = generate(c.routes, c.stopsPerBranch);
    return pm.saveProject(path);
}

// Measures one project; true when it saved, opened and ran.
bool runCase(const cCase &c, int runs)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.stcr"));

    cProjectManager pm;
    pm.document()->records() = generate(c.routes, c.stopsPerBranch);
    bool saved = true;
    const double saveMs
        = bestMs(runs, { [&]() { return elapsedMs([&]() { saved = pm.saveProject(path) && saved; }); } }).at(0);
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    file.close();
    const bool routeFunctions = bytes.contains("(function() return {");

    int stops = 0;
    for (const cRoute &route : pm.project().routes)
        stops += route.direct.stops.size() + route.reverse.stops.size();
    pm.document()->records() = cProject();

    // Each opening reads into an editor that holds no project yet, as when a
    // file is opened at start or checked on the command line; the project it
    // read is released outside the measured time.
    bool opened = true;
    bool ran = true;
    g_messages = 0;
    const std::vector<double> best = bestMs(runs,
        { [&]() {
             cProjectManager reader;
             return elapsedMs([&]() { opened = reader.openProject(path) && opened; });
         },
            [&]() { return elapsedMs([&]() { ran = bareLua(bytes, nullptr) && ran; }); } });
    const double openMs = best.at(0);
    const double luaMs = best.at(1);
    const int messagesPerOpen = g_messages / runs;
    cLuaRun measured;
    bareLua(bytes, &measured);

    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--open"), path });
    child.waitForFinished(-1);
    const long peakKiB = QString::fromLatin1(child.readAllStandardOutput()).trimmed().toLong();
    const double fileMiB = bytes.size() / 1048576.0;
    const cLuaState::Limits limits = cLuaState::limitsFor(bytes.size());

    QTextStream out(stdout);
    out << "== " << c.routes << " routes, " << stops << " stops, best of " << runs << " runs\n";
    out << "file " << bytes.size() << " bytes (" << QString::number(fileMiB, 'f', 2) << " MiB), "
        << (routeFunctions ? "a function per route" : "one table") << "\n";
    out << "saved: " << (saved ? "yes" : "NO") << ", opened: " << (opened ? "yes" : "NO")
        << ", bare Lua ran: " << (ran ? "yes" : "NO") << ", log messages per opening: " << messagesPerOpen << "\n";
    out << "save:     " << QString::number(saveMs, 'f', 1) << " ms\n";
    out << "open:     " << QString::number(openMs, 'f', 1) << " ms\n";
    out << "bare Lua: " << QString::number(luaMs, 'f', 1) << " ms (" << measured.instructions << " instructions, peak "
        << QString::number(measured.peak / 1048576.0, 'f', 1) << " MiB in the interpreter)\n";
    out << "bounds for this file: " << limits.instructions << " instructions, "
        << QString::number(limits.memory / 1048576.0, 'f', 0) << " MiB, " << limits.deadlineMs / 1000.0 << " s\n";
    out << "open / bare Lua: " << QString::number(openMs / luaMs, 'f', 2) << " (goal: at most 1.5)\n";
    out << "peak memory growth while opening: " << QString::number(peakKiB / 1024.0, 'f', 1)
        << " MiB = " << QString::number(peakKiB / 1024.0 / fileMiB, 'f', 2) << " x the file (goal: at most 4)\n";
    out.flush();
    return saved && opened && ran;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("--open"))
        return openOnce(args.at(2));
    if (args.size() == 3 && args.at(1) == QLatin1String("--write"))
        return saveCase(kSmall, args.at(2)) ? 0 : 1;
    if (args.size() == 3 && args.at(1) == QLatin1String("--write-city"))
        return saveCase(kCity, args.at(2)) ? 0 : 1;
    QList<cCase> cases { kSmall, kCity };
    if (args.size() >= 3 && args.at(1) == QLatin1String("--only")) {
        cases = { args.at(2) == QLatin1String(kCity.name) ? kCity : kSmall };
        args.erase(args.begin() + 1, args.begin() + 3);
    }
    const int runs = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 11;

    qInstallMessageHandler(countMessage);
    bool ok = true;
    for (const cCase &c : cases)
        ok = runCase(c, c.routes == kCity.routes ? std::max(3, runs / 3) : runs) && ok;
    return ok ? 0 : 1;
}
