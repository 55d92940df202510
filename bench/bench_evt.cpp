// Reads a large event list as the editor's import does, on a thread of its
// own, and measures how soon a cancel ends the reading, from several points
// of it, besides what the whole reading costs and how much of it is logged.
//
//   bench_evt [EVENTS [RUNS]]      (defaults: 400,000 events, 3 runs)
//   bench_evt --write FILE.evt [EVENTS]   (only writes the file)

#include "cfileload.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

QTextStream out(stdout);

std::atomic<qint64> g_loggedBytes { 0 };
std::atomic<int> g_loggedLines { 0 };

void countMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_loggedBytes += message.toUtf8().size();
    ++g_loggedLines;
}

// One list of `events` events, each a stop: a name, a circle and one sound.
QByteArray eventList(int events)
{
    const QByteArray event = "<event><name>a</name><zone shape=circle><radius>1</radius><point lat=1 lon=2 />"
                             "</zone><reaction logic=rise><play file=a b></play></reaction></event>";
    QByteArray text = "<eventlist><name>x</name>";
    text.reserve(text.size() + event.size() * events + 12);
    for (int i = 0; i < events; ++i)
        text += event;
    return text + "</eventlist>";
}

bool writeEventList(const QString &path, int events)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(eventList(events)) >= 0 && file.flush();
}

struct cRun
{
    qint64 elapsedMs; // from the start to the end of the reading
    qint64 afterCancelMs; // from the cancel to the end; -1 without one
    cFileLoad::Outcome outcome;
    int stops; // read into the route
    QString refusal; // why no project file could hold the route
};

// Reads `path`, cancelling after `cancelAfterMs` (never when negative).
cRun readFile(const QString &path, qint64 cancelAfterMs)
{
    cFileLoad load(cFileLoad::Kind::RouteEvt, path);
    const std::unique_ptr<QThread> thread(QThread::create([&load]() { load.run(); }));
    QElapsedTimer clock;
    clock.start();
    thread->start();
    qint64 cancelledAt = -1;
    if (cancelAfterMs >= 0 && !thread->wait(static_cast<unsigned long>(cancelAfterMs))) {
        cancelledAt = clock.elapsed();
        load.cancel();
    }
    thread->wait();
    const qint64 ended = clock.elapsed();
    return { ended, cancelledAt < 0 ? -1 : ended - cancelledAt, load.outcome(),
        load.route().direct.stops.size() + load.route().reverse.stops.size(), load.reloadFailure().logged };
}

const char *outcomeName(cFileLoad::Outcome outcome)
{
    switch (outcome) {
    case cFileLoad::Outcome::Unreadable:
        return "unreadable";
    case cFileLoad::Outcome::TooLarge:
        return "too large";
    case cFileLoad::Outcome::NotRun:
        return "not run";
    case cFileLoad::Outcome::NoTable:
        return "no table";
    case cFileLoad::Outcome::Read:
        return "read";
    case cFileLoad::Outcome::Unsavable:
        return "refused: no project file could hold the route";
    case cFileLoad::Outcome::Cancelled:
        return "cancelled";
    }
    return "?";
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.value(0) == QLatin1String("--write")) {
        const int events = arguments.size() > 2 ? arguments.at(2).toInt() : 400000;
        return writeEventList(arguments.value(1), events) ? 0 : 1;
    }
    const int events = arguments.size() > 0 ? arguments.at(0).toInt() : 400000;
    const int runs = std::max(1, arguments.size() > 1 ? arguments.at(1).toInt() : 3);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.evt"));
    if (!writeEventList(path, events))
        return 1;
    out << "events: " << events << ", file: " << QFile(path).size() << " bytes\n";
    qInstallMessageHandler(countMessage);

    // The whole reading, with the check that a project file could hold the route.
    qint64 best = -1;
    cRun whole {};
    for (int run = 0; run < runs; ++run) {
        g_loggedBytes = 0;
        g_loggedLines = 0;
        whole = readFile(path, -1);
        best = best < 0 ? whole.elapsedMs : std::min(best, whole.elapsedMs);
    }
    out << "whole reading: " << best << " ms (best of " << runs << "), " << whole.stops << " stops, "
        << outcomeName(whole.outcome) << "\n";
    if (!whole.refusal.isEmpty())
        out << "  " << whole.refusal << "\n";
    out << "logged per reading: " << g_loggedLines << " messages, " << g_loggedBytes << " bytes\n";

    // Cancels spread over the reading: its longest answer at each point.
    out << "cancel after | ended after the cancel (worst of " << runs << ")\n";
    QList<qint64> points { 10, 50 };
    for (int step = 1; step < 20; ++step)
        points << best * step / 20;
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    qint64 worstOfAll = 0;
    for (const qint64 at : points) {
        qint64 worst = 0;
        bool allCancelled = true;
        for (int run = 0; run < runs; ++run) {
            const cRun cancelled = readFile(path, at);
            worst = std::max(worst, cancelled.afterCancelMs);
            allCancelled = allCancelled && cancelled.outcome == cFileLoad::Outcome::Cancelled;
        }
        out << at << " ms | " << worst << " ms" << (allCancelled ? "" : " (some ended before the cancel)") << "\n";
        worstOfAll = std::max(worstOfAll, worst);
    }
    out << "longest from a cancel to the end: " << worstOfAll << " ms\n";
    return 0;
}
