// Opening the project of bench_project (200 routes x 2 branches x 50 stops) in
// the editor's main window, with the real logger writing its file, until the
// route list is filled and painted; against `stopcaster-cli check` of the same
// file, in the same run.
//
//   bench_open_editor [RUNS]           each figure the best of RUNS runs (default 7)
//   bench_open_editor RUNS --city      the 200,000-stop project instead, also
//                                      against a bare `lua5.1` run of the file
//   bench_open_editor --editor FILE START
//                                      (internal) one opening in a process of its
//                                      own; prints the milliseconds from the
//                                      window's construction to its first paint
//                                      and to the paint of the filled list, and
//                                      from START (ms since the epoch, taken
//                                      before the process was started) to the latter

#include "cmainwindow.h"
#include "crouteselector.h"
#include "startup.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QTranslator>

#include <algorithm>
#include <cstdio>

namespace {

QTextStream out(stdout);

// The times of the route list's paints: the first one, and the first one
// after the project has been opened, which ends the event loop once it is on
// screen.
class cListPaints : public QObject
{
public:
    cListPaints(QListWidget *list, const QElapsedTimer &clock, qint64 start)
        : QObject(list)
        , m_list(list)
        , m_clock(clock)
        , m_start(start)
    {
        list->viewport()->installEventFilter(this);
    }
    qint64 first = -1;
    qint64 filled = -1;
    qint64 fromStart = -1;
    bool opened = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        if (first < 0)
            first = m_clock.elapsed();
        if (opened && filled < 0 && m_list->count() > 0) {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    filled = m_clock.elapsed();
                    fromStart = QDateTime::currentMSecsSinceEpoch() - m_start;
                    QCoreApplication::quit();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QListWidget *m_list;
    const QElapsedTimer &m_clock;
    const qint64 m_start;
};

int editorOnce(int &argc, char **argv, const QString &path, qint64 start)
{
    startup::setIdentity();
    QApplication app(argc, argv);
    startup::setLook(app);
    const QList<QTranslator *> translators = startup::installTranslators(app);

    QElapsedTimer clock;
    clock.start();
    auto *window = new cMainWindow;
    auto *list = window->routeSelector()->findChild<QListWidget *>(QStringLiteral("routeList"));
    auto *paints = new cListPaints(list, clock, start);
    QObject::connect(window->routeSelector(), &cRouteSelector::fileNameChanged, [paints] { paints->opened = true; });
    QObject::connect(window->routeSelector(), &cRouteSelector::projectModified, [] { QCoreApplication::exit(1); });
    startup::showAndOpen(window, path);
    // A guard for a run that never ends, not part of the figure.
    QTimer::singleShot(300000, [] { QCoreApplication::exit(1); });
    const int result = app.exec();
    std::printf("%lld %lld %d %lld\n", paints->first, paints->filled, list->count(), paints->fromStart);
    delete window;
    qDeleteAll(translators);
    return result;
}

qint64 best(const QList<qint64> &values)
{
    return *std::min_element(values.begin(), values.end());
}

QString ms(qint64 value)
{
    return QStringLiteral("%1 ms").arg(value);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 4 && qstrcmp(argv[1], "--editor") == 0)
        return editorOnce(argc, argv, QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toLongLong());

    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 7;
    const bool city = app.arguments().contains(QStringLiteral("--city"));
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("bench.stcr"));
    if (QProcess::execute(QStringLiteral(STCR_BENCH_PROJECT),
            { city ? QStringLiteral("--write-city") : QStringLiteral("--write"), project })
        != 0) {
        out << "bench_project could not write " << project << Qt::endl;
        return 1;
    }

    // The editor runs as the user's would, with a home of its own, so that
    // its settings and its log are those of a first start.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" }) {
        const QString folder = dir.filePath(QString::fromLatin1(name));
        QDir().mkpath(folder);
        env.insert(QString::fromLatin1(name), folder);
    }
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QList<qint64> firstPaint, filled, editorProcess, cli, fromStart, lua;
    int routes = 0;
    for (int run = 0; run < runs; ++run) {
        QProcess editor;
        editor.setProcessEnvironment(env);
        editor.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        editor.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--editor"), project, QString::number(QDateTime::currentMSecsSinceEpoch()) });
        if (!editor.waitForFinished(-1) || editor.exitCode() != 0) {
            out << "the editor did not open the project" << Qt::endl;
            return 1;
        }
        editorProcess << timer.elapsed();
        const QStringList figures
            = QString::fromLatin1(editor.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
        firstPaint << figures.value(0).toLongLong();
        filled << figures.value(1).toLongLong();
        routes = figures.value(2).toInt();
        fromStart << figures.value(3).toLongLong();

        if (city) {
            QProcess bare;
            bare.setStandardOutputFile(QProcess::nullDevice());
            timer.start();
            bare.start(QStringLiteral("lua5.1"), { project });
            if (!bare.waitForFinished(-1) || bare.exitCode() != 0) {
                out << "lua5.1 failed" << Qt::endl;
                return 1;
            }
            lua << timer.elapsed();
        }

        // The reader's messages go where a user would send them: into a file.
        QProcess check;
        check.setStandardErrorFile(dir.filePath(QStringLiteral("check.err")));
        timer.start();
        check.start(QStringLiteral(STCR_CLI), { QStringLiteral("check"), project });
        if (!check.waitForFinished(-1) || check.exitCode() != 0) {
            out << "stopcaster-cli check failed" << Qt::endl;
            return 1;
        }
        cli << timer.elapsed();
    }

    // Every line of the opening is in the log: the last file of the day.
    qint64 logLines = 0;
    const QDir logs(dir.filePath(QStringLiteral("XDG_DATA_HOME/Velmora/Stopcaster/logs")));
    for (const QString &day : logs.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir folder(logs.filePath(day));
        const QStringList files = folder.entryList({ QStringLiteral("*.log") }, QDir::Files, QDir::Time);
        QFile log(folder.filePath(files.value(0)));
        if (!files.isEmpty() && log.open(QIODevice::ReadOnly))
            logLines = log.readAll().count('\n');
    }

    out << "project: " << QFileInfo(project).size() << " bytes, " << routes << " routes in the list" << Qt::endl;
    out << "log lines of one opening: " << logLines << Qt::endl;
    out << "best of " << runs << " runs:" << Qt::endl;
    out << "  window constructed to its first paint: " << ms(best(firstPaint)) << Qt::endl;
    out << "  window constructed to the filled list painted: " << ms(best(filled)) << Qt::endl;
    out << "  editor process, start to end: " << ms(best(editorProcess)) << Qt::endl;
    out << "  stopcaster-cli check, start to end: " << ms(best(cli)) << Qt::endl;
    out << "  editor process start to the filled list painted: " << ms(best(fromStart)) << Qt::endl;
    out << "editor / check: " << QString::number(double(best(filled)) / double(best(cli)), 'f', 2)
        << " (goal: at most 1.5)" << Qt::endl;
    if (city) {
        out << "  bare lua5.1 of the file: " << ms(best(lua)) << Qt::endl;
        out << "editor start to the filled list painted / bare lua5.1: "
            << QString::number(double(best(fromStart)) / double(best(lua)), 'f', 2) << " (goal: at most 0.6)"
            << Qt::endl;
    }
    return 0;
}
