// Opening and saving a project of 200 routes x 2 branches x 50 stops, against
// the bare Lua load and run of the same bytes.
//
//   bench_project [RUNS]            all figures, each the best of RUNS runs (default 11)
//   bench_project --write FILE      saves the generated project as FILE
//   bench_project --open FILE       (internal) opens FILE once and prints the
//                                   growth of the peak resident memory in KiB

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

cProject generate()
{
    cProject project;
    for (int r = 0; r < 200; ++r) {
        cRoute route;
        route.id = QUuid::createUuid();
        route.name = QStringLiteral("Route %1").arg(r);
        route.short_name = QString::number(r);
        route.base_sound = { QStringLiteral("C:/sounds/base/current.mp3"), QStringLiteral("C:/sounds/base/next.mp3"),
            QStringLiteral("C:/sounds/base/last.mp3") };
        route.base_text = { QStringLiteral("Stop: "), QStringLiteral("Next: "), QStringLiteral(". Last") };
        for (cBranch *branch : { &route.direct, &route.reverse }) {
            for (int s = 0; s < 50; ++s) {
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

double timeMs(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    // The best run: what the work costs, without what else the machine did.
    return *std::min_element(times.begin(), times.end());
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

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("--open"))
        return openOnce(args.at(2));
    if (args.size() == 3 && args.at(1) == QLatin1String("--write")) {
        cProjectManager pm;
        pm.project() = generate();
        return pm.saveProject(args.at(2)) ? 0 : 1;
    }
    const int runs = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 11;

    qInstallMessageHandler(countMessage);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.stcr"));

    cProjectManager pm;
    pm.project() = generate();
    const double saveMs = timeMs(runs, [&]() { pm.saveProject(path); });
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();

    int stops = 0;
    for (const cRoute &route : pm.project().routes)
        stops += route.direct.stops.size() + route.reverse.stops.size();

    cProjectManager reader;
    bool opened = true;
    g_messages = 0;
    const double openMs = timeMs(runs, [&]() { opened = reader.openProject(path) && opened; });
    const int messagesPerOpen = g_messages / runs;
    bool ran = true;
    const double luaMs = timeMs(runs, [&]() { ran = bareLua(bytes, nullptr) && ran; });
    cLuaRun measured;
    bareLua(bytes, &measured);

    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--open"), path });
    child.waitForFinished(-1);
    const long peakKiB = QString::fromLatin1(child.readAllStandardOutput()).trimmed().toLong();
    const double fileMiB = bytes.size() / 1048576.0;

    QTextStream out(stdout);
    out << "routes " << pm.project().routes.size() << ", stops " << stops << ", file " << bytes.size() << " bytes ("
        << QString::number(fileMiB, 'f', 2) << " MiB)\n";
    out << "opened: " << (opened ? "yes" : "NO") << ", bare Lua ran: " << (ran ? "yes" : "NO")
        << ", log messages per opening: " << messagesPerOpen << "\n";
    out << "save:     " << QString::number(saveMs, 'f', 1) << " ms\n";
    out << "open:     " << QString::number(openMs, 'f', 1) << " ms\n";
    out << "bare Lua: " << QString::number(luaMs, 'f', 1) << " ms (" << measured.instructions << " instructions, peak "
        << QString::number(measured.peak / 1048576.0, 'f', 1) << " MiB in the interpreter)\n";
    out << "open / bare Lua: " << QString::number(openMs / luaMs, 'f', 2) << " (goal: at most 1.5)\n";
    out << "peak memory growth while opening: " << QString::number(peakKiB / 1024.0, 'f', 1)
        << " MiB = " << QString::number(peakKiB / 1024.0 / fileMiB, 'f', 2) << " x the file (goal: at most 4)\n";
    return opened && ran ? 0 : 1;
}
