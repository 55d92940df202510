/*
 * Runs the command-line tool as a child process and judges it by what a shell would see: exit
 * code, standard output, standard error and the files left behind. Most runs go through runCli();
 * the signal cases start their process themselves, since they must act while it is still running.
 * Projects are written and read back in this process with cProjectManager, which supplies the
 * expected values. initTestCase() makes the good and the faulty project that many cases share, in
 * one temporary folder. Through the tables exit code 0 means done, 1 a failure in the work and 2 a
 * command line that was refused.
 */
#include "cprojectmanager.h"
#include "exportplan.h"
#include "gtfstesthelpers.h"
#include "projectfile.h"
#include "projecttesthelpers.h"
#include "routescript.h"
#include "identity.h"
#include "testhelpers.h"
#include "textencoding.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using namespace projecttest;

namespace {

// What one run of the tool left. Standard output stays raw bytes because some cases compare
// encodings, while standard error is decoded to text. exitCode remains -1 when the tool did not
// end normally in time, a value that no table expects.
struct cRun
{
    int exitCode = -1;
    QByteArray out;
    QString err;
};

// Runs the tool; `output`, when given, is the file its standard output goes
// to, and `folder` its working folder.
cRun runCli(const QStringList &arguments, const QString &output = QString(), const QString &folder = QString(),
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    // With the output sent to a file, there is nothing left to read from the process, so `out` is
    // empty then.
    if (!output.isEmpty())
        process.setStandardOutputFile(output);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(QStringLiteral(STCR_CLI), arguments);
    cRun run;
    // A tool that cannot start, crashes or runs longer than a minute gives the default result, so
    // the caller's check of the exit code fails with -1. A child still running is ended when
    // `process` is destroyed.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = testhelpers::consoleText(process.readAllStandardError());
    return run;
}

#ifndef Q_OS_WIN
// The processor time that process `pid` has used, in seconds; 0 when unknown.
double processTime(qint64 pid)
{
    // Linux keeps this file for each process. Where it does not exist the opening fails and the
    // result is 0, as for a process that has gone.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The fields after the program's name, which may hold spaces.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // Index 12 is the last one read below, so a shorter list, from a process that ended meanwhile
    // for instance, counts as unknown.
    if (fields.size() < 13)
        return 0;
    // With the number and the name cut off, the list starts at field 3 of the line. Index 11 is
    // then field 14, the user time, and index 12 field 15, the system time, both in clock ticks.
    // 30 ticks at 100 to the second give 0.3.
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}
#endif

// Sorted, so that a comparison tells which fields an object has and not in what order; sorted()
// does the same for the expected list.
QStringList keysOf(const QJsonObject &object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

// Builds a route of one direct stop, with no reverse stops and no base texts. An empty `sound`
// gives a stop without a recording. The empty reverse branch draws a warning from the checks,
// which does not stop an export; cleanRoute() fills in what is lacking.
cRoute exportRoute(const QString &name, const QString &shortName, const QString &sound)
{
    cRoute route;
    route.id = QUuid::createUuid();
    route.name = name;
    route.short_name = shortName;
    cStop stop;
    stop.id = QUuid::createUuid();
    stop.name = QStringLiteral("Stop");
    stop.sound = sound;
    route.direct.stops << stop;
    return route;
}

// A route with nothing to report: base texts, and two stops 200 m apart in
// each branch whose sound is `sound`.
cRoute cleanRoute(const QString &name, const QString &sound)
{
    cRoute route = exportRoute(name, name, sound);
    route.base_text = { QStringLiteral("Stop: "), QStringLiteral("Next: "), QStringLiteral(". Last") };
    cStop second = route.direct.stops.first();
    second.id = QUuid::createUuid();
    second.name = QStringLiteral("Next");
    // A degree of latitude is about 111 km, so 0.0018 of one is about 200 m.
    second.lat += 0.0018;
    route.direct.stops << second;
    route.reverse.stops << route.direct.stops.at(1) << route.direct.stops.at(0);
    // The reverse stops are copies of the direct ones in opposite order and would otherwise share
    // their identifiers.
    route.reverse.stops[0].id = QUuid::createUuid();
    route.reverse.stops[1].id = QUuid::createUuid();
    return route;
}

// Takes the list by value, so a case can write the expected keys in any order, as a braced list,
// and have them sorted in the same expression.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// The cases share one folder and repeat some names in it. A case that expects a file to be absent
// must use a name that no earlier case writes, or remove the file first.
class tst_cli : public QObject
{
    Q_OBJECT

private:
    // Holds the files of the cases that make no folder of their own; it is removed with its
    // contents when the test object goes.
    QTemporaryDir m_dir;
    QString m_project; // a project that opens cleanly
    QString m_broken; // one that opens with errors
    cProject m_saved; // m_project as it opens

    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        // Runs once, before the first case and its table, so the _data slots can already use the
        // paths and m_saved in their rows.
        cProjectManager pm;
        pm.document()->records().routes << sampleRoute() << hostileRoute();
        m_project = path(QStringLiteral("good.stcr"));
        QVERIFY(pm.saveProject(m_project));
        cProjectManager reader;
        QVERIFY(reader.openProject(m_project));
        // The expected values are taken from the project as read back, not from the records that
        // were written, so they are what any reader of the file gets.
        m_saved = reader.project();

        m_broken = path(QStringLiteral("broken.stcr"));
        // This loads as Lua but has no version, which is the fault that the rows using m_broken
        // look for.
        QVERIFY(writeFile(m_broken, "project = { id = '{12345678-9abc-def0-1234-56789abcdef0}', routes = {} }"));
    }

    void usage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // An empty message is contained in any output, so such rows check the exit code and, for
        // the refusals, that something was said.
        QTest::newRow("help") << QStringList { "--help" } << 0 << "";
        QTest::newRow("help of a command") << QStringList { "import", "--help" } << 0 << "";
        QTest::newRow("nothing") << QStringList() << 2 << "";
        QTest::newRow("unknown command") << QStringList { "frobnicate" } << 2 << "";
        QTest::newRow("too few arguments") << QStringList { "check" } << 2 << "";
        QTest::newRow("too many arguments") << QStringList { "check", "a.stcr", "b.stcr" } << 2 << "";
        QTest::newRow("required option missing") << QStringList { "import", "r.evt" } << 2 << "";
        QTest::newRow("option without value")
            << QStringList { "import", "r.evt", "--output" } << 2 << "параметру --output нужно значение";
        QTest::newRow("unknown option") << QStringList { "import", "r.evt", "--output", "o.stcr", "--force", "1" } << 2
                                        << "неизвестный параметр --force";
        QTest::newRow("unknown option last")
            << QStringList { "check", "a.stcr", "--frob" } << 2 << "неизвестный параметр --frob";
        // Options are known per command: import has --output, check does not.
        QTest::newRow("option of another command")
            << QStringList { "check", "a.stcr", "--output", "o.stcr" } << 2 << "неизвестный параметр --output";
        // The kind is judged by the name before the file is read: r.txt does not exist, and still
        // the result is 2 and not 1.
        QTest::newRow("unknown file kind") << QStringList { "import", "r.txt", "--output", "o.stcr" } << 2 << "";
        // After -- the word --help is a file name. No such file exists, so this is a failed read
        // with 1, not the help with 0.
        QTest::newRow("options end at --") << QStringList { "check", "--", "--help" } << 1 << "--help";
        QTest::newRow("lint without project") << QStringList { "lint" } << 2 << "";
        QTest::newRow("flag with a value") << QStringList { "lint", "a.stcr", "--json=yes" } << 2 << "";
        QTest::newRow("flag of another command") << QStringList { "lint", "a.stcr", "--force" } << 2 << "";
    }

    void usage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const cRun run = runCli(arguments);
        QCOMPARE(run.exitCode, exitCode);
        if (exitCode != 0)
            QVERIFY(!run.err.isEmpty());
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // Every usage error of a command ends with that command's usage line.
        const QString command = arguments.value(0);
        // The first argument names a command only if it is a known one. Without arguments it is an
        // empty string, and frobnicate is no command, so for these two no usage line of a command
        // can be expected.
        if (exitCode == 2 && !command.isEmpty() && command != QLatin1String("frobnicate")) {
            // Skipping empty parts drops the piece after the final line break, so last() is the
            // last line with text.
            const QStringList lines = run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            QVERIFY2(lines.last().startsWith(QStringLiteral("Использование: stopcaster-cli %1 ").arg(command)),
                qPrintable(run.err));
        }
    }

    void version()
    {
        const cRun run = runCli({ QStringLiteral("--version") });
        QCOMPARE(run.exitCode, 0);
        // The version comes from the identity code and not from a literal, so a new version number
        // needs no edit here.
        QCOMPARE(testhelpers::consoleText(run.out), QStringLiteral("stopcaster-cli %1\n").arg(identity::versionText()));
        QVERIFY(run.err.isEmpty());
    }

    void argumentsAfterDoubleDashAreNames()
    {
        // Only a bare name can begin with dashes, as a full path begins with the folder. The tool
        // is therefore run inside the folder that holds the copy.
        QVERIFY(QFile::copy(m_project, path(QStringLiteral("--good.stcr"))));
        const cRun run = runCli(
            { QStringLiteral("check"), QStringLiteral("--"), QStringLiteral("--good.stcr") }, QString(), m_dir.path());
        QCOMPARE(run.exitCode, 0);
    }

    // Output that cannot be written is a failure, not a success.
    void fullStandardOutput_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // PROJECT is replaced by the path of the shared project when the case runs.
        QTest::newRow("dump") << QStringList { "dump", "PROJECT" };
        QTest::newRow("script") << QStringList { "script", "PROJECT", "7" };
        QTest::newRow("help") << QStringList { "--help" };
    }

    void fullStandardOutput()
    {
#ifdef Q_OS_LINUX
        QFETCH(QStringList, arguments);
        arguments.replaceInStrings(QStringLiteral("PROJECT"), m_project);
        // On this Linux device each write fails with ENOSPC, as on a full disk. A short text may
        // sit in a buffer until the program ends, so the error shows only if the tool checks that
        // its output really got out.
        const cRun run = runCli(arguments, QStringLiteral("/dev/full"));
        QCOMPARE(run.exitCode, 1);
        // The child inherits this process's environment and so its language settings, which lets
        // strerror() here stand for the words the tool prints.
        QVERIFY2(run.err.contains(QString::fromUtf8("не удалось записать в стандартный вывод: ")
                     + QString::fromLocal8Bit(std::strerror(ENOSPC))),
            qPrintable(run.err));
#else
        QSKIP("needs /dev/full");
#endif
    }

    void helpListsTheCommands()
    {
        const QString help = testhelpers::consoleText(runCli({ QStringLiteral("--help") }).out);
        // Two spaces before the name and one after it match an entry in the list of commands, so a
        // command mentioned within a sentence does not count.
        for (const char *command : { "check", "save", "import", "script", "dump", "lint", "export", "import-gtfs" })
            QVERIFY2(help.contains(QStringLiteral("  %1 ").arg(QLatin1String(command))), command);
    }

    void check_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("logged");
        QTest::newRow("clean") << m_project << 0 << "";
        QTest::newRow("with errors") << m_broken << 1 << "Invalid project version";
        // The reader's reason in the language of the rest of the line.
        QTest::newRow("with errors, the reason")
            << m_broken << 1 << QStringLiteral("%1 содержит ошибки: У проекта нет правильной версии.").arg(m_broken);
        const QString noRoutes = path(QStringLiteral("no-routes.stcr"));
        // The files are written while the table is built, because the expected messages contain
        // their paths. This one has a version, so the missing routes table is the first fault met.
        writeFile(noRoutes, "project = { id = '{12345678-9abc-def0-1234-56789abcdef0}', version = 1 }");
        QTest::newRow("no routes table")
            << noRoutes << 1 << QStringLiteral("%1 содержит ошибки: В проекте нет таблицы маршрутов.").arg(noRoutes);
        // The reason, as the editor gives it.
        const QString missing = path(QStringLiteral("none.stcr"));
        QTest::newRow("missing") << missing << 1
                                 << QStringLiteral("не удалось прочитать %1: Файл не найден.").arg(missing);
        // The folder bears a project's name and exists, so "not found" would be the wrong reason.
        // The row ends at the colon, leaving open the system's own words after it.
        const QString folder = path(QStringLiteral("folder.stcr"));
        QDir().mkpath(folder);
        QTest::newRow("a folder") << folder << 1
                                  << QStringLiteral("не удалось прочитать %1: Не удалось прочитать файл: ").arg(folder);
#ifndef Q_OS_WIN
        // Opening a FIFO would wait for a writer; a device would never end.
        const QString fifo = path(QStringLiteral("fifo.stcr"));
        ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
        for (const QString &file : { fifo, QStringLiteral("/dev/zero") }) {
            QTest::newRow(qPrintable(file)) << file << 1
                                            << QStringLiteral("не удалось прочитать %1: Не удалось прочитать файл: не "
                                                              "обычный файл")
                                                   .arg(file);
        }
#endif
        const QString notLua = path(QStringLiteral("not-lua.stcr"));
        // The first line is good Lua as far as it goes; the mistake lies in the second, and the
        // message must name that line.
        writeFile(notLua, "project = {\n  this is not lua");
        QTest::newRow("not Lua")
            << notLua << 1 << QStringLiteral("%1 содержит ошибки: Lua не смог загрузить его, строка 2: ").arg(notLua);
        const QString endless = path(QStringLiteral("endless.stcr"));
        // The loop has no end of its own and is stopped by the bound on Lua instructions. The
        // bound on time has a case of its own in slowProjectIsRefusedAndNothingWritten().
        writeFile(endless, "while true do end");
        QTest::newRow("instruction bound")
            << endless << 1
            << QStringLiteral("%1 содержит ошибки: Выполнение файла заняло больше 200000000 инструкций Lua.")
                   .arg(endless);
    }

    void check()
    {
        QFETCH(QString, file);
        QFETCH(int, exitCode);
        QFETCH(QString, logged);
        // The reader's own reasons are debug messages, shown with --verbose.
        const cRun run = runCli({ QStringLiteral("check"), file, QStringLiteral("--verbose") });
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(logged), qPrintable(run.err));
        // What check finds goes to standard error; standard output stays empty in all rows, the
        // faulty ones included.
        QVERIFY(run.out.isEmpty());
    }

    // Debug messages reach the terminal only with --verbose, given anywhere
    // before the end of the options; warnings always do.
    void debugMessagesOnlyWithVerbose_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("verbose");
        // The rows leave out the file, which the case puts in after the word check.
        QTest::newRow("plain") << QStringList { QStringLiteral("check") } << false;
        QTest::newRow("verbose first") << QStringList { QStringLiteral("--verbose"), QStringLiteral("check") } << true;
        QTest::newRow("verbose last") << QStringList { QStringLiteral("check"), QStringLiteral("--verbose") } << true;
    }

    void debugMessagesOnlyWithVerbose()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, verbose);
        // Valid in Windows-1251 only: read with a warning.
        const QString windows = path(QStringLiteral("windows.stcr"));
        // The bytes of the first line stand in a Lua comment and are no valid UTF-8, which forces
        // the other encoding without touching the project. The rest is plain ASCII and a good
        // project, so the exit code is 0 and the fallback shows as a warning.
        QVERIFY(writeFile(windows, "-- \xcf\xf0\xee\xe5\xea\xf2\n"
                                   "project = { id = '{12345678-9abc-def0-1234-56789abcdef0}', version = 1, "
                                   "routes = { { id = '{12345678-9abc-def0-1234-56789abcdef1}' } } }"));
        for (const QString &file : { m_project, windows }) {
            QStringList given = arguments;
            // Keeps --verbose in the place the row gives it: { --verbose, check } becomes {
            // --verbose, check, FILE }, and { check, --verbose } becomes { check, FILE, --verbose
            // }.
            given.insert(given.indexOf(QStringLiteral("check")) + 1, file);
            const cRun run = runCli(given);
            QCOMPARE(run.exitCode, 0);
            QCOMPARE(run.err.contains(QStringLiteral("not found")), verbose);
            // Which reader took the file is itself told in a debug message. A file as the program
            // saves it goes through the program's own reader, the handwritten one through the Lua
            // interpreter.
            const QString reader
                = file == m_project ? QStringLiteral("Read in the program's own form: ") : QStringLiteral("Read by the Lua interpreter: ");
            QCOMPARE(run.err.contains(reader + file), verbose);
            // Where Windows-1251 is the local encoding the file is valid as it stands.
            if (file == windows && textencoding::name(textencoding::FileEncoding()) != QLatin1String("Windows-1251"))
                QVERIFY2(run.err.contains(QStringLiteral("read as Windows-1251: ") + windows), qPrintable(run.err));
        }
    }

    void saveWritesProjectForm()
    {
        const QString output = path(QStringLiteral("saved.stcr"));
        QCOMPARE(runCli({ QStringLiteral("save"), m_project, output }).exitCode, 0);
        // The shared project was saved by the same code, so reading and writing it once more must
        // give the same bytes.
        QCOMPARE(readFile(output), readFile(m_project));
    }

    void saveWritesNothingWhenOpeningFails()
    {
        const QString output = path(QStringLiteral("kept.stcr"));
        // Two outputs are tried: one that exists and must keep its content, and one that does not
        // exist and must not appear.
        QVERIFY(writeFile(output, "old"));
        QCOMPARE(runCli({ QStringLiteral("save"), m_broken, output }).exitCode, 1);
        QCOMPARE(readFile(output), QByteArray("old"));
        const QString fresh = path(QStringLiteral("fresh.stcr"));
        QCOMPARE(runCli({ QStringLiteral("save"), m_broken, fresh }).exitCode, 1);
        QVERIFY(!QFile::exists(fresh));
        // The system's reason comes with the refusal.
        const QString nowhere = path(QStringLiteral("no/such/folder.stcr"));
        // Here the project is good and the destination is not: its folder does not exist, and save
        // does not make it.
        const cRun run = runCli({ QStringLiteral("save"), m_project, nowhere });
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("не удалось записать %1: ").arg(nowhere)), qPrintable(run.err));
#ifndef Q_OS_WIN
        // Windows gives its own words for it, not the C library's.
        QVERIFY2(run.err.contains(QString::fromLocal8Bit(std::strerror(ENOENT))), qPrintable(run.err));
#endif
    }

    // On a full disk a save and an export's scripts fail with the system's
    // reason and leave the old files as they were, whether the new file
    // fits Qt's 16 KiB write buffer or not.
    void fullDiskKeepsOldFiles_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("stops");
        // A text below the buffer's size meets the full disk only when the buffer is flushed at
        // the end, a larger one already while it is being written. The two stop counts, 2 and 400,
        // reach these two places.
        QTest::newRow("save, smaller than a write buffer") << "save" << 2;
        QTest::newRow("save, larger than a write buffer") << "save" << 400;
        QTest::newRow("export, smaller than a write buffer") << "export" << 2;
        QTest::newRow("export, larger than a write buffer") << "export" << 400;
    }

    void fullDiskKeepsOldFiles()
    {
        QFETCH(QString, command);
        QFETCH(int, stops);
        cProjectManager pm;
        cRoute route = exportRoute(QStringLiteral("Ring"), QStringLiteral("K"), QString());
        // Starts at 1, as exportRoute() has already made the first stop. The copies are alike down
        // to the identifier, for only their number matters here.
        for (int i = 1; i < stops; ++i)
            route.direct.stops << route.direct.stops.first();
        pm.document()->records().routes << route;
        // Guards the table: should the form of a script change so that 2 stops pass 16384
        // characters or 400 fall short of it, the rows would no longer test what their names say.
        QCOMPARE(routeToLua(route, false).size() > 16384, stops > 2);
        const QString project = path(QStringLiteral("full-disk-%1.stcr").arg(stops));
        QVERIFY(pm.saveProject(project));

#ifdef Q_OS_WIN
        QSKIP("a full disk is made with a small file system of its own or a file size limit, which Windows has not");
#endif
        testhelpers::FullDisk disk;
        // Both folders of an export are made beforehand, so that the failure comes from writing a
        // script and not from making a folder.
        QVERIFY(QDir(disk.path()).mkpath(QStringLiteral("out/route")));
        QVERIFY(QDir(disk.path()).mkpath(QStringLiteral("out/stopcast")));
        // An old file lies where the command is going to write: at the output given to save, or at
        // the script of the route, whose short name K makes it out/route/K.lua.
        const QString kept = command == QLatin1String("save") ? disk.filePath(QStringLiteral("p.stcr"))
                                                               : disk.filePath(QStringLiteral("out/route/K.lua"));
        QVERIFY(writeFile(kept, "old"));
        // --force takes the export past its checks to the writing, which is what the case is
        // about.
        const QStringList arguments = command == QLatin1String("save")
            ? QStringList { command, project, kept }
            : QStringList { command, project, QStringLiteral("--output"), disk.filePath(QStringLiteral("out")),
                  QStringLiteral("--force") };
        cRun run;
        QVERIFY(disk.run([&]() { run = runCli(arguments); }));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("не удалось записать %1: %2").arg(kept, disk.reason())),
            qPrintable(run.err));
        QCOMPARE(readFile(kept), QByteArray("old"));
        // The old file must be alone in its folder; a temporary one left by the failed write would
        // show up here.
        QCOMPARE(testhelpers::filesIn(QFileInfo(kept).path()), QStringList { QFileInfo(kept).fileName() });
    }

    void saveRefusesOutputsThatAreNoFile_data()
    {
        QTest::addColumn<QString>("output");
        // The case turns this word into a path and makes the FIFO there, while the device is used
        // as it stands.
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("device") << "/dev/full";
    }

    void saveRefusesOutputsThatAreNoFile()
    {
#ifdef Q_OS_WIN
        QSKIP("FIFOs and POSIX devices");
#else
        QFETCH(QString, output);
        QTemporaryDir dir;
        if (output == QLatin1String("fifo")) {
            output = dir.filePath(output);
            // Opening a FIFO for writing waits until someone reads it. A tool that tried would
            // hang, and runCli() would report -1 after its minute.
            QCOMPARE(::mkfifo(QFile::encodeName(output).constData(), 0600), 0);
        }
        const cRun run = runCli({ QStringLiteral("save"), m_project, output });
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("не удалось записать %1: не обычный файл").arg(output)),
            qPrintable(run.err));
        // Writing a temporary file and renaming it over the output would put a regular file in the
        // FIFO's or device's place.
        QVERIFY(!QFileInfo(output).isFile());
#endif
    }

    // A file read as Windows-1251 is written in it again; a character it
    // lacks fails the save, naming where it is, unless UTF-8 is asked for.
    void saveKeepsTheFilesEncoding()
    {
        cProject project;
        project.routes << sampleRoute();
        project.routes[0].name = QString::fromUtf8("Кольцо");
        project.routes[0].direct.stops[0].name = QString::fromUtf8("Вокзал");
        QTextCodec *const cp1251 = QTextCodec::codecForName("Windows-1251");
        const QString input = path(QStringLiteral("cp1251.stcr"));
        // The bytes are made with the codec and not by saving, so the input is in Windows-1251
        // whatever the local encoding of the machine is.
        QVERIFY(writeFile(input, cp1251->fromUnicode(projectToLua(project))));
        const QString output = path(QStringLiteral("cp1251-saved.stcr"));
        QCOMPARE(runCli({ QStringLiteral("save"), input, output }).exitCode, 0);
        // The tool writes the platform's line ends, so the input is brought to them before the two
        // are compared.
        QCOMPARE(readFile(output), testhelpers::platformLineEnds(readFile(input)));

        // A Lua escape gives a character that no Windows-1251 byte stands for.
        project.routes[0].direct.stops[0].full_name = QStringLiteral("CHECK");
        // CHECK is plain ASCII and passes the codec unchanged. It then gives way to the decimal
        // escapes 226, 156 and 147, the UTF-8 bytes of ✓, so the file itself stays valid
        // Windows-1251 while the text that Lua makes of it does not fit that encoding.
        QVERIFY(writeFile(input, cp1251->fromUnicode(projectToLua(project)).replace("CHECK", "\\226\\156\\147")));
        // The output still holds the result of the first save, which the refused one must leave
        // untouched.
        const QByteArray kept = readFile(output);
        cRun run = runCli({ QStringLiteral("save"), input, output });
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(testhelpers::shownByConsole(QString::fromUtf8(
                     "Маршрут «Кольцо», прямая ветвь, остановка 1 «Вокзал»: в поле «Полное имя» есть символ «✓»"))),
            qPrintable(run.err));
        QCOMPARE(readFile(output), kept);

        run = runCli({ QStringLiteral("save"), input, output, QStringLiteral("--encoding"), QStringLiteral("UTF-8") });
        QCOMPARE(run.exitCode, 0);
        QVERIFY(textencoding::isLocalText(readFile(output)));
        QVERIFY(readFile(output).contains(QString::fromUtf8("✓").toUtf8()));

        // The value is checked against the encodings the tool offers, so another one is a usage
        // error with 2, not a failed save with 1.
        run = runCli({ QStringLiteral("save"), input, output, QStringLiteral("--encoding"), QStringLiteral("KOI8-R") });
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(QStringLiteral("stopcaster-cli save PROJECT.stcr OUTPUT.stcr")), qPrintable(run.err));
    }

    void slowProjectIsRefusedAndNothingWritten()
    {
        const QString slow = path(QStringLiteral("slow.stcr"));
        // The slow expression comes first, so the reader runs into its time limit before it gets
        // to the table.
        QVERIFY(writeFile(slow, endlessStringComparison() + "project = {}"));
        const QString output = path(QStringLiteral("never.stcr"));
        const cRun run = runCli({ QStringLiteral("save"), slow, output });
        QCOMPARE(run.exitCode, 1);
        // The limit of 10 s lies well below the 60 s that runCli() waits, so the refusal is the
        // tool's own.
        QVERIFY2(run.err.contains(QString::fromUtf8("Чтение файла заняло больше 10 с.")), qPrintable(run.err));
        QVERIFY(!QFile::exists(output));
    }

    void importEventListIntoNewProject()
    {
        const QString evt = path(QStringLiteral("r.evt"));
        // About the least that makes a route: a name and one event with a circular zone and a
        // reaction. The attributes have no quotes, so the text is not strict XML and the importer
        // has to accept that.
        QVERIFY(writeFile(evt,
            "<eventlist><name>R9</name><event><name>S</name><zone shape=circle><radius>5</radius>"
            "<point lat=1 lon=2></point></zone><reaction logic=rise></reaction></event>"
            "</eventlist>"));
        const QString output = path(QStringLiteral("imported.stcr"));
        const cRun run = runCli({ QStringLiteral("import"), evt, QStringLiteral("--output"), output });
        QCOMPARE(run.exitCode, 0);
        cProjectManager pm;
        QVERIFY(pm.openProject(output));
        // Without --into the import starts a new project, which holds the imported route alone.
        QCOMPARE(pm.project().routes.size(), 1);
        const cRoute &route = pm.project().routes.at(0);
        QCOMPARE(route.name, QStringLiteral("R9"));
        QCOMPARE(route.direct.stops.size(), 1);
        // The base texts the editor would store.
        QCOMPARE(route.base_text.current, QString::fromUtf8("Остановка: "));
    }

    void importRouteScriptIntoProject()
    {
        const QString lua = path(QStringLiteral("r.lua"));
        cRoute route = sampleRoute();
        route.name = QStringLiteral("From script");
        // The form that the script command prints: the words "route =" on a line of their own,
        // then the route as a Lua table.
        QVERIFY(writeFile(lua, (QStringLiteral("route =\n") + routeToLua(route, true)).toLocal8Bit()));
        const QString output = path(QStringLiteral("merged.stcr"));
        // --into and its file are one word here and two in failedImport(); both ways of giving a
        // value have to work.
        const cRun run = runCli({ QStringLiteral("import"), lua, QStringLiteral("--into=") + m_project,
            QStringLiteral("--output"), output });
        QCOMPARE(run.exitCode, 0);
        cProjectManager pm;
        QVERIFY(pm.openProject(output));
        // The result is still the project merged into: it keeps its identifier, and the new route
        // goes behind the old ones.
        QCOMPARE(pm.project().id, m_saved.id);
        QCOMPARE(pm.project().routes.size(), m_saved.routes.size() + 1);
        QCOMPARE(pm.project().routes.last().name, QStringLiteral("From script"));
    }

    void failedImport_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("into");
        QTest::addColumn<QString>("message");
        // Each list is one branch, and a route has one or two, so three lists in a file cannot
        // become a route.
        QTest::newRow("three branches") << "three.evt" << QByteArray("<eventlist></eventlist>").repeated(3) << ""
                                        << QString::fromUtf8("найдено 3 ветвей");
        QTest::newRow("script that does not run") << "bad.lua" << QByteArray("route = {") << ""
                                                  << QString::fromUtf8("Не удалось выполнить сценарий маршрута");
        // The empty name tells the case to write no source, so the import meets a missing file.
        QTest::newRow("missing file") << "" << QByteArray() << "" << QString::fromUtf8("Не удалось открыть файл");
        // More constants of its own than one Lua function can hold.
        QByteArray events;
        // Equal constants are stored once in a Lua function, so the events must differ to fill its
        // table. The number in each event's name, coordinates and sound gives up to four values
        // per event, up to 240000 in all.
        for (int i = 0; i < 60000; ++i)
            events += QStringLiteral("<event><name>S%1</name><zone shape=circle><radius>5</radius>"
                                     "<point lat=1.%1 lon=2.%1></point></zone><reaction logic=rise>"
                                     "<play file=s%1.wav v=1></play></reaction></event>")
                          .arg(i)
                          .toLatin1();
        QTest::newRow("route that no project file could hold")
            << "large.evt"
            << "<eventlist><name>R</name>" + events + "</eventlist>"
            << ""
            << QString::fromUtf8("Маршрут слишком велик для файла проекта: Lua не смог бы снова загрузить его "
                                 "(constant table overflow).");
        // The fault lies in the project to merge into, the one without a version, and its reason
        // must come through.
        QTest::newRow("project with errors")
            << "ok.lua" << QByteArray("route = {}") << m_broken << "Invalid project version";
    }

    void failedImport()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, into);
        QFETCH(QString, message);
        // The name keeps the suffix .evt; with an unknown one the command would be refused with 2
        // before it looked for the file.
        const QString source = path(file.isEmpty() ? QStringLiteral("missing.evt") : file);
        if (!file.isEmpty())
            QVERIFY(writeFile(source, content));
        const QString output = path(QStringLiteral("not-written.stcr"));
        // The reader's own reasons are debug messages, shown with --verbose.
        QStringList arguments { QStringLiteral("import"), source, QStringLiteral("--output"), output,
            QStringLiteral("--verbose") };
        if (!into.isEmpty())
            arguments << QStringLiteral("--into") << into;
        const cRun run = runCli(arguments);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY(!QFile::exists(output));
    }

    // The script in the device's encoding: Windows-1251 unless told otherwise.
    void scriptPrintsDeviceForm_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("route");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("encoding");
        // Index 0 is sampleRoute() and index 1 hostileRoute(), in the order in which
        // initTestCase() added them.
        QTest::newRow("by name") << m_saved.routes.at(0).name << 0 << QStringList() << "Windows-1251";
        QTest::newRow("by identifier") << m_saved.routes.at(1).id.toString() << 1 << QStringList() << "Windows-1251";
        // toString() gives 38 characters with the braces, and mid(1, 36) keeps what stands between
        // them.
        QTest::newRow("identifier without braces")
            << m_saved.routes.at(1).id.toString().mid(1, 36) << 1 << QStringList() << "Windows-1251";
        QTest::newRow("in UTF-8") << m_saved.routes.at(1).id.toString() << 1 << QStringList { "--encoding", "UTF-8" }
                                  << "UTF-8";
        QTest::newRow("named in any case")
            << m_saved.routes.at(1).id.toString() << 1 << QStringList { "--encoding=windows-1251" } << "Windows-1251";
    }

    void scriptPrintsDeviceForm()
    {
        QFETCH(QString, key);
        QFETCH(int, route);
        QFETCH(QStringList, options);
        QFETCH(QString, encoding);
        const cRun run = runCli(QStringList { QStringLiteral("script"), m_project, key } + options);
        QCOMPARE(run.exitCode, 0);
        QTextCodec *codec = QTextCodec::codecForName(encoding.toLatin1());
        QVERIFY(codec);
        // The expected text is encoded and the bytes are compared. Decoding the output instead
        // could hide a wrong encoding.
        const QString text = QStringLiteral("route =\n") + routeToLua(m_saved.routes.at(route), true);
        // The hostile route's Cyrillic tells the two apart.
        QCOMPARE(run.out, codec->fromUnicode(text));
    }

    void exportWritesTheDeviceEncoding_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("encoding");
        QTest::newRow("by default") << QStringList() << QByteArray("Windows-1251");
        QTest::newRow("UTF-8") << QStringList { "--encoding", "utf-8" } << QByteArray("UTF-8");
    }

    void exportWritesTheDeviceEncoding()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, encoding);
        cProjectManager pm;
        pm.document()->records().routes << exportRoute(QString::fromUtf8("Кольцо"), QStringLiteral("K"), QString());
        // A Cyrillic letter takes one byte in Windows-1251 and two in UTF-8, so neither row could
        // pass with the other's output.
        pm.document()->records().routes[0].direct.stops[0].other_text = QString::fromUtf8("Реклама «Ёлка»");
        const QString project = path(QStringLiteral("cyrillic.stcr"));
        QVERIFY(pm.saveProject(project));
        QTemporaryDir out;
        const cRun run = runCli(
            QStringList { QStringLiteral("export"), project, QStringLiteral("--output"), out.path() } + options);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(readFile(out.filePath(QStringLiteral("route/K.lua"))),
            testhelpers::platformLineEnds(
                QTextCodec::codecForName(encoding)->fromUnicode(exportplan::scriptText(pm.project().routes.at(0)))));
    }

    // A text that Windows-1251 cannot hold is an error naming the route and
    // the field, and nothing is printed or written.
    void deviceEncodingRefusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // Shared by three rows. The row for a plain export joins it on with mid(1), since there
        // the sentence begins with a capital letter.
        const QString lacking = QString::fromUtf8("в поле «Дополнительный текст» есть символ «✓», которого нет в "
                                                  "кодировке Windows-1251.");
        QTest::newRow("script") << QStringList { "script", "PROJECT", "Check" } << 1
                                << QString::fromUtf8("Маршрут «Линия 7», обратная ветвь, остановка 1 «Stop»: ") + lacking;
        // The export's checks find it first, and stop there.
        QTest::newRow("export") << QStringList { "export", "PROJECT", "--output", "OUT" } << 1
                                << QString::fromUtf8("Линия 7 / reverse / Stop: text-unencodable: В") + lacking.mid(1);
        // --force overrules the finding of the checks, but the script still cannot be encoded, so
        // the export fails at the writing and says so in the words the script command uses.
        QTest::newRow("export anyway") << QStringList { "export", "PROJECT", "--output", "OUT", "--force" } << 1
                                       << QString::fromUtf8("Маршрут «Линия 7», обратная ветвь, остановка 1 «Stop»: ")
                + lacking;
        QTest::newRow("unknown encoding") << QStringList { "script", "PROJECT", "Check", "--encoding", "KOI8-R" } << 2
                                          << QString::fromUtf8("--encoding: Windows-1251 или UTF-8, а не «KOI8-R»");
    }

    void deviceEncodingRefusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        cProjectManager pm;
        cRoute route = exportRoute(QString::fromUtf8("Линия 7"), QString(), QString());
        // The stop is copied to the other branch and only the copy gets the text, so the message
        // has to name the right branch as well as the right stop.
        route.reverse.stops = route.direct.stops;
        route.reverse.stops[0].other_text = QString::fromUtf8("Ура ✓");
        pm.document()->records().routes << route;
        const QString project = path(QStringLiteral("lacking.stcr"));
        // In UTF-8, which holds it, whatever the local encoding.
        pm.setFileEncoding(textencoding::Encoding::Utf8);
        QVERIFY(pm.saveProject(project));
        QTemporaryDir out;
        // PROJECT, OUT and Check are placeholders of the table: the paths and the random
        // identifier are known only once the case runs.
        arguments.replaceInStrings(QStringLiteral("PROJECT"), project);
        arguments.replaceInStrings(QStringLiteral("OUT"), out.filePath(QStringLiteral("target")));
        arguments.replaceInStrings(QStringLiteral("Check"), route.id.toString());

        const cRun run = runCli(arguments);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(testhelpers::shownByConsole(message)), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
        // The folder named by --output is missing before the run, so even an empty one would show
        // that the export had started to write.
        QVERIFY(!QFile::exists(out.filePath(QStringLiteral("target"))));
    }

    void scriptOfUnknownRoute()
    {
        const cRun run = runCli({ QStringLiteral("script"), m_project, QStringLiteral("no such route") });
        QCOMPARE(run.exitCode, 1);
        // With the output redirected to a file, a failure must leave that file empty and not with
        // part of a script.
        QVERIFY(run.out.isEmpty());
        QCOMPARE(runCli({ QStringLiteral("script"), m_broken, QStringLiteral("x") }).exitCode, 1);
    }

    void dumpPrintsJson()
    {
        const cRun run = runCli({ QStringLiteral("dump"), m_project });
        QCOMPARE(run.exitCode, 0);
        QJsonParseError error;
        const QJsonObject project = QJsonDocument::fromJson(run.out, &error).object();
        // On a syntax error fromJson() returns a null document, whose object is empty. The error
        // is checked before the keys, so that bad JSON is not reported as missing fields.
        QCOMPARE(error.error, QJsonParseError::NoError);
        // Key sets are compared whole here and below, so a field added to the dump or lost from it
        // fails until the list is changed.
        QCOMPARE(keysOf(project), sorted({ "id", "version", "routes" }));
        QCOMPARE(project.value(QStringLiteral("id")).toString(), m_saved.id.toString());
        QCOMPARE(project.value(QStringLiteral("version")).toInt(), 1);

        const QJsonArray routes = project.value(QStringLiteral("routes")).toArray();
        QCOMPARE(routes.size(), m_saved.routes.size());
        const QJsonObject route = routes.at(0).toObject();
        QCOMPARE(keysOf(route),
            sorted({ "id", "name", "short_name", "type", "play_sound", "display_text", "base_sound", "base_text",
                "direct", "reverse" }));
        QCOMPARE(keysOf(route.value(QStringLiteral("base_sound")).toObject()), sorted({ "current", "next", "last" }));
        const QJsonObject direct = route.value(QStringLiteral("direct")).toObject();
        QCOMPARE(keysOf(direct), sorted({ "first", "last", "stops" }));
        QCOMPARE(direct.value(QStringLiteral("first")).toString(), QStringLiteral("First alt"));

        const QJsonObject stop = direct.value(QStringLiteral("stops")).toArray().at(0).toObject();
        QCOMPARE(keysOf(stop),
            sorted({ "id", "name", "full_name", "is_key_stop", "lon", "lat", "radius", "has_course", "course_value",
                "course_diff", "sound", "other_sounds", "other_text" }));
        const cStop &saved = m_saved.routes.at(0).direct.stops.at(0);
        QCOMPARE(stop.value(QStringLiteral("id")).toString(), saved.id.toString());
        // QCOMPARE lets doubles differ in their last digits, so a coordinate does not fail over
        // rounding on its way through decimal text.
        QCOMPARE(stop.value(QStringLiteral("lon")).toDouble(), saved.lon);
        QCOMPARE(stop.value(QStringLiteral("lat")).toDouble(), saved.lat);
        QCOMPARE(stop.value(QStringLiteral("course_diff")).toInt(), 45);
        QCOMPARE(stop.value(QStringLiteral("other_sounds")).toArray().size(), 2);

        // Hostile strings come through JSON's own escaping.
        QCOMPARE(routes.at(1).toObject().value(QStringLiteral("name")).toString(), m_saved.routes.at(1).name);
    }

    // A project of two routes: "Clean", and "Faulty" whose first direct stop
    // has no sound file and whose reverse branch has no stops.
    QString lintProject()
    {
        // Qt Test does not run this helper as a case, though it stands among the slots, because it
        // returns a value. For the same reason it cannot use QVERIFY and reports a failure as an
        // empty string, which callers must check.
        const QString sound = path(QStringLiteral("lint.mp3"));
        // The recording is made by the first case that asks for it and used again by the later
        // ones.
        if (!QFile::exists(sound) && !testhelpers::writeSilentWav(sound))
            return QString();
        cProjectManager pm;
        pm.document()->records().routes << cleanRoute(QStringLiteral("Clean"), sound)
                            << cleanRoute(QStringLiteral("Faulty"), sound);
        cRoute &faulty = pm.document()->records().routes[1];
        // Nothing creates this file, so the finding about it is certain.
        faulty.direct.stops[0].sound = path(QStringLiteral("gone.mp3"));
        faulty.reverse.stops.clear();
        // A fixed identifier lets lint_data() name the route before the project has been made.
        faulty.id = QUuid(QStringLiteral("{00000000-0000-4000-8000-0000000000fa}"));
        const QString project = path(QStringLiteral("lint.stcr"));
        return pm.saveProject(project) ? project : QString();
    }

    void lint_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("err");
        // The findings in the order they are printed: the direct stop, then the reverse branch.
        // The missing sound is an error and the empty branch a warning, hence the totals of 1 and
        // 1 in the rows.
        const QStringList faulty = { QStringLiteral("Faulty / direct / Stop: sound-missing: Звукового файла %1 нет.")
                                         .arg(path(QStringLiteral("gone.mp3"))),
            QStringLiteral(
                "Faulty / reverse: branch-empty: В обратной ветви двунаправленного маршрута нет остановок.") };
        QTest::newRow("all routes") << QStringList() << 1 << faulty << "ошибок: 1, предупреждений: 1";
        QTest::newRow("the faulty route by identifier")
            << QStringList { "--route", "{00000000-0000-4000-8000-0000000000fa}" } << 1 << faulty
            << "ошибок: 1, предупреждений: 1";
        QTest::newRow("the clean route") << QStringList { "--route", "Clean" } << 0 << QStringList() << "";
        QTest::newRow("unknown route") << QStringList { "--route", "Nowhere" } << 1 << QStringList()
                                       << "нет маршрута Nowhere";
    }

    void lint()
    {
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        QFETCH(QStringList, lines);
        QFETCH(QString, err);
        const QString project = lintProject();
        QVERIFY(!project.isEmpty());
        const cRun run = runCli(QStringList { QStringLiteral("lint"), project } + options);
        QCOMPARE(run.exitCode, exitCode);
        const QString out = testhelpers::consoleText(run.out);
        // Empty output splits into an empty list, which is what the rows for the clean and the
        // unknown route expect.
        QCOMPARE(out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), lines);
        QVERIFY2(run.err.contains(err), qPrintable(run.err));
    }

    // A name can hold a line break or a terminal's escape: each finding stays
    // one line, and no control character reaches the terminal, from lint
    // and from the checks before an export alike.
    void lintEscapesControlCharacters_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("lint") << "lint";
        QTest::newRow("export") << "export";
    }

    void lintEscapesControlCharacters()
    {
        QFETCH(QString, command);
        cProjectManager pm;
        // ESC, ]0; and BEL frame a terminal command that sets the window's title, so printed raw
        // the name would act on the terminal. The stop's name adds a line break, a tab and DEL.
        // The sound does not exist, which gives both commands an error that quotes these names.
        cRoute route = exportRoute(QStringLiteral("R\x1b]0;pwned\x07"), QStringLiteral("R"),
            path(QStringLiteral("gone.mp3")));
        route.direct.stops[0].name = QStringLiteral("Stop\nfake: line\ttab\x7f");
        pm.document()->records().routes << route;
        const QString project = path(QStringLiteral("control.stcr"));
        QVERIFY(pm.saveProject(project));
        QTemporaryDir out;
        const cRun run = runCli(command == QLatin1String("lint")
                ? QStringList { command, project }
                : QStringList { command, project, QStringLiteral("--output"), out.path() });
        QCOMPARE(run.exitCode, 1);
        // lint prints its findings to standard output, the checks before an export to standard
        // error.
        const QString text = command == QLatin1String("lint") ? testhelpers::consoleText(run.out) : run.err;
        // Each control character is spelled out: ESC as \x1b, BEL as \x07, the line break as \n,
        // the tab as \t, DEL as \x7f.
        const QString line = QStringLiteral("R\\x1b]0;pwned\\x07 / direct / Stop\\nfake: line\\ttab\\x7f: sound-missing: ");
        QVERIFY2(text.contains(line), qPrintable(text));
        // The line break is not in this list, because the output has its own at the end of a line.
        // That the name's break was escaped follows from the whole line found above.
        for (const char c : { '\x1b', '\x07', '\t', '\x7f' })
            QVERIFY2(!text.contains(QLatin1Char(c)), qPrintable(text));
    }

    void lintOfUnreadableProject()
    {
        const cRun run = runCli({ QStringLiteral("lint"), m_broken });
        QCOMPARE(run.exitCode, 1);
        // No findings can be given for a project that does not open, and the empty output keeps
        // that apart from a clean result, as does the exit code.
        QVERIFY(run.out.isEmpty());
    }

    void lintJsonHoldsEveryField()
    {
        const QString project = lintProject();
        QVERIFY(!project.isEmpty());
        const cRun run = runCli({ QStringLiteral("lint"), project, QStringLiteral("--json") });
        QCOMPARE(run.exitCode, 1);
        QJsonParseError error;
        const QJsonArray findings = QJsonDocument::fromJson(run.out, &error).array();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(findings.size(), 2);

        cProjectManager pm;
        QVERIFY(pm.openProject(project));
        const cStop &stop = pm.project().routes.at(1).direct.stops.at(0);
        const QJsonObject atStop = findings.at(0).toObject();
        // keysOf() returns the names sorted, so this list has to be in alphabetical order.
        QCOMPARE(keysOf(atStop),
            (QStringList { "branch", "code", "message", "route", "routeId", "routeIndex", "severity", "stop", "stopId",
                "stopIndex" }));
        QCOMPARE(atStop.value(QStringLiteral("severity")).toString(), QStringLiteral("error"));
        QCOMPARE(atStop.value(QStringLiteral("code")).toString(), QStringLiteral("sound-missing"));
        // toInt(-1) gives -1 for a field that is absent or no number. With the usual default of 0,
        // a missing stopIndex would pass for the first stop.
        QCOMPARE(atStop.value(QStringLiteral("routeIndex")).toInt(-1), 1);
        QCOMPARE(atStop.value(QStringLiteral("routeId")).toString(), pm.project().routes.at(1).id.toString());
        QCOMPARE(atStop.value(QStringLiteral("route")).toString(), QStringLiteral("Faulty"));
        QCOMPARE(atStop.value(QStringLiteral("branch")).toString(), QStringLiteral("direct"));
        QCOMPARE(atStop.value(QStringLiteral("stopIndex")).toInt(-1), 0);
        QCOMPARE(atStop.value(QStringLiteral("stopId")).toString(), stop.id.toString());
        QCOMPARE(atStop.value(QStringLiteral("stop")).toString(), stop.name);
        QVERIFY(atStop.value(QStringLiteral("message")).toString().contains(path(QStringLiteral("gone.mp3"))));

        // What a finding is not about is null.
        const QJsonObject atBranch = findings.at(1).toObject();
        QCOMPARE(atBranch.value(QStringLiteral("severity")).toString(), QStringLiteral("warning"));
        QCOMPARE(atBranch.value(QStringLiteral("branch")).toString(), QStringLiteral("reverse"));
        // isNull() is false for an absent key, which reads as undefined, so the three keys must be
        // there with the value null.
        for (const char *key : { "stop", "stopId", "stopIndex" })
            QVERIFY2(atBranch.value(QLatin1String(key)).isNull(), key);

        const cRun clean = runCli({ QStringLiteral("lint"), project, QStringLiteral("--json"),
            QStringLiteral("--route"), QStringLiteral("Clean") });
        QCOMPARE(clean.exitCode, 0);
        QCOMPARE(QJsonDocument::fromJson(clean.out).array(), QJsonArray());
    }

    void exportWritesWhatTheEditorWrites_data()
    {
        QTest::addColumn<QStringList>("routeOptions");
        QTest::addColumn<QStringList>("scripts");
        // A script is named for the route's short name, or for its name when that is empty.
        // "Second" has the short name R2 and gives R2.lua; "A/B" has none and gives A_B.lua, as a
        // slash cannot stand in a file name.
        QTest::newRow("all routes") << QStringList()
                                    << QStringList { QStringLiteral("A_B.lua"), QStringLiteral("R2.lua") };
        QTest::newRow("by name") << QStringList { QStringLiteral("--route"), QStringLiteral("Second") }
                                 << QStringList { QStringLiteral("R2.lua") };
        // --route can be given more than once, by name or by identifier, and both ways can be
        // mixed.
        QTest::newRow("by name and id") << QStringList { QStringLiteral("--route"), QStringLiteral("Second"),
            QStringLiteral("--route"), QStringLiteral("{00000000-0000-4000-8000-00000000000a}") }
                                        << QStringList { QStringLiteral("A_B.lua"), QStringLiteral("R2.lua") };
    }

    void exportWritesWhatTheEditorWrites()
    {
        QFETCH(QStringList, routeOptions);
        QFETCH(QStringList, scripts);
        QTemporaryDir out;
        // A real recording is needed, because this case lets the conversion to WAV run to its end.
        QVERIFY(testhelpers::makeTone(path(QStringLiteral("tone.mp3")), 0.2));
        cProjectManager pm;
        pm.document()->records().routes << exportRoute(QStringLiteral("A/B"), QString(), path(QStringLiteral("tone.mp3")))
                            << exportRoute(
                                   QStringLiteral("Second"), QStringLiteral("R2"), path(QStringLiteral("tone.mp3")));
        pm.document()->records().routes[0].id = QUuid(QStringLiteral("{00000000-0000-4000-8000-00000000000a}"));
        const QString project = path(QStringLiteral("export.stcr"));
        QVERIFY(pm.saveProject(project));

        const cRun run = runCli(
            QStringList { QStringLiteral("export"), project, QStringLiteral("--output"), out.path() } + routeOptions);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(testhelpers::filesIn(out.filePath(QStringLiteral("route"))), scripts);
        // Which scripts exist was settled by the comparison above, so skipping those of routes not
        // asked for cannot hide a missing one.
        for (const cRoute &route : pm.project().routes) {
            const QString script = out.filePath(QStringLiteral("route/")
                + exportplan::cleanBaseName(exportplan::baseName(route)) + QStringLiteral(".lua"));
            if (QFile::exists(script))
                QCOMPARE(readFile(script), testhelpers::platformLineEnds(exportplan::scriptText(route).toLocal8Bit()));
        }
        // Both routes use the same recording. It is converted once, so there is one file, and the
        // progress line reads 1 of 1 even when both routes are exported.
        QCOMPARE(
            testhelpers::filesIn(out.filePath(QStringLiteral("stopcast"))), QStringList { QStringLiteral("tone.wav") });
        QVERIFY(run.err.contains(QStringLiteral("сконвертирован 1 из 1: ") + path(QStringLiteral("tone.mp3"))));
        // Warnings do not stop an export: these routes have no reverse stops.
        QVERIFY2(run.err.contains(QStringLiteral(" / reverse: branch-empty: ")), qPrintable(run.err));
        // The converter's own log of every ffmpeg run stays off the terminal.
        QVERIFY(!run.err.contains(QStringLiteral("Running ffmpeg")));
    }

    void exportRefusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown route") << QStringList { QStringLiteral("--route"), QStringLiteral("Nowhere") } << 1
                                       << QStringLiteral("нет маршрута Nowhere");
        // Both routes have the short name 7, so the script of the second would replace that of the
        // first.
        QTest::newRow("one script file")
            << QStringList() << 1
            << QStringLiteral("Twin one: script-file-shared: Экспорт записал бы этот маршрут и Twin two в один файл");
        // An error of the checks can be overruled, but not one script
        // overwriting another.
        QTest::newRow("one script file, forced")
            << QStringList { QStringLiteral("--force") } << 1
            << QStringLiteral("маршруты Twin one, Twin two были бы записаны в один файл");
        // The option stands last and without its value. The case recognises this row and adds no
        // target, which would otherwise be taken for the value.
        QTest::newRow("no output") << QStringList { QStringLiteral("--output") } << 2 << QString();
    }

    void exportRefusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        cProjectManager pm;
        pm.document()->records().routes << exportRoute(QStringLiteral("Twin one"), QStringLiteral("7"), QString())
                            << exportRoute(QStringLiteral("Twin two"), QStringLiteral("7"), QString());
        const QString project = path(QStringLiteral("twins.stcr"));
        QVERIFY(pm.saveProject(project));
        QTemporaryDir out;
        const QString target = out.filePath(QStringLiteral("target"));
        if (arguments != QStringList { QStringLiteral("--output") })
            arguments << QStringLiteral("--output") << target;

        const cRun run = runCli(QStringList { QStringLiteral("export"), project } + arguments);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY(!QFile::exists(target));
    }

    // A project with three sounds, and the folder to export it to.
    QString threeSoundProject()
    {
        // Three routes with a sound each give three conversions, enough for two jobs to work while
        // one sound still waits. The recordings are made once and used again by later cases.
        for (const char *name : { "one.mp3", "two.mp3", "three.mp3" })
            if (!QFile::exists(path(QString::fromLatin1(name))))
                testhelpers::makeTone(path(QString::fromLatin1(name)), 0.2);
        cProjectManager pm;
        pm.document()->records().routes << exportRoute(QStringLiteral("One"), QString(), path(QStringLiteral("one.mp3")))
                            << exportRoute(QStringLiteral("Two"), QString(), path(QStringLiteral("two.mp3")))
                            << exportRoute(QStringLiteral("Three"), QString(), path(QStringLiteral("three.mp3")));
        const QString project = path(QStringLiteral("three.stcr"));
        return pm.saveProject(project) ? project : QString();
    }

    // The manual page's examples, run as they stand there (the memory card
    // a folder here): each ends well.
    void manualExamplesWork()
    {
        QFile manual(QStringLiteral(STCR_MANUAL));
        QVERIFY(manual.open(QIODevice::ReadOnly | QIODevice::Text));
        const QString page = QString::fromUtf8(manual.readAll());
        // Takes the text after the heading EXAMPLES up to the next heading, or to the end of the
        // page if there is none.
        const QString examples = page.section(QStringLiteral(".SH EXAMPLES"), 1).section(QStringLiteral(".SH "), 0, 0);
        QList<QStringList> commands;
        for (QString line : examples.split(QLatin1Char('\n'))) {
            // A manual page writes the dash of an option as a backslash and a dash; undone, the
            // line reads as it is typed.
            line.replace(QLatin1String("\\-"), QLatin1String("-"));
            // The words are split at spaces with no shell quoting, so the page's examples must do
            // without quoted arguments. mid(1) drops the program's name.
            if (line.startsWith(QLatin1String("stopcaster-cli ")))
                commands << line.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(1);
        }
        // A change in the page's layout could leave no example found, and the loop below would
        // then pass without running anything.
        QVERIFY(commands.size() >= 5);

        QTemporaryDir work;
        const QString sound = work.filePath(QStringLiteral("tone.mp3"));
        QVERIFY(testhelpers::makeTone(sound, 0.2));
        // The files made from here on bear the names that the commands on the page use. An example
        // with another input file needs that file made here too.
        cProjectManager city;
        city.document()->records().routes << cleanRoute(QStringLiteral("12"), sound) << cleanRoute(QStringLiteral("40"), sound);
        QVERIFY(city.saveProject(work.filePath(QStringLiteral("city.stcr"))));
        QVERIFY(writeFile(work.filePath(QStringLiteral("route7.evt")),
            "<eventlist>\n  <name>Route 7</name>\n  <event><name>Stop A</name>\n"
            "    <zone shape=circle><radius>30</radius><point lat=55.75 lon=37.61 /></zone>\n"
            "    <reaction logic=rise></reaction>\n  </event>\n</eventlist>\n"));
        // Route 12 of the feed by its short name.
        gtfstest::cFeedFiles feed = gtfstest::sampleFeed();
        feed[QStringLiteral("routes.txt")].replace(",3,R3,A1,15,", ",3,R3,A1,12,");
        QVERIFY(gtfstest::writeZip(work.filePath(QStringLiteral("feed.zip")), feed));
        const QString card = work.filePath(QStringLiteral("card"));
        QVERIFY(QDir().mkpath(card));

        // The commands run in the page's order in one folder, so a later one sees what an earlier
        // one has written.
        for (QStringList arguments : commands) {
            arguments.replaceInStrings(QStringLiteral("/media/card"), card);
            const cRun run = runCli(arguments, QString(), work.path());
            QVERIFY2(run.exitCode == 0, qPrintable(arguments.join(QLatin1Char(' ')) + QLatin1Char('\n') + run.err));
        }
        QVERIFY(QFile::exists(QDir(card).filePath(QStringLiteral("route/12.lua"))));
        QVERIFY(QFile::exists(QDir(card).filePath(QStringLiteral("route/40.lua"))));
        cProjectManager after;
        QVERIFY(after.openProject(work.filePath(QStringLiteral("city.stcr"))));
        // Routes 12 and 40 were there from the start; the third is the feed's route 12, added by
        // one of the commands.
        QCOMPARE(after.project().routes.size(), 3);
        QCOMPARE(after.project().routes.at(2).short_name, QStringLiteral("12"));
        QVERIFY(QFile::exists(work.filePath(QStringLiteral("route7.stcr"))));
    }

    void exportJobs_data()
    {
        QTest::addColumn<QString>("jobs");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("one") << "1" << 0;
        QTest::newRow("two") << "2" << 0;
        QTest::newRow("zero") << "0" << 2;
        QTest::newRow("negative") << "-3" << 2;
        QTest::newRow("not a number") << "many" << 2;
    }

    void exportJobs()
    {
        QFETCH(QString, jobs);
        QFETCH(int, exitCode);
        const QString project = threeSoundProject();
        QVERIFY(!project.isEmpty());
        QTemporaryDir out;
        const cRun run = runCli({ QStringLiteral("export"), project, QStringLiteral("--output"), out.path(),
            QStringLiteral("--jobs"), jobs });
        QCOMPARE(run.exitCode, exitCode);
        if (exitCode == 0) {
            // The files are listed by name, which puts three before two.
            QCOMPARE(testhelpers::filesIn(out.filePath(QStringLiteral("stopcast"))),
                (QStringList { QStringLiteral("one.wav"), QStringLiteral("three.wav"), QStringLiteral("two.wav") }));
            // With two jobs the sounds may finish in either order, so the case looks for each
            // count and not for the file named beside it.
            for (int n = 1; n <= 3; ++n)
                QVERIFY(run.err.contains(QStringLiteral("сконвертирован %1 из 3: ").arg(n)));
        } else {
            QVERIFY(run.err.contains(QStringLiteral("--jobs")));
            QVERIFY(!QFile::exists(out.filePath(QStringLiteral("route"))));
            // Found before any work: the project is not even read.
            const cRun unread = runCli({ QStringLiteral("export"), path(QStringLiteral("none.stcr")),
                QStringLiteral("--output"), out.path(), QStringLiteral("--jobs"), jobs });
            // Had the project been read first, its absence would have given 1 instead.
            QCOMPARE(unread.exitCode, 2);
            // The reason, then the command's usage line.
            QCOMPARE(unread.err,
                QStringLiteral("stopcaster-cli: --jobs требует целого числа не меньше 1, а не \"%1\"\n"
                               "Использование: stopcaster-cli export PROJECT.stcr --output DIR [--route ROUTE]... "
                               "[--jobs N] [--force] [--encoding Windows-1251|UTF-8]\n")
                    .arg(jobs));
        }
    }

    // Without ffmpeg the export says so once, with where it looked, instead
    // of a failure line for each of the three sounds, and writes no script.
    void exportWithoutFfmpegSaysSoOnce()
    {
        if (QFile::exists(QFileInfo(QStringLiteral(STCR_CLI)).absolutePath() + QStringLiteral("/ffmpeg.exe")))
            QSKIP("the Windows build's ffmpeg.exe lies beside the tool, where the tool looks first");
        const QString project = threeSoundProject();
        QVERIFY(!project.isEmpty());
        QTemporaryDir out, empty;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With one empty folder on PATH, the search covers the tool's own folder and that one, the
        // two that the message must list.
        environment.insert(QStringLiteral("PATH"), empty.path());
        const cRun run = runCli({ QStringLiteral("export"), project, QStringLiteral("--output"), out.path() },
            QString(), QString(), environment);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err.count(QStringLiteral("ffmpeg не найден")), 1);
        QVERIFY(run.err.contains(QStringLiteral("Он искался в папках:\n%1\n%2\n")
                                     .arg(QFileInfo(QStringLiteral(STCR_CLI)).absolutePath(), empty.path())));
        QVERIFY2(!run.err.contains(QStringLiteral("не удалось сконвертировать")), qPrintable(run.err));
        // No script names a sound that is not there.
        QVERIFY(run.err.contains(QStringLiteral("сценарии маршрутов не записаны")));
        QVERIFY(testhelpers::filesIn(out.filePath(QStringLiteral("route"))).isEmpty());
        QVERIFY(testhelpers::filesIn(out.filePath(QStringLiteral("stopcast"))).isEmpty());
    }

    void signalCancelsExport_data()
    {
        QTest::addColumn<int>("signal");
        // SIGINT is what Ctrl+C sends, SIGTERM the usual request to a program to end.
        QTest::newRow("interrupt") << int(SIGINT);
        QTest::newRow("terminate") << int(SIGTERM);
    }

    // A signal in the middle of a conversion stops every ffmpeg, leaves no
    // half-written file in the folder that goes onto the card, and ends the
    // program as the signal does.
    void signalCancelsExport()
    {
#ifdef Q_OS_WIN
        QSKIP("POSIX signals and a shell stand-in for ffmpeg");
#else
        QFETCH(int, signal);
        const QString project = threeSoundProject();
        QVERIFY(!project.isEmpty());
        // Takes ffmpeg's place for the child started below and hangs instead of converting, so the
        // export is certain to be under way when the signal arrives.
        testhelpers::FakeFfmpeg fake(testhelpers::FakeFfmpeg::hangingBody());
        QTemporaryDir out;
        QProcess cli;
        cli.start(QStringLiteral(STCR_CLI),
            { QStringLiteral("export"), project, QStringLiteral("--output"), out.path(), QStringLiteral("--jobs"),
                QStringLiteral("2") });
        // Two jobs start two converters. Waiting for both puts the signal in the middle of the
        // work, with the third sound still in the queue.
        QTRY_COMPARE_WITH_TIMEOUT(fake.pids().size(), 2, 30000);
        // Both unfinished files have to be there first; otherwise the empty folder checked at the
        // end would prove nothing.
        QVERIFY(testhelpers::filesIn(out.filePath(QStringLiteral("stopcast"))).size() == 2);
        QCOMPARE(::kill(pid_t(cli.processId()), signal), 0);
        const bool ended = cli.waitForFinished(30000);
        const QList<int> started = fake.pids();
        QList<int> living;
        for (int pid : started) {
            // Signal 0 sends nothing and only tells whether the process exists. Survivors are
            // noted and ended before any check, since a failed QVERIFY returns at once and would
            // leave them hanging.
            if (::kill(pid, 0) == 0) {
                living << pid;
                ::kill(pid, SIGKILL);
            }
        }
        QVERIFY(ended);
        QVERIFY(living.isEmpty());
        // QProcess reports a program ended by a signal as CrashExit. An exit code of the tool's
        // own, even one for failure, would be NormalExit.
        QCOMPARE(cli.exitStatus(), QProcess::CrashExit);
        QVERIFY(testhelpers::filesIn(out.filePath(QStringLiteral("stopcast"))).isEmpty());
        const QString err = testhelpers::consoleText(cli.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("отменено; не сконвертированы: ") + path(QStringLiteral("one.mp3"))),
            qPrintable(err));
#endif
    }

    // Every command ends at once on a signal, however long its work would
    // take (here reading a file that runs until its deadline), as the signal
    // ends a program, and leaves the output as it was.
    void signalEndsEveryCommandPromptly_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("command");
        QTest::newRow("check, interrupt") << int(SIGINT) << "check";
        QTest::newRow("save, terminate") << int(SIGTERM) << "save";
    }

    void signalEndsEveryCommandPromptly()
    {
#ifdef Q_OS_WIN
        QSKIP("POSIX signals; Ctrl+C reaches a Windows program only through a console it shares with the sender");
#else
        QFETCH(int, signal);
        QFETCH(QString, command);
        const QString slow = path(QStringLiteral("slow-%1.stcr").arg(command));
        // No project table follows, as the reader is still busy with this text when the signal
        // comes.
        QVERIFY(writeFile(slow, endlessStringComparison()));
        const QString output = path(QStringLiteral("kept-%1.stcr").arg(command));
        // save gets this file as its output. check takes none, so there the file only has to stay
        // as it is.
        QVERIFY(writeFile(output, "old"));
        QProcess cli;
        cli.start(QStringLiteral(STCR_CLI),
            command == QLatin1String("save") ? QStringList { command, slow, output } : QStringList { command, slow });
        // The wait that follows goes by processor time and not by the clock: on a busy machine 0.2
        // s could pass before the program has done anything.
        QVERIFY(cli.waitForStarted(30000));
        // The reading is under way once the process has run a while.
        QTRY_VERIFY_WITH_TIMEOUT(processTime(cli.processId()) > 0.2, 30000);
        QElapsedTimer sent;
        sent.start();
        QCOMPARE(::kill(pid_t(cli.processId()), signal), 0);
        QVERIFY(cli.waitForFinished(30000));
        // 5 s is less than the 10 s after which the reader gives up by itself, so an end within it
        // is due to the signal.
        QVERIFY2(sent.elapsed() < 5000, qPrintable(QString::number(sent.elapsed())));
        QCOMPARE(cli.exitStatus(), QProcess::CrashExit);
        QCOMPARE(readFile(output), QByteArray("old"));
        // A name with .part in it would be the temporary file of a write that was cut off.
        QVERIFY(testhelpers::filesIn(m_dir.path()).filter(QStringLiteral(".part")).isEmpty());
#endif
    }

    // An interrupt that comes while a write is under way: the destination
    // keeps its old file and the temporary one beside it goes.
    void signalDuringAWriteLeavesNoTemporary()
    {
#ifdef Q_OS_WIN
        QSKIP("POSIX signals; scripts/test-windows.sh sends Wine's Ctrl+C to the same probe");
#else
        QTemporaryDir dir;
        const QString output = dir.filePath(QStringLiteral("p.stcr"));
        QVERIFY(writeFile(output, "old"));
        QProcess probe;
        probe.start(QStringLiteral(STCR_INTERRUPT_PROBE), { output });
        // The probe says "writing" only once its output is open and partly written, and then waits
        // in its event loop, so the signal meets an unfinished write.
        QVERIFY(probe.waitForReadyRead(30000));
        QCOMPARE(probe.readLine().trimmed(), QByteArray("writing"));
        // The old file and the temporary one beside it. Without the second, its absence at the end
        // would mean nothing.
        QCOMPARE(testhelpers::filesIn(dir.path()).size(), 2);
        QCOMPARE(::kill(pid_t(probe.processId()), SIGINT), 0);
        QVERIFY(probe.waitForFinished(30000));
        QCOMPARE(probe.exitStatus(), QProcess::CrashExit);
        QCOMPARE(readFile(output), QByteArray("old"));
        QCOMPARE(testhelpers::filesIn(dir.path()), QStringList { QStringLiteral("p.stcr") });
#endif
    }

    void exportStopsOnErrorsUnlessForced()
    {
        const QString project = lintProject();
        QVERIFY(!project.isEmpty());
        QTemporaryDir out;
        const QString target = out.filePath(QStringLiteral("target"));
        const cRun refused = runCli({ QStringLiteral("export"), project, QStringLiteral("--output"), target });
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains(QStringLiteral("stopcaster-cli: Faulty / direct / Stop: sound-missing: ")),
            qPrintable(refused.err));
        QVERIFY(refused.err.contains(QStringLiteral("из-за ошибок ничего не записано")));
        QVERIFY(!QFile::exists(target));

        // The same target serves again. The refused run has not made it, so what is found there
        // now comes from the forced one.
        const cRun forced = runCli(
            { QStringLiteral("export"), project, QStringLiteral("--output"), target, QStringLiteral("--force") });
        QVERIFY2(
            forced.err.contains(QStringLiteral("Faulty / direct / Stop: sound-missing: ")), qPrintable(forced.err));
        QVERIFY(forced.err.contains(QStringLiteral("ошибок: 1, предупреждений: 1")));
        QVERIFY(!forced.err.contains(QStringLiteral("ничего не записано")));
        // Both scripts are written although one sound cannot be converted; a missing ffmpeg, by
        // contrast, holds the scripts back, as exportWithoutFfmpegSaysSoOnce() shows.
        QCOMPARE(testhelpers::filesIn(QDir(target).filePath(QStringLiteral("route"))),
            (QStringList { QStringLiteral("Clean.lua"), QStringLiteral("Faulty.lua") }));
        // The missing sound fails to convert, as the checks said it would.
        QCOMPARE(forced.exitCode, 1);
        QVERIFY(forced.err.contains(QStringLiteral("не удалось сконвертировать ") + path(QStringLiteral("gone.mp3"))));
    }

    // A project whose route has two stops without a sound (one name on both
    // branches) and one with a recording.
    QString speechProject(const QString &name, const QString &recording)
    {
        // The stops are copies of the first with identifiers of their own. Direct: "Вокзал"
        // without a sound, then "Рынок" with the recording. Reverse: "Вокзал" again, then a stop
        // without a name, which has nothing to say. An empty result means that the project could
        // not be saved.
        cProjectManager pm;
        cRoute route = exportRoute(QStringLiteral("Speech"), QString(), QString());
        route.direct.stops[0].name = QStringLiteral("Вокзал");
        cStop market = route.direct.stops.at(0);
        market.id = QUuid::createUuid();
        market.name = QStringLiteral("Рынок");
        market.sound = recording;
        cStop station = route.direct.stops.at(0);
        station.id = QUuid::createUuid();
        cStop unnamed = route.direct.stops.at(0);
        unnamed.id = QUuid::createUuid();
        unnamed.name.clear();
        route.direct.stops << market;
        route.reverse.stops << station << unnamed;
        pm.document()->records().routes << route;
        const QString project = path(name);
        return pm.saveProject(project) ? project : QString();
    }

    // Stops without a sound get spoken ones, named for the device, in the
    // folder "sounds" beside the saved project; a recording stays.
    void speakGivesStopsSounds()
    {
        QTemporaryDir out;
        const QString recording = out.filePath(QStringLiteral("market.wav"));
        // These few bytes are no playable sound. They need only be there and stay the same, since
        // speak has to leave a stop alone that already has its sound.
        QVERIFY(writeFile(recording, "RIFF recorded"));
        const QString project = speechProject(QStringLiteral("speech.stcr"), recording);
        QVERIFY(!project.isEmpty());
        const QString output = out.filePath(QStringLiteral("spoken.stcr"));
        const cRun run = runCli({ QStringLiteral("speak"), project, QStringLiteral("--output"), output });
        QCOMPARE(run.exitCode, 0);
        // The Cyrillic name "Вокзал" is written in Latin letters for the file name.
        const QString sound = out.filePath(QStringLiteral("sounds/Vokzal.wav"));
        QVERIFY2(
            run.err.contains(QStringLiteral("озвучено 1 из 1: ") + QDir::toNativeSeparators(sound)), qPrintable(run.err));
        // The editor's summary: two stops say "Вокзал" into one file, one has no name.
        QCOMPARE(testhelpers::consoleText(run.out), QStringLiteral("Озвучено остановок: 2\nПропущено, нет названия: 1\n"));
        QCOMPARE(
            testhelpers::filesIn(out.filePath(QStringLiteral("sounds"))), QStringList { QStringLiteral("Vokzal.wav") });
        // A WAV file opens with the letters RIFF. The rest is not compared, as the speech can
        // differ between versions of espeak-ng.
        QVERIFY(readFile(sound).startsWith("RIFF"));
        QCOMPARE(readFile(recording), QByteArray("RIFF recorded"));
        cProjectManager pm;
        QVERIFY(pm.openProject(output));
        const cRoute &route = pm.project().routes.at(0);
        // The saved project names the spoken file by its full path, and both stops called "Вокзал"
        // point to the same one.
        QCOMPARE(route.direct.stops.at(0).sound, sound);
        QCOMPARE(route.direct.stops.at(1).sound, recording);
        QCOMPARE(route.reverse.stops.at(0).sound, sound);
    }

    // A stop name of 1.3 MB is spoken as its first 500 characters, and says so.
    void speakCutsLongNames()
    {
        cProjectManager pm;
        cRoute route = exportRoute(QStringLiteral("Ring"), QStringLiteral("K"), QString());
        route.direct.stops[0].name = QString(1300000, QLatin1Char('a'));
        pm.document()->records().routes << route;
        QTemporaryDir out;
        const QString project = out.filePath(QStringLiteral("long.stcr"));
        QVERIFY(pm.saveProject(project));
        const QString output = out.filePath(QStringLiteral("spoken.stcr"));
        const cRun run = runCli({ QStringLiteral("speak"), project, QStringLiteral("--output"), output });
        QCOMPARE(run.exitCode, 0);
        const QStringList files = testhelpers::filesIn(out.filePath(QStringLiteral("sounds")));
        // The file's name is taken from the folder and not worked out here, as a stop name this
        // long has to be cut to what a file system accepts.
        QCOMPARE(files.size(), 1);
        const QString sound = out.filePath(QStringLiteral("sounds/") + files.first());
        QVERIFY2(run.err.contains(QDir::toNativeSeparators(sound) + QStringLiteral(": озвучены только первые 500 символов названия")),
            qPrintable(run.err));
        // 500 letters take well under a minute to say.
        QVERIFY(QFileInfo(sound).size() < 5 * 1024 * 1024);
    }

    void speakRefusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("dataPath");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown voice") << QStringList { QStringLiteral("--voice"), QStringLiteral("no-such-voice") }
                                       << QString() << QStringLiteral("в espeak-ng нет голоса \"no-such-voice\"");
        // "empty" is a folder that the case prepares: it has an espeak-ng-data folder in it, but
        // no data.
        QTest::newRow("espeak-ng without its data")
            << QStringList() << QStringLiteral("empty") << QStringLiteral("espeak-ng не запускается, нет его данных");
        // blocker is an ordinary file, so no folder can be made beneath it.
        QTest::newRow("folder that cannot be made")
            << QStringList { QStringLiteral("--sounds"), QStringLiteral("blocker/sounds") } << QString()
            << QStringLiteral("не удалось создать");
        // Found before anything is spoken; the last --output counts.
        QTest::newRow("output that cannot be written") << QStringList { QStringLiteral("--output"),
            QStringLiteral("blocker/out.stcr"), QStringLiteral("--sounds"),
            QStringLiteral("sounds") } << QString() << QStringLiteral("не удалось записать blocker/out.stcr: ");
    }

    // Nothing is written, and the reason is given.
    void speakRefusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, dataPath);
        QFETCH(QString, message);
        QTemporaryDir out;
        QVERIFY(writeFile(out.filePath(QStringLiteral("blocker")), "a file"));
        QVERIFY(QDir(out.path()).mkpath(QStringLiteral("empty/espeak-ng-data")));
        const QString project = speechProject(QStringLiteral("refused.stcr"), QString());
        QVERIFY(!project.isEmpty());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // espeak-ng looks in this variable's folder for its voices. The rows without a path leave
        // the environment as it is, so their refusals have another cause.
        if (!dataPath.isEmpty())
            environment.insert(QStringLiteral("ESPEAK_DATA_PATH"), out.filePath(dataPath));
        // The table's relative names become paths in this case's folder, while the options and the
        // voice's name pass unchanged. The expected message gets the same treatment below.
        for (QString &argument : arguments) {
            if (argument.startsWith(QLatin1String("blocker")) || argument == QLatin1String("sounds"))
                argument = out.filePath(argument);
        }
        message.replace(QLatin1String("blocker"), out.filePath(QStringLiteral("blocker")));
        const QString output = out.filePath(QStringLiteral("not-written.stcr"));
        // The row's arguments come last, so its own --output, if it has one, overrides the one
        // given here.
        const cRun run
            = runCli(QStringList { QStringLiteral("speak"), project, QStringLiteral("--output"), output } + arguments,
                QString(), QString(), environment);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // A progress line would mean that some stop had been spoken before the fault was found.
        QVERIFY2(!run.err.contains(QStringLiteral("озвучено")), qPrintable(run.err));
        QVERIFY(!QFile::exists(output));
        QVERIFY(!QFile::exists(out.filePath(QStringLiteral("sounds"))));
    }

    // A save that fails after all leaves none of the sounds it spoke.
    void speakRemovesItsSoundsWhenTheSaveFails()
    {
#ifdef Q_OS_UNIX
        QTemporaryDir out;
        const QString recording = out.filePath(QStringLiteral("market.wav"));
        QVERIFY(writeFile(recording, "RIFF recorded"));
        const QString project = speechProject(QStringLiteral("large-speech.stcr"), recording);
        QVERIFY(!project.isEmpty());
        // Stops that all have their sound make the project far larger than
        // the one file spoken, which a file size limit then lets through.
        cProjectManager pm;
        QVERIFY(pm.openProject(project));
        cRoute recorded = exportRoute(QStringLiteral("Recorded"), QString(), recording);
        for (int i = 0; i < 3000; ++i) {
            cStop stop = recorded.direct.stops.at(0);
            stop.id = QUuid::createUuid();
            recorded.direct.stops << stop;
        }
        pm.document()->records().routes << recorded;
        QVERIFY(pm.saveProject(project));
        // The project has to be well above the limit of 200000 bytes set below, or the save would
        // succeed and the case would test nothing.
        QVERIFY(QFileInfo(project).size() > 500000);
        const QString sounds = out.filePath(QStringLiteral("sounds"));
        QVERIFY(QDir().mkpath(sounds));
        const QString earlier = out.filePath(QStringLiteral("sounds/earlier.wav"));
        // A sound from before lies in the same folder. The cleaning up must take what this run
        // made and leave this one.
        QVERIFY(writeFile(earlier, "RIFF earlier"));

        const QString output = out.filePath(QStringLiteral("spoken.stcr"));
        cRun run;
        // The limit holds for each file by itself. The one spoken word stays below it and the
        // project does not, so speaking succeeds and the save after it fails.
        QVERIFY(testhelpers::withFileSizeLimit(200000, [&]() {
            run = runCli({ QStringLiteral("speak"), project, QStringLiteral("--output"), output });
        }));

        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("озвучено 1 из 1: ")), qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral("не удалось записать %1: ").arg(output)), qPrintable(run.err));
        QVERIFY(!QFile::exists(output));
        // The spoken file is gone again, although the progress line above shows that it had been
        // made.
        QCOMPARE(testhelpers::filesIn(sounds), QStringList { QStringLiteral("earlier.wav") });
        QCOMPARE(readFile(recording), QByteArray("RIFF recorded"));
#else
        QSKIP("needs POSIX resource limits");
#endif
    }

    void exportNamesFailedConversions()
    {
        QTemporaryDir out;
        cProjectManager pm;
        // No such file exists on this machine, so the conversion is certain to fail.
        pm.document()->records().routes << exportRoute(
            QStringLiteral("Imported"), QString(), QStringLiteral("/sdmmc/stopcast/a.wav"));
        const QString project = path(QStringLiteral("imported.stcr"));
        QVERIFY(pm.saveProject(project));
        // The checks know the file is missing; forced, the export tries anyway.
        const cRun run = runCli(
            { QStringLiteral("export"), project, QStringLiteral("--output"), out.path(), QStringLiteral("--force") });
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.err.contains(QStringLiteral("sound-missing")));
        QVERIFY(run.err.contains(QStringLiteral("не удалось сконвертировать /sdmmc/stopcast/a.wav")));
        // The script is written all the same; the failed sound shows in the exit code, in the
        // message and in the empty sound folder.
        QCOMPARE(testhelpers::filesIn(out.filePath(QStringLiteral("route"))),
            QStringList { QStringLiteral("Imported.lua") });
        QVERIFY(testhelpers::filesIn(out.filePath(QStringLiteral("stopcast"))).isEmpty());
    }

    void importGtfs_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("into");
        QTest::addColumn<QStringList>("shortNames");
        QTest::addColumn<bool>("shared"); // R3's short name is R1's, 7
        // The sample feed has four routes, of which R4 has no trips, so three are expected.
        QTest::newRow("every route with trips") << QStringList() << false << QStringList { "7", "К", "15" } << false;
        QTest::newRow("routes asked for, in that order")
            << QStringList { "--route", "R3", "--route=R1" } << false << QStringList { "15", "7" } << false;
        QTest::newRow("into a project") << QStringList { "--route", "R2" } << true << QStringList { "К" } << false;
        QTest::newRow("by short name") << QStringList { "--route", "15", "--route", "К" } << false
                                       << QStringList { "15", "К" } << false;
        // R1 and R3 are both called 7 here. The second is stored as 7-2, since two routes of one
        // short name would be exported to one file.
        QTest::newRow("a shared short name takes every route that has it")
            << QStringList { "--route", "7" } << false << QStringList { "7", "7-2" } << true;
        // R1 is asked for by its identifier and again by its short name, and still comes in once.
        QTest::newRow("each route once") << QStringList { "--route", "R1", "--route", "7" } << false
                                         << QStringList { "7", "7-2" } << true;
    }

    void importGtfs()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, into);
        QFETCH(QStringList, shortNames);
        QFETCH(bool, shared);
        const QString feed = path(QStringLiteral("feed.zip"));
        gtfstest::cFeedFiles files = gtfstest::sampleFeed();
        // The pattern takes in the neighbouring fields of R3's line, so that no other 15 in the
        // file is changed.
        if (shared)
            files[QStringLiteral("routes.txt")].replace(",3,R3,A1,15,", ",3,R3,A1,7,");
        QVERIFY(gtfstest::writeZip(feed, files));
        const QString output = path(QStringLiteral("gtfs.stcr"));
        // The rows share this name. Removing the file makes sure that what is read below was
        // written by this row.
        QFile::remove(output);
        QStringList arguments
            = QStringList { QStringLiteral("import-gtfs"), feed, QStringLiteral("--output"), output } + options;
        if (into)
            arguments << QStringLiteral("--into") << m_project;
        const cRun run = runCli(arguments);
        QCOMPARE(run.exitCode, 0);
        // The note is due when all routes are imported. Where routes are asked for by name, one
        // that was left out needs no message.
        QCOMPARE(run.err.contains(QStringLiteral("у маршрута R4 нет рейсов, он пропущен")), options.isEmpty());

        cProjectManager pm;
        QVERIFY(pm.openProject(output));
        // Imported routes go behind those of the project, so the checks begin at this index: the
        // number of saved routes with --into, otherwise 0.
        const int before = into ? m_saved.routes.size() : 0;
        if (into)
            QCOMPARE(pm.project().id, m_saved.id);
        QCOMPARE(pm.project().routes.size(), before + shortNames.size());
        QStringList names;
        for (int i = before; i < pm.project().routes.size(); ++i)
            names << pm.project().routes.at(i).short_name;
        QCOMPARE(names, shortNames);
        const cRoute &route = pm.project().routes.at(before);
        QVERIFY(!route.direct.stops.isEmpty());
        // The base texts the editor would store.
        QCOMPARE(route.base_text.current, QString::fromUtf8("Остановка: "));
    }

    // --join makes one route of two of one short name that run one
    // direction each; without it they stay two, whose scripts a short name
    // of their own keeps apart, which standard error notes.
    void importGtfsJoin_data()
    {
        QTest::addColumn<bool>("join");
        QTest::newRow("joined") << true;
        QTest::newRow("kept apart") << false;
    }

    void importGtfsJoin()
    {
        QFETCH(bool, join);
        const QString feed = path(QStringLiteral("pair.zip"));
        QVERIFY(gtfstest::writeZip(feed, gtfstest::joinableFeed()));
        const QString output = path(QStringLiteral("pair.stcr"));
        // Both rows write here, and the second must not be judged by the first one's file.
        QFile::remove(output);
        QStringList arguments { QStringLiteral("import-gtfs"), feed, QStringLiteral("--route"), QStringLiteral("15"),
            QStringLiteral("--output"), output };
        if (join)
            arguments << QStringLiteral("--join");
        const cRun run = runCli(arguments);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));

        cProjectManager pm;
        QVERIFY(pm.openProject(output));
        const QList<cRoute> &routes = pm.project().routes;
        if (join) {
            QCOMPARE(routes.size(), 1);
            QCOMPARE(routes.at(0).short_name, QStringLiteral("15"));
            QCOMPARE(routes.at(0).type, QStringLiteral("bidir"));
            QCOMPARE(routes.at(0).direct.stops.size(), 2);
            QCOMPARE(routes.at(0).reverse.stops.size(), 2);
            // The two directions run between the same ends, so the first stop of one branch is the
            // last of the other.
            QCOMPARE(routes.at(0).direct.stops.first().name, routes.at(0).reverse.stops.last().name);
            // After a join there is no second route, so a note about its short name would speak of
            // something that is not in the project.
            QVERIFY2(!run.err.contains(QStringLiteral("15-2")), qPrintable(run.err));
        } else {
            QCOMPARE(routes.size(), 2);
            QCOMPARE(routes.at(0).short_name, QStringLiteral("15"));
            QCOMPARE(routes.at(1).short_name, QStringLiteral("15-2"));
            // Left apart, the first route has its direct branch alone, which is what makes the
            // pair fit to be joined.
            QVERIFY(routes.at(0).reverse.stops.isEmpty());
            QVERIFY2(run.err.contains(QStringLiteral("15-2")), qPrintable(run.err));
        }
    }

    void importGtfsList()
    {
        const QString feed = path(QStringLiteral("list.zip"));
        QVERIFY(gtfstest::writeZip(feed, gtfstest::sampleFeed()));
        const cRun run = runCli({ QStringLiteral("import-gtfs"), feed, QStringLiteral("--list") });
        QCOMPARE(run.exitCode, 0);
        // The columns are separated by tabs and begin with the route's identifier, short name and
        // long name. R3 has no long name; its two tabs in a row keep the columns after it in
        // place.
        QCOMPARE(testhelpers::consoleText(run.out),
            testhelpers::shownByConsole(QString::fromUtf8("R1\t7\tВокзал — Конечная, через рынок\t3\t2\t0\n"
                                             "R2\tК\tКольцевой \"Малый\"\t0\t0\t6\n"
                                             "R3\t15\t\t1\t0\t0\n"
                                             "R4\t99\tБез рейсов\t0\t0\t0\n")));
        // The four short names 7, К, 15 and 99 all differ, so there is nothing to note.
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));

        // A short name that several routes share, which --route takes as all of them, is named.
        gtfstest::cFeedFiles files = gtfstest::sampleFeed();
        files[QStringLiteral("routes.txt")].replace(",3,R3,A1,15,", ",3,R3,A1,7,");
        QVERIFY(gtfstest::writeZip(feed, files));
        const cRun shared = runCli({ QStringLiteral("import-gtfs"), feed, QStringLiteral("--list") });
        QCOMPARE(shared.exitCode, 0);
        QVERIFY(shared.out.contains("R3\t7\t\t1\t0\t0\n"));
        // Compared whole, so this note is all that standard error holds. The list itself is still
        // printed and the exit code stays 0.
        QCOMPARE(shared.err,
            QString::fromUtf8("stopcaster-cli: короткое название 7 у маршрутов R1, R3: --route 7 импортирует их все\n"));
    }

    void importGtfsRefusals_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // One stop_id in stop_times.txt becomes Q, which no stop has. The message must name the
        // file, the line and the value.
        QTest::newRow("stop that stops.txt lacks")
            << QByteArray("2,B,T01") << QByteArray("2,Q,T01") << QStringList() << 1
            << QString::fromUtf8("stop_times.txt, строка 6: stop_id \"Q\" нет в stops.txt");
        // An empty `to` leaves the feed as it is.
        QTest::newRow("no such route") << QByteArray() << QByteArray("") << QStringList { "--route", "R9" } << 1
                                       << QString::fromUtf8("в наборе данных нет маршрута с route_id или коротким названием \"R9\"");
        QTest::newRow("route without trips") << QByteArray() << QByteArray("") << QStringList { "--route", "R4" } << 1
                                             << QString::fromUtf8("у маршрута \"R4\" нет рейсов в stop_times.txt");
        // The case adds --output to the arguments of each row, so --list alone is enough to make
        // the two meet.
        QTest::newRow("list with output") << QByteArray() << QByteArray("") << QStringList { "--list" } << 2
                                          << QString::fromUtf8("--list ничего не записывает");
        QTest::newRow("list with a value") << QByteArray() << QByteArray("") << QStringList { "--list=1" } << 2
                                           << QString::fromUtf8("параметр --list не принимает значения");
    }

    void importGtfsRefusals()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const QString feed = path(QStringLiteral("bad.zip"));
        QVERIFY(gtfstest::writeZip(
            feed, gtfstest::changed(gtfstest::sampleFeed(), QStringLiteral("stop_times.txt"), from, to)));
        const QString output = path(QStringLiteral("not-written.stcr"));
        const cRun run
            = runCli(QStringList { QStringLiteral("import-gtfs"), feed, QStringLiteral("--output"), output } + options);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // No row leaves an output, neither one refused for its arguments nor one that fails while
        // the feed is read.
        QVERIFY(!QFile::exists(output));
        QVERIFY(run.out.isEmpty());
    }

    void importGtfsNeedsOutput()
    {
        // Neither --output nor --list is given. With --list the command would be complete, as
        // importGtfsList() shows.
        const cRun run = runCli({ QStringLiteral("import-gtfs"), path(QStringLiteral("feed.zip")) });
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(QString::fromUtf8("параметр --output обязателен")), qPrintable(run.err));
    }
};

// Runs the cases under a QCoreApplication, without a GUI, so the test needs no display.
QTEST_GUILESS_MAIN(tst_cli)
#include "tst_cli.moc"
