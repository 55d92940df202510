// Exports a project of many short sounds and compares the wall time with the
// same ffmpeg command lines run as many at a time as the export runs, in one
// run.
//
//   bench_export [SOUNDS [RUNS [JOBS]]]   (defaults: 200 sounds, 3 runs, one job per core)

#include "cconverter.h"
#include "cprojectmanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <functional>

namespace {

// Qt::endl flushes this stream, so a progress line shows before the long step that follows it.
QTextStream out(stdout);

bool runFfmpeg(const QStringList &args)
{
    // Blocks without a time limit. A process that could not start makes waitForFinished() return
    // false, so it counts as a failure just like a crash or a non-zero exit code.
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    return ffmpeg.waitForFinished(-1) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

// The converter's command line for one file, without its temporary name.
QStringList conversionArguments(const QString &source, const QString &output)
{
    // The "file:" prefix keeps ffmpeg from taking a colon in a path for the end of a protocol
    // name. With -nostdin and -y it neither reads the terminal nor asks before overwriting, so no
    // run can stall on a question.
    return { QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-i"), QStringLiteral("file:") + source,
        QStringLiteral("-ar"), QStringLiteral("8000"), QStringLiteral("-ac"), QStringLiteral("1"),
        QStringLiteral("file:") + output };
}

// Runs ffmpeg once per command line, `jobs` at a time, as `xargs -P` would;
// false when any of them failed.
bool runParallel(const QList<QStringList> &commands, int jobs)
{
    QEventLoop loop;
    int next = 0;
    int running = 0;
    bool ok = true;
    std::function<void()> startMore = [&]() {
        // Tops the running processes up to `jobs`. With 5 commands and 2 jobs the first call
        // starts two, the next three finishes start one each, and the last two finishes only bring
        // `running` down to 0.
        while (running < jobs && next < commands.size()) {
            auto *ffmpeg = new QProcess;
            ffmpeg->setStandardOutputFile(QProcess::nullDevice());
            ffmpeg->setStandardErrorFile(QProcess::nullDevice());
            ++running;
            // The locals are captured by reference, which holds because the function stays in
            // loop.exec() until the last process has finished. The pointer is captured by value,
            // as it belongs to one turn of the loop.
            QObject::connect(ffmpeg, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop,
                [&, ffmpeg](int code, QProcess::ExitStatus status) {
                    // A failure is remembered, but the remaining commands still run.
                    ok = ok && status == QProcess::NormalExit && code == 0;
                    // The process is still emitting this signal, so it must not be deleted until
                    // control is back in the event loop.
                    ffmpeg->deleteLater();
                    --running;
                    startMore();
                    // Checked after the refill, so zero means that no command is left, not just a
                    // gap between two of them.
                    if (running == 0)
                        loop.quit();
                });
            ffmpeg->start(QStringLiteral("ffmpeg"), commands.at(next++));
        }
    };
    startMore();
    if (running > 0)
        loop.exec();
    return ok;
}

// Takes a copy, so sorting leaves the caller's list in run order. For an even number of values it
// gives the upper of the middle two: 10, 20, 30, 40 gives 30.
qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Drops every Qt message, so that writing them does not count towards the converter's time.
void silence(QtMsgType, const QMessageLogContext &, const QString &) { }

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;
    const int runs = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 3;
    const int jobs = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : qMax(1, QThread::idealThreadCount());

    // The sounds, the project and all outputs live in here and are removed when main() returns, on
    // the failing paths too.
    QTemporaryDir dir;
    const QDir sources(dir.filePath(QStringLiteral("sources")));
    QDir().mkpath(sources.path());
    QStringList files;
    out << "generating " << count << " sounds of 0.5 s (mp3, 44.1 kHz stereo)..." << Qt::endl;
    for (int i = 0; i < count; ++i) {
        // The number is padded to three digits, so sound 7 is "stop 007.mp3".
        const QString file = sources.filePath(QStringLiteral("stop %1.mp3").arg(i, 3, 10, QLatin1Char('0')));
        // Each sound has a pitch of its own, 300 Hz for the first and 499 Hz for the 200th, so no
        // two files hold the same tone.
        if (!runFfmpeg({ QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("sine=frequency=%1:duration=0.5").arg(300 + i), QStringLiteral("-ac"),
                QStringLiteral("2"), file })) {
            out << "ffmpeg could not generate " << file << Qt::endl;
            return 1;
        }
        files << file;
    }

    cProjectManager pm;
    cRoute route;
    route.id = QUuid::createUuid();
    route.name = QStringLiteral("Benchmark");
    for (const QString &file : files) {
        cStop stop;
        stop.id = QUuid::createUuid();
        stop.name = QFileInfo(file).completeBaseName();
        stop.sound = file;
        route.direct.stops << stop;
    }
    pm.document()->records().routes << route;
    const QString project = dir.filePath(QStringLiteral("bench.stcr"));
    // The export runs in another process and can only read the project from disk.
    if (!pm.saveProject(project))
        return 1;

    QList<qint64> bare, cli, converter;
    for (int run = 0; run < runs; ++run) {
        // The bare command lines, `jobs` at a time.
        const QDir bareOut(dir.filePath(QStringLiteral("bare%1").arg(run)));
        // Every run writes into new folders (bare0, cli0, converter0, then bare1 and so on), so no
        // run finds the output of an earlier one.
        QDir().mkpath(bareOut.path());
        QList<QStringList> commands;
        for (const QString &file : files)
            commands << conversionArguments(
                file, bareOut.filePath(QFileInfo(file).completeBaseName() + QStringLiteral(".wav")));
        QElapsedTimer timer;
        timer.start();
        if (!runParallel(commands, jobs)) {
            out << "ffmpeg failed" << Qt::endl;
            return 1;
        }
        bare << timer.elapsed();

        // The whole export as an operator runs it.
        timer.restart();
        QProcess export_;
        export_.setStandardOutputFile(QProcess::nullDevice());
        export_.setStandardErrorFile(QProcess::nullDevice());
        export_.start(QStringLiteral(STCR_CLI),
            { QStringLiteral("export"), project, QStringLiteral("--output"),
                dir.filePath(QStringLiteral("cli%1").arg(run)), QStringLiteral("--jobs"), QString::number(jobs) });
        export_.waitForFinished(-1);
        // Covers the whole life of the process, including its start and the reading of the
        // project, which the bare command lines do not have.
        cli << timer.elapsed();
        if (export_.exitStatus() != QProcess::NormalExit || export_.exitCode() != 0) {
            out << "the export failed" << Qt::endl;
            return 1;
        }

        // The converter alone, as the editor's export drives it.
        const QString converterOut = dir.filePath(QStringLiteral("converter%1").arg(run));
        QDir().mkpath(converterOut);
        QtMessageHandler previous = qInstallMessageHandler(silence);
        cConverter c;
        c.setFileSaveType(cConverter::Overwrite);
        c.setOutputDir(converterOut);
        c.setJobs(jobs);
        QEventLoop loop;
        QObject::connect(&c, &cConverter::convertFinished, &loop, &QEventLoop::quit);
        // Restarted after the converter is set up, so only the conversion itself is timed.
        timer.restart();
        c.convertFiles(files);
        loop.exec();
        converter << timer.elapsed();
        qInstallMessageHandler(previous);

        out << "run " << run + 1 << ": bare " << bare.last() << " ms, cli export " << cli.last() << " ms, converter "
            << converter.last() << " ms" << Qt::endl;
    }

    // Only the export's ratio decides the exit code; the converter's is printed for information.
    // Medians of 2200 ms and 2000 ms give 1.1 and exit code 0, while 2400 ms and 2000 ms give 1.2
    // and exit code 2.
    const double ratio = double(median(cli)) / double(median(bare));
    out << Qt::endl
        << "sounds: " << count << ", jobs: " << jobs << ", cores: " << QThread::idealThreadCount() << Qt::endl
        << "bare ffmpeg, " << jobs << " at a time (median): " << median(bare) << " ms" << Qt::endl
        << "stopcaster-cli export (median):      " << median(cli) << " ms" << Qt::endl
        << "converter alone (median):            " << median(converter) << " ms" << Qt::endl
        << "export / bare: " << QString::number(ratio, 'f', 3) << " (goal: at most 1.15)" << Qt::endl
        << "converter / bare: " << QString::number(double(median(converter)) / double(median(bare)), 'f', 3)
        << Qt::endl;
    return ratio <= 1.15 ? 0 : 2;
}
