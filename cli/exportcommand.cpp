#include "commands.h"

#include "cconverter.h"
#include "cprojectmanager.h"
#include "exportplan.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QSet>
#include <QTimer>

#include <csignal>
#include <cstdlib>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace commands {

namespace {

QtMessageHandler g_previousHandler = nullptr;

// The converter logs every ffmpeg run in full for the editor's log file; on a
// terminal that would bury the progress lines, so only its warnings and
// errors pass.
void withoutDebug(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && g_previousHandler)
        g_previousHandler(type, context, message);
}

volatile std::sig_atomic_t g_signal = 0;

#ifndef Q_OS_WIN
extern "C" void noteSignal(int signal)
{
    g_signal = signal;
}
#else
// Ctrl+C, Ctrl+Break and the console's closing reach a Windows console
// program as control events, on a thread of their own; the export notes
// them as the signals they stand for.
BOOL WINAPI noteControlEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        g_signal = SIGINT;
        return TRUE;
    case CTRL_CLOSE_EVENT:
        g_signal = SIGTERM;
        // Windows ends the process once this returns; the export's loop
        // gets a moment to stop its ffmpeg runs and remove their files.
        Sleep(2000);
        return TRUE;
    default:
        return FALSE;
    }
}
#endif

// Catches the interrupt and terminate signals while it lives. An export that
// one of them ends cancels its conversion first, which stops every ffmpeg and
// removes their half-written files from the folder that goes onto the card;
// then the process ends as the signal would have ended it.
class cInterruptGuard
{
public:
    cInterruptGuard()
    {
        g_signal = 0;
#ifdef Q_OS_WIN
        SetConsoleCtrlHandler(noteControlEvent, TRUE);
#else
        m_interrupt = std::signal(SIGINT, noteSignal);
        m_terminate = std::signal(SIGTERM, noteSignal);
#endif
    }
    ~cInterruptGuard() { restore(); }
    cInterruptGuard(const cInterruptGuard &) = delete;
    cInterruptGuard &operator=(const cInterruptGuard &) = delete;

    int signal() const { return g_signal; }

    [[noreturn]] void endAsSignalled()
    {
        restore();
#ifdef Q_OS_WIN
        // As a console program that Ctrl+C ends.
        std::_Exit(int(STATUS_CONTROL_C_EXIT));
#else
        const int signal = g_signal;
        // Its files are cleaned up already; the signal ends the process now.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        std::_Exit(128 + signal);
#endif
    }

private:
    void restore()
    {
#ifdef Q_OS_WIN
        SetConsoleCtrlHandler(noteControlEvent, FALSE);
#else
        std::signal(SIGINT, m_interrupt);
        std::signal(SIGTERM, m_terminate);
#endif
    }

    void (*m_interrupt)(int) = SIG_DFL;
    void (*m_terminate)(int) = SIG_DFL;
};

struct cConversion
{
    QStringList failed;
    // Left unconverted by a signal.
    QStringList notConverted;
    // Why ffmpeg could not be used, when it could not.
    QString ffmpegProblem;
};

// Converts `sounds` into `folder` with `jobs` ffmpeg at a time (the
// converter's own choice when 0), printing a line per converted file.
cConversion convert(const QStringList &sounds, const QString &folder, int jobs, const cInterruptGuard &guard)
{
    cConversion result;
    if (sounds.isEmpty())
        return result;
    g_previousHandler = qInstallMessageHandler(withoutDebug);
    cConverter converter;
    converter.setFileSaveType(cConverter::Overwrite);
    converter.setFileNameType(cConverter::ReplaceExtension);
    converter.setOutputDir(folder);
    if (jobs > 0)
        converter.setJobs(jobs);
    // The reports come from the converter's threads; the loop as their
    // receiver brings them to this one.
    QEventLoop loop;
    int finished = 0;
    QObject::connect(&converter, &cConverter::fileProcessed, &loop, [&](const QString &fn, bool ok) {
        ++finished;
        if (ok)
            cCommandLine::error(cCommandLine::tr("converted %1 of %2: %3")
                                    .arg(QString::number(finished), QString::number(sounds.size()), fn));
        else
            result.failed << fn;
    });
    QObject::connect(&converter, &cConverter::convertCancelled, &loop,
        [&](const QStringList &files) { result.notConverted = files; });
    QObject::connect(
        &converter, &cConverter::ffmpegUnavailable, &loop, [&](const QString &program, const QString &reason) {
            result.ffmpegProblem = exportplan::ffmpegProblem(
                program, reason, cConverter::ffmpegSearchFolders(QCoreApplication::applicationDirPath()));
        });
    QObject::connect(&converter, &cConverter::convertFinished, &loop, &QEventLoop::quit);
    // A signal handler may only note the signal; this looks at the note.
    QTimer signalWatch;
    signalWatch.setInterval(50);
    QObject::connect(&signalWatch, &QTimer::timeout, &loop, [&]() {
        if (guard.signal() != 0)
            converter.cancel();
    });
    signalWatch.start();
    converter.convertFiles(sounds);
    loop.exec();
    converter.wait();
    qInstallMessageHandler(g_previousHandler);
    return result;
}

} // namespace

int exportRoutes(const cCommandLine::cArguments &arguments)
{
    // The options first: a usage error costs no work.
    textencoding::Encoding encoding;
    int jobs = 0;
    if (!deviceEncoding(arguments, encoding) || !jobsOption(arguments, jobs))
        return cCommandLine::UsageError;
    const bool force = arguments.options.contains(QStringLiteral("force"));
    cProjectManager manager;
    QList<int> chosen;
    if (!openWithRoutes(manager, arguments, chosen)
        || !checkBeforeExport(manager.project(), chosen, encoding, force))
        return cCommandLine::Failure;
    const cProject &project = manager.project();

    cInterruptGuard guard;

    const QString output = arguments.options.value(QStringLiteral("output"));
    const QDir scriptDir(exportplan::scriptFolder(output));
    QStringList paths;
    QList<const cRoute *> routes;
    for (int index : chosen) {
        routes << &project.routes.at(index);
        paths << scriptDir.absoluteFilePath(exportplan::scriptFileName(*routes.last()));
    }

    // Nothing is written while two routes would share a script file: the
    // later would replace the earlier.
    const QList<QList<int>> shared = exportplan::sharedScriptFiles(paths);
    for (const QList<int> &group : shared) {
        QStringList names;
        for (int i : group)
            names << routes.at(i)->name;
        cCommandLine::error(
            cCommandLine::tr("routes %1 would all be written to %2")
                .arg(names.join(QStringLiteral(", ")), QDir::toNativeSeparators(paths.at(group.first()))));
    }
    if (!shared.isEmpty())
        return cCommandLine::Failure;

    // Nor while a text would reach the device other than it is.
    QList<QByteArray> scripts;
    QStringList problems;
    if (!exportplan::scriptsBytes(routes, encoding, scripts, problems)) {
        for (const QString &problem : problems)
            cCommandLine::error(problem);
        return cCommandLine::Failure;
    }

    const QStringList sounds = exportplan::soundFiles(routes);

    QString failedFolder;
    if (!exportplan::makeFolders(output, &failedFolder)) {
        cCommandLine::error(cCommandLine::tr("cannot create %1").arg(failedFolder));
        return cCommandLine::Failure;
    }

    if (guard.signal() != 0)
        guard.endAsSignalled();
    // The scripts after their sounds: without --force, no script names a
    // sound that failed to convert.
    const cConversion conversion = convert(sounds, exportplan::soundFolder(output), jobs, guard);
    if (!conversion.ffmpegProblem.isEmpty()) {
        cCommandLine::error(conversion.ffmpegProblem);
    } else {
        for (const QString &file : conversion.failed) {
            if (!conversion.notConverted.contains(file))
                cCommandLine::error(cCommandLine::tr("failed to convert %1").arg(file));
        }
    }
    bool success = true;
    if (guard.signal() != 0) {
        success = false;
    } else if (conversion.failed.isEmpty() || force) {
        for (int i = 0; i < routes.size(); ++i) {
            QString error;
            if (!exportplan::writeScript(paths.at(i), scripts.at(i), &error)) {
                cannotWrite(paths.at(i), error);
                success = false;
            }
        }
    } else {
        cCommandLine::error(cCommandLine::tr("no route script was written, as sounds failed to convert; --force "
                                             "writes them anyway"));
    }
    if (!conversion.notConverted.isEmpty())
        cCommandLine::error(
            cCommandLine::tr("cancelled; not converted: %1").arg(conversion.notConverted.join(QStringLiteral(", "))));
    if (guard.signal() != 0)
        guard.endAsSignalled();
    return conversion.failed.isEmpty() && success ? cCommandLine::Success : cCommandLine::Failure;
}

} // namespace commands
