#include "cfilesave.h"
#include "cluastate.h"
#include "cprojectmanager.h"
#include "projectfile.h"
#include "projecttesthelpers.h"
#include "routescript.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTranslator>
#include <QtTest>

#include <lua.hpp>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace projecttest;

namespace {

const char *const kFileId = "{12345678-9abc-def0-1234-56789abcdef0}";

// Signals of one manager, in the order they came.
class cSignalLog
{
public:
    explicit cSignalLog(cProjectManager &pm)
    {
        QObject::connect(&pm, &cProjectManager::projectCreated, [this]() { m_names << QStringLiteral("created"); });
        QObject::connect(&pm, &cProjectManager::projectOpened, [this]() { m_names << QStringLiteral("opened"); });
        QObject::connect(&pm, &cProjectManager::projectSaved, [this]() { m_names << QStringLiteral("saved"); });
        QObject::connect(&pm, &cProjectManager::routeImported,
            [this](const QUuid &id) { m_names << QStringLiteral("imported ") + id.toString(); });
    }
    QStringList names() const { return m_names; }

private:
    QStringList m_names;
};

// A project that a failed opening must leave as it is.
const cProject &previousProject()
{
    static const cProject project = []() {
        cProject p;
        p.version = 7;
        p.routes << sampleRoute();
        return p;
    }();
    return project;
}

// A manager holding previousProject(), with what it emits and logs from then on.
struct cAttempt
{
    cAttempt()
        : signalLog(pm)
    {
        pm.document()->records() = previousProject();
    }

    bool unchanged() const { return difference(previousProject(), pm.project()).isEmpty(); }

    // Whether a message starting with `prefix` was logged; an empty prefix is always there.
    bool logged(const QString &prefix) const
    {
        const QStringList messages = log.messages();
        return prefix.isEmpty()
            || std::any_of(messages.begin(), messages.end(), [&](const QString &m) { return m.startsWith(prefix); });
    }

    QByteArray messages() const { return log.messages().join(QLatin1Char('\n')).toUtf8(); }

    cProjectManager pm;
    cSignalLog signalLog;
    cLogCapture log;
};

QString routeText(const QString &id, const QString &stops = QString())
{
    return QStringLiteral("{ id = '%1', name = 'r', stops = { direct = { %2 } } }").arg(id, stops);
}

QByteArray projectText(const QString &body)
{
    return (QStringLiteral("project = { ") + body + QStringLiteral(" }")).toUtf8();
}

// Lua's own compiler output for `source`, as a precompiled file would hold it.
QByteArray precompiled(const QByteArray &source)
{
    lua_State *L = luaL_newstate();
    QByteArray chunk;
    if (luaL_loadbuffer(L, source.constData(), std::size_t(source.size()), "chunk") == 0) {
        lua_dump(
            L,
            [](lua_State *, const void *p, std::size_t size, void *ud) {
                static_cast<QByteArray *>(ud)->append(static_cast<const char *>(p), int(size));
                return 0;
            },
            &chunk);
    }
    lua_close(L);
    return chunk;
}

} // namespace

class tst_projectmanager : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void freshProjectSavesAsTemplate()
    {
        cProjectManager pm;
        pm.document()->records().id = QUuid(QStringLiteral("{99999999-8888-7777-6666-555555555555}"));
        QSignalSpy saved(&pm, &cProjectManager::projectSaved);
        QVERIFY(pm.saveProject(path(QStringLiteral("fresh.stcr"))));
        QCOMPARE(saved.count(), 1);
        QCOMPARE(readFile(path(QStringLiteral("fresh.stcr"))),
            testhelpers::platformLineEnds(fixture(QStringLiteral("project-empty.stcr"))));
    }

    void saveAndOpenKeepsEverything()
    {
        cProjectManager pm;
        pm.document()->records().version = 3;
        pm.document()->records().routes << sampleRoute() << hostileRoute() << cRoute();
        pm.document()->records().routes[2].id = pm.document()->records().routes[1].id; // shared identifiers stay as they are
        pm.document()->records().routes[0].direct.stops[0].lon = 37.619977;
        const cProject before = pm.project();
        QVERIFY(pm.saveProject(path(QStringLiteral("all.stcr"))));

        cProjectManager other;
        cSignalLog signalLog(other);
        QVERIFY(other.openProject(path(QStringLiteral("all.stcr"))));
        QCOMPARE(signalLog.names(), QStringList({ "created", "opened" }));
        QVERIFY2(difference(before, other.project()).isEmpty(), qPrintable(difference(before, other.project())));
    }

    void saveReplacesOldFile()
    {
        const QString file = path(QStringLiteral("replace.stcr"));
        QVERIFY(writeFile(file, QByteArray(100000, 'x')));
        cProjectManager pm;
        QVERIFY(pm.saveProject(file));
        QCOMPARE(readFile(file), testhelpers::platformLineEnds(projectToLua(pm.project()).toLocal8Bit()));
    }

    void failedOpening_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("leaves"); // "previous", or what the file holds: "id version routes"
        QTest::addColumn<QStringList>("signalNames");
        QTest::addColumn<QString>("logged");
        // The start of the reason said to the user, in the user's language.
        QTest::addColumn<QString>("reason");

        const QStringList opened { QStringLiteral("opened") };
        const QStringList createdOpened { QStringLiteral("created"), QStringLiteral("opened") };
        const QString id = QLatin1String(kFileId);
        const QString good = routeText(QUuid::createUuid().toString());

        QTest::newRow("does not load") << QByteArray("project = {") << "previous" << opened << "" << "Lua could not load it, line 1: ";
        QTest::newRow("fails to run") << QByteArray("project = {} x = nil + 1") << "previous" << opened << "" << "Lua could not load it, line 1: ";
        QTest::newRow("calls a library function")
            << QByteArray("print('hello') project = {}") << "previous" << opened << "" << "Lua could not load it, line 1: ";
        QTest::newRow("not Lua at all") << QByteArray("<?xml version='1.0'?><eventlist/>") << "previous" << opened
                                        << "" << "Lua could not load it, line 1: ";
        QTest::newRow("no project table")
            << QByteArray("project = 5") << "previous" << opened << "No project table in Lua-state... number" << "The file assigns no project table.";
        QTest::newRow("no project at all")
            << QByteArray("route = {}") << "previous" << opened << "No project table in Lua-state... nil" << "The file assigns no project table.";
        QTest::newRow("identifier missing")
            << projectText("version = 1, routes = {}") << "null 1 0" << createdOpened << "Project ID is NULL" << "The project has no valid identifier.";
        QTest::newRow("identifier unparsable") << projectText("id = 'nonsense', version = 1, routes = {}") << "null 1 0"
                                               << createdOpened << "Project ID is NULL" << "The project has no valid identifier.";
        QTest::newRow("version missing") << projectText(QStringLiteral("id = '%1', routes = { %2 }").arg(id, good))
                                         << "file -1 0" << createdOpened << "Invalid project version" << "The project has no valid version.";
        QTest::newRow("version not a number")
            << projectText(QStringLiteral("id = '%1', version = 'new', routes = {}").arg(id)) << "file -1 0"
            << createdOpened << "Invalid project version" << "The project has no valid version.";
        QTest::newRow("version negative") << projectText(QStringLiteral("id = '%1', version = -3, routes = {}").arg(id))
                                          << "file -3 0" << createdOpened << "Invalid project version" << "The project has no valid version.";
        QTest::newRow("no routes table") << projectText(QStringLiteral("id = '%1', version = 4").arg(id)) << "file 4 0"
                                         << createdOpened << "No routes table in project file" << "The project has no routes table.";
        QTest::newRow("a route fails") << projectText(
            QStringLiteral("id = '%1', version = 4, routes = { %2, { name = 'x' }, %2 }").arg(id, good))
                                       << "file 4 2" << createdOpened << "No ID for route" << "Route 2 has no valid identifier.";
        QTest::newRow("a stop fails") << projectText(
            QStringLiteral("id = '%1', version = 4, routes = { %2 }")
                .arg(id, routeText(QUuid::createUuid().toString(), QStringLiteral("{ name = 's' }"))))
                                      << "file 4 1" << createdOpened << "No id for stop" << "A stop of route \"r\" has no valid identifier.";
    }

    void failedOpening()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, leaves);
        QFETCH(QStringList, signalNames);
        QFETCH(QString, logged);
        QFETCH(QString, reason);

        const QString file = path(QStringLiteral("failing.stcr"));
        QVERIFY(writeFile(file, text));
        cAttempt attempt;
        QString said;
        QVERIFY(!attempt.pm.openProject(file, &said));
        QVERIFY2(said.startsWith(reason), qPrintable(said));
        QCOMPARE(attempt.signalLog.names(), signalNames);
        QVERIFY2(attempt.logged(logged), attempt.messages().constData());

        const cProject &project = attempt.pm.project();
        if (leaves == QLatin1String("previous")) {
            QVERIFY(attempt.unchanged());
            return;
        }
        const QStringList expected = leaves.split(QLatin1Char(' '));
        QCOMPARE(project.id, expected.at(0) == QLatin1String("null") ? QUuid() : QUuid(QLatin1String(kFileId)));
        QCOMPARE(project.version, expected.at(1).toInt());
        QCOMPARE(project.routes.size(), expected.at(2).toInt());
    }

    void missingFileChangesNothing()
    {
        cAttempt attempt;
        QVERIFY(!attempt.pm.openProject(path(QStringLiteral("none.stcr"))));
        QVERIFY(!attempt.pm.openProject(m_dir.path()));
        QVERIFY(attempt.signalLog.names().isEmpty());
        QVERIFY(attempt.unchanged());
    }

    void partlyReadRouteStaysAsFarAsRead()
    {
        const QString file = path(QStringLiteral("partial.stcr"));
        const QString stop = QStringLiteral("{ id = '%1', name = 'kept' }").arg(QUuid::createUuid().toString());
        QVERIFY(writeFile(file,
            projectText(QStringLiteral("id = '%1', version = 1, routes = { %2 }")
                            .arg(QLatin1String(kFileId),
                                routeText(QUuid::createUuid().toString(),
                                    stop + QStringLiteral(", { name = 'lost' }, ") + stop)))));
        cProjectManager pm;
        QVERIFY(!pm.openProject(file));
        QCOMPARE(pm.project().routes.size(), 1);
        const QList<cStop> &stops = pm.project().routes.at(0).direct.stops;
        QCOMPARE(stops.size(), 2);
        QCOMPARE(stops.at(0).name, QStringLiteral("kept"));
        QCOMPARE(stops.at(1).name, QString());
    }

    void versionIsTruncatedAndKept_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("expected");
        QTest::newRow("2.9") << "2.9" << 2;
        QTest::newRow("numeric string") << "'5'" << 5;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("beyond int") << "1e100" << std::numeric_limits<int>::max();
    }

    void versionIsTruncatedAndKept()
    {
        QFETCH(QString, version);
        QFETCH(int, expected);
        const QString file = path(QStringLiteral("version.stcr"));
        QVERIFY(writeFile(file,
            projectText(QStringLiteral("id = '%1', version = %2, routes = { 1, 'x', %3 }")
                            .arg(QLatin1String(kFileId), version, routeText(QUuid::createUuid().toString())))));
        cProjectManager pm;
        QVERIFY(pm.openProject(file));
        QCOMPARE(pm.project().version, expected);
        QCOMPARE(pm.project().routes.size(), 1);
        QVERIFY(pm.saveProject(file));
        QVERIFY(readFile(file).contains(
            testhelpers::platformLineEnds(QByteArray("  version = ") + QByteArray::number(expected) + ",\n")));
    }

    // Such a file is read without its routes and stays loaded for editing;
    // what is added to it must open again once saved.
    void headerTheReaderRefusesIsMendedOnSaving_data()
    {
        QTest::addColumn<QString>("header");
        const QString id = QLatin1String(kFileId);
        QTest::newRow("no identifier") << QStringLiteral("version = 3,");
        QTest::newRow("unparsable identifier") << QStringLiteral("id = 'nonsense', version = 3,");
        QTest::newRow("no version") << QStringLiteral("id = '%1',").arg(id);
        QTest::newRow("negative version") << QStringLiteral("id = '%1', version = -4,").arg(id);
    }

    void headerTheReaderRefusesIsMendedOnSaving()
    {
        QFETCH(QString, header);
        const QString file = path(QStringLiteral("header.stcr"));
        QVERIFY(writeFile(file, projectText(header + QStringLiteral(" routes = {}"))));
        cProjectManager pm;
        QVERIFY(!pm.openProject(file));
        pm.document()->records().routes << previousProject().routes.at(0);
        QVERIFY(pm.saveProject(file));

        cProjectManager reopened;
        QVERIFY(reopened.openProject(file));
        QCOMPARE(reopened.project().routes.size(), 1);
        QCOMPARE(reopened.project().id, pm.project().id);
        // Reading stops at a refused identifier before the version, and a
        // refused version is saved as a new project has it.
        QCOMPARE(reopened.project().version, 1);
        if (header.contains(QLatin1String(kFileId)))
            QCOMPARE(reopened.project().id.toString(), QLatin1String(kFileId));
    }

    // The interpreter is bounded in work, memory and time, refuses
    // precompiled chunks and reads the whole text; the reason names the
    // bound that was reached.
    // A hostile file is refused, within its deadline, and the project stays
    // as it was. Which bound stops a runaway text first depends on the
    // machine and its load (an endless recursion may reach the deadline
    // before the instruction limit on a busy machine), so those rows take any
    // of the bounds, each said to the user and logged alike; texts refused
    // before they run are refused for their own reason.
    void hostileFiles_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("logged"); // for a text refused before it runs
        QTest::addColumn<int>("deadlineMs"); // 0: the default
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("bounded"); // stopped by one of the bounds, whatever the reason above
        const QByteArray valid
            = projectText(QStringLiteral("id = '%1', version = 1, routes = {}").arg(QLatin1String(kFileId)));
        QTest::newRow("precompiled chunk") << precompiled(valid) << "Refusing a precompiled Lua chunk" << 0 << "" << false;
        QTest::newRow("escape byte alone") << QByteArray("\x1b") + valid << "Refusing a precompiled Lua chunk" << 0 << "" << false;
        QTest::newRow("endless loop") << QByteArray("while true do end ") + valid << "" << 0 << "" << true;
        QTest::newRow("endless recursion") << QByteArray("local function f() return f() end f() ") + valid << "" << 0
                                           << "" << true;
        QTest::newRow("huge allocation") << QByteArray("local s = 'x' while true do s = s .. s end ") + valid << "" << 0
                                         << "" << true;
        QTest::newRow("huge table") << QByteArray("local t = {} local i = 1 while true do t[i] = i i = i + 1 end ")
                + valid << "" << 0 << "" << true;
        QTest::newRow("NUL byte before garbage") << valid + QByteArray("\0 garbage", 9) << ""
                                                 << 0
                                                 // Text that Lua itself refuses: its line and message.
                                                 << "Lua could not load it, line 1: unexpected symbol" << false;
        QTest::newRow("slow instructions") << endlessStringComparison() + valid << "" << 0 << "" << true;
        QTest::newRow("quadratic calls") << growingArguments() + valid << "" << 2000 << "" << true;
        QTest::newRow("quadratic compiling") << longElseifChain() + valid << "" << 2000 << "" << true;
    }

    void hostileFiles()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, logged);
        QFETCH(int, deadlineMs);
        QFETCH(QString, reason);
        QFETCH(bool, bounded);
        QVERIFY(!text.isEmpty());
        const QString file = path(QStringLiteral("hostile.stcr"));
        QVERIFY(writeFile(file, text));
        const cLuaLimits limits([&](cLuaState::Limits &l) { l.deadlineMs = deadlineMs ? deadlineMs : l.deadlineMs; });
        const cLuaState::Limits bounds = cLuaState::limitsFor(text.size());
        cAttempt attempt;
        QString said;
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(!attempt.pm.openProject(file, &said));
        // The deadline holds whatever the machine: reading ends at it, and
        // what remains (closing the interpreter) is short.
        QVERIFY2(elapsed.elapsed() < bounds.deadlineMs + 3000, qPrintable(QString::number(elapsed.elapsed())));
        QCOMPARE(attempt.signalLog.names(), QStringList({ "opened" }));
        QVERIFY(attempt.unchanged());
        if (!bounded) {
            QVERIFY2(attempt.logged(logged), attempt.messages().constData());
            QCOMPARE(said, reason);
            return;
        }
        // Each bound as the user reads it and as the log words it.
        const QString seconds = QString::number(bounds.deadlineMs / 1000.0);
        const QList<QPair<QString, QString>> stops {
            { QStringLiteral("Running the file took more than %1 Lua instructions.").arg(bounds.instructions),
                QStringLiteral("Lua script stopped: more than %1 instructions").arg(bounds.instructions) },
            { QStringLiteral("Running the file took more than %1 MiB of memory.")
                    .arg(qulonglong(bounds.memory / (1024 * 1024))),
                QStringLiteral("Lua script stopped: more than %1 bytes of memory").arg(qulonglong(bounds.memory)) },
            { QStringLiteral("Reading the file took longer than %1 s.").arg(seconds),
                QStringLiteral("Lua script stopped: took longer than %1 s").arg(seconds) },
        };
        const auto stop = std::find_if(
            stops.begin(), stops.end(), [&](const QPair<QString, QString> &bound) { return bound.first == said; });
        QVERIFY2(stop != stops.end(), qPrintable(said));
        QVERIFY2(attempt.logged(stop->second), attempt.messages().constData());
    }

    // A few hundred bytes of Lua can name one long string from every stop,
    // or one stop millions of times: the records read from the table count
    // against the memory and the deadline of the run, with the same reasons,
    // and the project stays as it was, for an opening and an import alike.
    void sharedValuesCountAgainstTheBounds_data()
    {
        QTest::addColumn<QByteArray>("prelude");
        QTest::addColumn<bool>("import");
        QTest::addColumn<int>("memoryMiB"); // 0: the default
        QTest::addColumn<int>("deadlineMs"); // 0: the default
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("logged");
        const QByteArray stop = "{ id = '" + QUuid::createUuid().toByteArray() + "'";
        const QByteArray longString = "local s = 'x' for i = 1, 22 do s = s .. s end local t = {} "
                                      "for i = 1, 200 do t[i] = " + stop + ", name = s } end ";
        const QString memory = QStringLiteral("Running the file took more than 16 MiB of memory.");
        const QString logged = QStringLiteral("Reading the records stopped after");
        QTest::newRow("one long string in every stop") << longString << false << 16 << 0 << memory << logged;
        QTest::newRow("one long string in every stop, imported") << longString << true << 16 << 0 << memory << logged;
        QTest::newRow("one stop 300,000 times")
            << "local st = " + stop + " } local t = {} for i = 1, 300000 do t[i] = st end " << false << 16 << 0
            << memory << logged;
        // The run itself may reach the deadline on a busy machine, with the same reason.
        QTest::newRow("one stop three million times")
            << "local st = " + stop + " } local t = {} for i = 1, 3000000 do t[i] = st end " << false << 0 << 1500
            << QStringLiteral("Reading the file took longer than 1.5 s.") << QString();
    }

    void sharedValuesCountAgainstTheBounds()
    {
        QFETCH(QByteArray, prelude);
        QFETCH(bool, import);
        QFETCH(int, memoryMiB);
        QFETCH(int, deadlineMs);
        QFETCH(QString, reason);
        QFETCH(QString, logged);
        const QByteArray route = "{ id = '" + QUuid::createUuid().toByteArray() + "', name = 'r', stops = { direct = t } }";
        const QString file = path(import ? QStringLiteral("shared.lua") : QStringLiteral("shared.stcr"));
        QVERIFY(writeFile(file,
            prelude
                + (import ? "route = " + route
                          : "project = { id = '" + QByteArray(kFileId) + "', version = 1, routes = { " + route + " } }")));
        QVERIFY(QFileInfo(file).size() < 600);
        const cLuaLimits limits([&](cLuaState::Limits &l) {
            if (memoryMiB)
                l.memory = std::size_t(memoryMiB) * 1024 * 1024;
            if (deadlineMs)
                l.deadlineMs = deadlineMs;
        });
        cAttempt attempt;
        QString said;
        QVERIFY(!(import ? attempt.pm.importRouteLua(file, said) : attempt.pm.openProject(file, &said)));
        QCOMPARE(said, reason);
        // A failed opening announces the project as it was; a failed import nothing.
        QCOMPARE(attempt.signalLog.names(), import ? QStringList() : QStringList({ "opened" }));
        QVERIFY(attempt.unchanged());
        QVERIFY2(attempt.logged(logged), attempt.messages().constData());
    }

    // One instruction of the slow comparison takes long, so the count of
    // instructions reaches the hook that checks the deadline only now and
    // then; the watchdog forces the hook, and the reading ends soon after its
    // deadline. A bound with room for a loaded machine, still well below
    // what the instruction count alone would give.
    void watchdogEndsASlowInstruction()
    {
        const QString file = path(QStringLiteral("slow.stcr"));
        QVERIFY(writeFile(file,
            endlessStringComparison()
                + projectText(QStringLiteral("id = '%1', version = 1, routes = {}").arg(QLatin1String(kFileId)))));
        const cLuaLimits limits([](cLuaState::Limits &l) { l.deadlineMs = 1000; });
        cAttempt attempt;
        QString said;
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(!attempt.pm.openProject(file, &said));
        const qint64 took = elapsed.elapsed();
        QCOMPARE(said, QStringLiteral("Reading the file took longer than 1 s."));
        QVERIFY2(took < 1500, qPrintable(QString::number(took)));
        QVERIFY(attempt.unchanged());
    }

    // A chunk that builds more than the memory bound lets it hold is stopped
    // for its memory, well before any other bound: a million table entries
    // take some 16 MiB, the bound is 4 MiB.
    void memoryBoundStopsAChunk()
    {
        const QString file = path(QStringLiteral("memory.stcr"));
        QVERIFY(writeFile(file,
            "local t = {} for i = 1, 1000000 do t[i] = i end "
                + projectText(QStringLiteral("id = '%1', version = 1, routes = {}").arg(QLatin1String(kFileId)))));
        const cLuaLimits limits([](cLuaState::Limits &l) { l.memory = 4 * 1024 * 1024; });
        cAttempt attempt;
        QString said;
        QVERIFY(!attempt.pm.openProject(file, &said));
        QCOMPARE(said, QStringLiteral("Running the file took more than 4 MiB of memory."));
        QVERIFY2(attempt.logged(QStringLiteral("Lua script stopped: more than 4194304 bytes of memory")),
            attempt.messages().constData());
        QVERIFY(attempt.unchanged());
    }

    void fileLargerThanTheInterpreterMayHold()
    {
        const QString file = path(QStringLiteral("long.stcr"));
        QVERIFY(writeFile(file,
            QByteArray("-- ") + QByteArray(10000, 'x') + QByteArray("\n")
                + projectText(QStringLiteral("id = '%1', version = 1, routes = {}").arg(QLatin1String(kFileId)))));
        cAttempt attempt;
        QString reason;
        bool opened = false;
        {
            const cLuaLimits limits([](cLuaState::Limits &l) { l.textBytes = 4096; });
            opened = attempt.pm.openProject(file, &reason);
        }
        QVERIFY(!opened);
        QCOMPARE(reason, QStringLiteral("The file is larger than 0 MiB."));
        QCOMPARE(attempt.signalLog.names(), QStringList({ "opened" }));
        QVERIFY(attempt.unchanged());
        QVERIFY2(
            attempt.logged(QStringLiteral("File longer than 4096 bytes, not read:")), attempt.messages().constData());
        // Within the bound the same file opens.
        QVERIFY(attempt.pm.openProject(file));
    }

    void nulInsideStringIsKept()
    {
        // Not "nul.stcr": Windows keeps NUL, with any extension, for its null device.
        const QString file = path(QStringLiteral("zero-byte.stcr"));
        const QByteArray route
            = QByteArray("{ id = '") + QUuid::createUuid().toByteArray() + QByteArray("', name = 'a\0b' }", 17);
        QVERIFY(writeFile(
            file, QByteArray("project = { id = '") + kFileId + "', version = 1, routes = { " + route + " } }"));
        cProjectManager pm;
        QVERIFY(pm.openProject(file));
        QCOMPARE(pm.project().routes.value(0).name, QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")));
    }

    void largeProjectStaysWithinBounds()
    {
        // The size of the largest projects in use, with room to spare.
        cProjectManager pm;
        cRoute route = sampleRoute();
        route.direct.stops.clear();
        for (int i = 0; i < 50; ++i) {
            cStop stop = fullStop();
            stop.id = QUuid::createUuid();
            route.direct.stops << stop;
        }
        route.reverse.stops = route.direct.stops;
        for (int i = 0; i < 200; ++i) {
            route.id = QUuid::createUuid();
            pm.document()->records().routes << route;
        }
        const QString file = path(QStringLiteral("large.stcr"));
        QVERIFY(pm.saveProject(file));
        // Below the constants one function may hold, the file is the one text.
        QCOMPARE(readFile(file), testhelpers::platformLineEnds(projectToLua(pm.project()).toLocal8Bit()));
        cProjectManager other;
        cLogCapture log;
        QVERIFY(other.openProject(file));
        QCOMPARE(other.project().routes.size(), 200);
    }

    void cityPastTheConstantLimitOpensAgain()
    {
        // 55,000 stops, each with constants of its own: more than one Lua
        // function can hold, so each route is built by a function of its own.
        cProjectManager pm;
        int n = 0;
        for (int r = 0; r < 500; ++r) {
            cRoute route;
            route.id = QUuid::createUuid();
            route.name = QStringLiteral("Route %1").arg(r);
            for (cBranch *branch : { &route.direct, &route.reverse }) {
                for (int s = 0; s < 55; ++s, ++n) {
                    cStop stop;
                    stop.id = QUuid::createUuid();
                    stop.name = QStringLiteral("Stop %1").arg(n);
                    stop.sound = QStringLiteral("C:/sounds/%1.mp3").arg(n);
                    // As the file keeps them, to 8 digits.
                    stop.lon = QString::number(30 + n * 1e-5, 'g', 8).toDouble();
                    stop.lat = QString::number(50 + n * 1e-5, 'g', 8).toDouble();
                    branch->stops << stop;
                }
            }
            pm.document()->records().routes << route;
        }
        QVERIFY(!cLuaState().compiles(projectToLua(pm.project()).toLocal8Bit(), "project", nullptr));
        const QString file = path(QStringLiteral("city.stcr"));
        QString reason;
        QVERIFY2(pm.saveProject(file, &reason), qPrintable(reason));
        const QByteArray saved = readFile(file);
        QCOMPARE(saved, testhelpers::platformLineEnds(projectToLua(pm.project(), true).toLocal8Bit()));
        QVERIFY(saved.contains(testhelpers::platformLineEnds("  routes =\n  {\n\n(function() return {\n  version = 1,\n")));

        cProjectManager other;
        cLogCapture log;
        QVERIFY(other.openProject(file));
        QVERIFY2(
            difference(pm.project(), other.project()).isEmpty(), qPrintable(difference(pm.project(), other.project())));
        const QString again = path(QStringLiteral("city-again.stcr"));
        QVERIFY(other.saveProject(again));
        QCOMPARE(readFile(again), saved);
    }

    // The bounds are those set for texts up to 10 MiB and grow with longer
    // texts faster than a saved project needs: so that it opens again.
    void boundsGrowWithTheText()
    {
        const cLuaState::Limits set = cLuaState::limits();
        const qint64 mib = 1024 * 1024;
        for (const qint64 bytes : { qint64(0), 10 * mib }) {
            const cLuaState::Limits limits = cLuaState::limitsFor(bytes);
            QCOMPARE(limits.deadlineMs, qint64(10000));
            QCOMPARE(limits.memory, set.memory);
            QCOMPARE(limits.instructions, set.instructions);
        }
        const qint64 city = 74 * mib;
        const cLuaState::Limits limits = cLuaState::limitsFor(city);
        QCOMPARE(limits.deadlineMs, qint64(74000));
        // A saved project holds some 3.5 bytes and executes 0.07 instructions per byte of its text.
        QVERIFY(limits.memory >= set.memory + std::size_t(6 * (city - 10 * mib)));
        QVERIFY(limits.instructions >= set.instructions + static_cast<unsigned long long>(city));
        QCOMPARE(limits.textBytes, set.textBytes);
    }

    // The check that routes load again ends, failing, once its stop check
    // says so, also while their texts are being built.
    void routesLoadAgainStops_data()
    {
        QTest::addColumn<int>("stopAfter"); // asks answered "go on"; -1: never stop
        QTest::addColumn<bool>("loads");
        QTest::newRow("never stopped") << -1 << true;
        QTest::newRow("stopped at once") << 0 << false;
        QTest::newRow("stopped within the texts") << 100 << false;
    }

    void routesLoadAgainStops()
    {
        QFETCH(int, stopAfter);
        QFETCH(bool, loads);
        QList<cRoute> routes;
        for (int r = 0; r < 2; ++r) {
            cRoute route = sampleRoute();
            const cStop stop = route.direct.stops.first();
            for (int i = 0; i < 6000; ++i) {
                route.direct.stops << stop;
                route.direct.stops.last().id = QUuid::createUuid();
            }
            routes << route;
        }
        int asked = 0;
        const cStopCheck stop = [&asked, stopAfter]() { return stopAfter >= 0 && asked++ >= stopAfter; };
        QCOMPARE(routesLoadAgain(routes, nullptr, nullptr, stop), loads);
        // Ended soon after the stop, not at the end of the 12,000 stops.
        if (stopAfter > 0)
            QVERIFY2(asked < 2 * stopAfter, qPrintable(QString::number(asked)));
    }

    void projectTooLargeForLuaIsNotWritten()
    {
        // Each stop brings seven constants of its own; 45,000 of them in one
        // route are more than one Lua function can hold, even when the route
        // has a function of its own, so the file would never open.
        cProjectManager pm;
        cRoute route = sampleRoute();
        route.direct.stops.clear();
        route.reverse.stops.clear();
        for (int i = 0; i < 45000; ++i) {
            cStop stop;
            stop.id = QUuid::createUuid();
            stop.name = QStringLiteral("n%1").arg(i);
            stop.full_name = QStringLiteral("f%1").arg(i);
            stop.sound = QStringLiteral("s%1.wav").arg(i);
            stop.other_text = QStringLiteral("t%1").arg(i);
            stop.lon = 30 + i * 1e-5;
            stop.lat = 50 + i * 1e-5;
            route.direct.stops << stop;
        }
        pm.document()->records().routes << route;
        const QString file = path(QStringLiteral("huge.stcr"));
        QVERIFY(writeFile(file, "previous"));
        QSignalSpy saved(&pm, &cProjectManager::projectSaved);
        cLogCapture log;
        QString reason;
        QVERIFY(!pm.saveProject(file, &reason));
        QVERIFY2(reason.startsWith(QStringLiteral("Lua could not load the project again (")), qPrintable(reason));
        QCOMPARE(saved.count(), 0);
        QCOMPARE(readFile(file), QByteArray("previous"));
        // What was written while the text was read again went with it.
        QCOMPARE(QDir(m_dir.path()).entryList({ QStringLiteral(".stcr-*") }, QDir::Files | QDir::Hidden), QStringList());
        const QStringList said = log.messages().filter(QStringLiteral("Project would not open again, not saved:"));
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().contains(QStringLiteral("constant table overflow")), qPrintable(said.first()));
    }

    // The reason names the bound in the user's language; the log keeps the
    // bound's own words.
    void refusedSaveSaysWhyInTheUsersLanguage()
    {
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/tr/stcr.qm")));
        QCoreApplication::installTranslator(&translator);
        cProjectManager pm;
        pm.document()->records().routes << sampleRoute();
        const QString file = path(QStringLiteral("bounded.stcr"));
        cLogCapture log;
        QString reason;
        bool saved = true;
        {
            const cLuaLimits limits([](cLuaState::Limits &l) { l.textBytes = 1000; });
            saved = pm.saveProject(file, &reason);
        }
        QCoreApplication::removeTranslator(&translator);
        QVERIFY(!saved);
        QCOMPARE(reason, QStringLiteral("Lua не смог бы снова загрузить проект (больше 1000 байт текста)."));
        QVERIFY(
            log.contains(QStringLiteral("Project would not open again, not saved: \"more than 1000 bytes of text\"")));
        QVERIFY(!QFile::exists(file));
    }

    // A save runs on its own copy of the project; cancelled, from any
    // thread, it replaces nothing and announces nothing.
    void saveOnItsOwnCopy()
    {
        cProjectManager pm;
        pm.document()->records() = previousProject();
        const cProject begun = pm.project();
        const QString file = path(QStringLiteral("own copy.stcr"));
        QVERIFY(writeFile(file, "previous"));
        QSignalSpy saved(&pm, &cProjectManager::projectSaved);

        cFileSave cancelled(pm.project(), file);
        cancelled.cancel();
        cancelled.run();
        QCOMPARE(cancelled.outcome(), cFileSave::Outcome::Cancelled);
        QString reason = QStringLiteral("none yet");
        QVERIFY(!pm.finishSave(cancelled, &reason));
        QCOMPARE(reason, QString());
        QCOMPARE(saved.count(), 0);
        QCOMPARE(readFile(file), QByteArray("previous"));
        QCOMPARE(QDir(m_dir.path()).entryList({ QStringLiteral("own copy*") }, QDir::Files | QDir::Hidden),
            QStringList { QStringLiteral("own copy.stcr") });

        // Cancelled while the file is being written, the save leaves the old
        // file and nothing beside it.
        cProject large = previousProject();
        for (int i = 0; i < 20000; ++i)
            large.routes[0].direct.stops << fullStop();
        cFileSave writing(large, file);
        QList<qint64> pieces;
        writing.setProgress([&](qint64 written, qint64 total) {
            pieces << written;
            if (written < total)
                writing.cancel();
        });
        writing.run();
        QCOMPARE(pieces.size(), 1);
        QCOMPARE(writing.outcome(), cFileSave::Outcome::Cancelled);
        QVERIFY(!pm.finishSave(writing, &reason));
        QCOMPARE(saved.count(), 0);
        QCOMPARE(readFile(file), QByteArray("previous"));
        QCOMPARE(QDir(m_dir.path()).entryList({ QStringLiteral("own copy*") }, QDir::Files | QDir::Hidden),
            QStringList { QStringLiteral("own copy.stcr") });

        // What changes after the save began does not reach the file.
        cFileSave save(pm.project(), file);
        pm.document()->records().routes.clear();
        save.run();
        QVERIFY(pm.finishSave(save, &reason));
        QCOMPARE(saved.count(), 1);
        cProjectManager check;
        QVERIFY(check.openProject(file));
        QCOMPARE(check.project().routes.size(), begun.routes.size());
        QCOMPARE(check.project().routes.first().id, begun.routes.first().id);
    }

    void saveIntoReadOnlyFolderFails()
    {
#ifdef Q_OS_UNIX
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("p.stcr"));
        QVERIFY(writeFile(file, "old"));
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        // The superuser ignores permissions; an immutable folder stops it too.
        const bool root = geteuid() == 0;
        if (root && QProcess::execute(QStringLiteral("chattr"), { QStringLiteral("+i"), dir.path() }) != 0)
            QSKIP("cannot make a folder read-only for the superuser");
        cProjectManager pm;
        QSignalSpy saved(&pm, &cProjectManager::projectSaved);
        const bool result = pm.saveProject(file);
        const bool fresh = pm.saveProject(dir.filePath(QStringLiteral("new.stcr")));
        if (root)
            QProcess::execute(QStringLiteral("chattr"), { QStringLiteral("-i"), dir.path() });
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!result);
        QVERIFY(!fresh);
        QCOMPARE(saved.count(), 0);
        QCOMPARE(readFile(file), QByteArray("old"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({ "p.stcr" }));
#else
        QSKIP("needs POSIX permissions");
#endif
    }

    void saveOntoFullDiskKeepsOldFile_data()
    {
        QTest::addColumn<int>("routes");
        // Qt's write buffer holds 16 KiB: the smaller project reaches the
        // disk only when the file is flushed.
        QTest::newRow("smaller than a write buffer") << 1;
        QTest::newRow("larger than a write buffer") << 50;
    }

    void saveOntoFullDiskKeepsOldFile()
    {
#ifdef Q_OS_UNIX
        QFETCH(int, routes);
        testhelpers::FullDisk disk;
        const QString file = disk.filePath(QStringLiteral("p.stcr"));
        const QByteArray old(1000, 'o');
        QVERIFY(writeFile(file, old));
        cProjectManager pm;
        for (int i = 0; i < routes; ++i)
            pm.document()->records().routes << sampleRoute();
        QCOMPARE(projectToLua(pm.project()).size() > 16384, routes > 1);
        QSignalSpy saved(&pm, &cProjectManager::projectSaved);

        bool result = true;
        QString reason;
        QVERIFY(disk.run([&]() { result = pm.saveProject(file, &reason); }));

        QVERIFY(!result);
        QCOMPARE(reason, disk.reason());
        QCOMPARE(saved.count(), 0);
        QCOMPARE(readFile(file), old);
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList({ "p.stcr" }));
#else
        QSKIP("needs POSIX resource limits");
#endif
    }

    void importLuaRoute()
    {
        cProjectManager pm;
        pm.document()->records() = previousProject();
        const cRoute exported = pm.project().routes.at(0);
        const QString file = path(QStringLiteral("route.lua"));
        QVERIFY(writeFile(file, (QStringLiteral("route =\n") + routeToLua(exported, true)).toLocal8Bit()));

        cSignalLog signalLog(pm);
        QString error;
        QVERIFY(pm.importRouteLua(file, error));
        QVERIFY(pm.importRouteLua(file, error));
        QVERIFY(error.isEmpty());
        QCOMPARE(signalLog.names(), QStringList({ "opened", "opened" }));
        QCOMPARE(pm.project().routes.size(), 3);
        // The identifier is kept, even though the route is still in the project.
        const cRoute &imported = pm.project().routes.at(1);
        QCOMPARE(imported.id, exported.id);
        QCOMPARE(pm.project().routes.at(2).id, exported.id);
        QCOMPARE(imported.name, exported.name);
        const cStop &stop = imported.direct.stops.at(0);
        QVERIFY(stop.id != exported.direct.stops.at(0).id);
        QCOMPARE(QString::number(stop.lon, 'g', 8), QString::number(exported.direct.stops.at(0).lon, 'g', 8));
        QCOMPARE(QString::number(stop.lat, 'g', 8), QString::number(exported.direct.stops.at(0).lat, 'g', 8));
        QCOMPARE(stop.sound, QStringLiteral("/sdmmc/stopcast/Stop 1.wav"));
    }

    void failedLuaImport_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<int>("deadlineMs"); // 0: the default
        QTest::newRow("slow instructions") << endlessStringComparison() + "route = {}"
                                           << "Reading the file took longer than 1 s."
                                           << "Lua script stopped: took longer than 1 s" << 1000;
        QTest::newRow("does not load") << QByteArray("route = {") << "Failed to run route script"
                                       << "" << 0;
        QTest::newRow("precompiled") << precompiled("route = {}") << "Failed to run route script"
                                     << "Refusing a precompiled Lua chunk" << 0;
        QTest::newRow("endless loop") << QByteArray("while true do end")
                                      << "Running the file took more than 200000000 Lua instructions."
                                      << "Lua script stopped: more than 200000000 instructions" << 0;
        QTest::newRow("route is a number") << QByteArray("route = 5") << "Route script holds no valid route"
                                           << "No route table in Lua-state... number" << 0;
        QTest::newRow("no route") << QByteArray("project = {}") << "Route script holds no valid route"
                                  << "No route table in Lua-state... nil" << 0;
        // Three constants of its own for each stop load as a script, four
        // (with the identifier the project form adds) are more than one Lua
        // function can hold.
        cRoute large;
        large.id = QUuid::createUuid();
        for (int i = 0; i < 70000; ++i) {
            cStop stop;
            stop.name = QStringLiteral("S%1").arg(i);
            stop.lon = 30 + i * 1e-5;
            stop.lat = 50 + i * 1e-5;
            large.direct.stops << stop;
        }
        QTest::newRow("route that no project file could hold")
            << (QStringLiteral("route =\n") + routeToLua(large, true)).toLocal8Bit()
            << "The route is too large for a project file: Lua could not load it again (constant table overflow)."
            << "" << 0;
    }

    void failedLuaImport()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        QFETCH(QString, logged);
        QFETCH(int, deadlineMs);
        const QString file = path(QStringLiteral("bad.lua"));
        QVERIFY(writeFile(file, text));
        const cLuaLimits limits([&](cLuaState::Limits &l) { l.deadlineMs = deadlineMs ? deadlineMs : l.deadlineMs; });
        cAttempt attempt;
        QString message;
        QVERIFY(!attempt.pm.importRouteLua(file, message));
        QCOMPARE(message, error);
        QVERIFY(attempt.signalLog.names().isEmpty());
        QVERIFY(attempt.unchanged());
        QVERIFY2(attempt.logged(logged), attempt.messages().constData());
    }

    // Files in Windows-1251 and in UTF-8, made here from known Cyrillic text,
    // are read to the right names in either local encoding (UTF-8 on Linux,
    // Windows-1251 on a Russian Windows): a file not valid in the local one
    // with a warning naming the file, UTF-8 also after the byte-order mark
    // that Windows editors put before it. A project file is saved again in
    // the encoding it was read in, without a byte-order mark; an imported
    // route joins a new project, which is saved in the local encoding.
    void filesFromWindows_data()
    {
        QTest::addColumn<int>("kind"); // 0: project file, 1: route script, 2: event list
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<bool>("byteOrderMark");
        for (const char *encoding : { "Windows-1251", "UTF-8" }) {
            QTest::addRow("project file, %s", encoding) << 0 << QByteArray(encoding) << false;
            QTest::addRow("route script, %s", encoding) << 1 << QByteArray(encoding) << false;
            QTest::addRow("event list, %s", encoding) << 2 << QByteArray(encoding) << false;
        }
        QTest::addRow("project file, UTF-8 with byte-order mark") << 0 << QByteArray("UTF-8") << true;
        QTest::addRow("route script, UTF-8 with byte-order mark") << 1 << QByteArray("UTF-8") << true;
        QTest::addRow("event list, UTF-8 with byte-order mark") << 2 << QByteArray("UTF-8") << true;
    }

    void filesFromWindows()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, encoding);
        QFETCH(bool, byteOrderMark);
        const QString routeName = QString::fromUtf8("Маршрут №7 «Кольцо»");
        const QString stopName = QString::fromUtf8("Остановка Ёлки-Палки");
        cRoute route = sampleRoute();
        route.name = routeName;
        route.direct.stops[0].name = stopName;
        QString text;
        if (kind == 0) {
            cProject project;
            project.routes << route;
            text = projectToLua(project);
        } else if (kind == 1) {
            text = QStringLiteral("route =\n") + routeToLua(route, true);
        } else {
            text = QStringLiteral("<eventlist><name>%1</name><event><name>%2</name><zone shape=circle>"
                                  "<radius>5</radius><point lat=1 lon=2></point></zone><reaction logic=rise>"
                                  "</reaction></event></eventlist>")
                       .arg(routeName, stopName);
        }
        const QByteArray mark("\xEF\xBB\xBF");
        QTextCodec *const codec = QTextCodec::codecForName(encoding);
        const QString file = path(QStringLiteral("windows.file"));
        QVERIFY(writeFile(file, (byteOrderMark ? mark : QByteArray()) + codec->fromUnicode(text)));

        cProjectManager pm;
        cLogCapture log;
        QString error;
        const bool read = kind == 0 ? pm.openProject(file)
                                    : (kind == 1 ? pm.importRouteLua(file, error) : pm.importRouteEvt(file, error));
        QVERIFY2(read, qPrintable(error));
        QCOMPARE(pm.project().routes.last().name, routeName);
        QCOMPARE(pm.project().routes.last().direct.stops.at(0).name, stopName);
        const QString local = textencoding::name(textencoding::FileEncoding());
        const QString warning = QStringLiteral("Not valid %1 text, read as Windows-1251: ").arg(local) + file;
        QCOMPARE(log.messages().contains(warning), encoding == "Windows-1251" && local != QLatin1String(encoding));

        const QString kept = kind == 0 ? QString::fromLatin1(encoding) : local;
        QCOMPARE(textencoding::name(pm.fileEncoding()), kept);
        if (kind == 0) {
            QVERIFY(log.contains(QStringLiteral("Project read in %1: %2").arg(QString::fromLatin1(encoding), file)));
            // The mark is no reason to leave the program's own form to the interpreter.
            QVERIFY2(log.contains(QStringLiteral("Read in the program's own form: ") + file),
                qPrintable(log.messages().join(QLatin1Char('\n'))));
        }
        QVERIFY(pm.saveProject(file));
        const QByteArray saved = readFile(file);
        QVERIFY(saved.contains(QTextCodec::codecForName(kept.toLatin1())->fromUnicode(routeName)));
        QVERIFY(!saved.startsWith(mark));
        QVERIFY(!saved.contains(mark));
        QCOMPARE(textencoding::isValidUtf8(saved), kept == QLatin1String("UTF-8"));
        // And it opens again to the same names.
        cProjectManager again;
        QVERIFY(again.openProject(file));
        QCOMPARE(again.project().routes.last().direct.stops.at(0).name, stopName);
    }

    // The save names a text that its file's encoding lacks as the pages show
    // it: the route, the branch, the stop by its number and name, the field
    // by its label, a further sound by its slot on the page.
    void unencodableTextNamedAsShown_data()
    {
        QTest::addColumn<int>("place");
        QTest::addColumn<QString>("problem");
        const QString tail = QStringLiteral(" holds \"✓\", which Windows-1251 cannot encode.");
        QTest::newRow("route's name") << 0 << QStringLiteral("Route \"7 ✓\": the field \"Name\"") + tail;
        QTest::newRow("base text") << 1 << QStringLiteral("Route \"7\": the field \"Base text (Next)\"") + tail;
        QTest::newRow("stop's name")
            << 2 << QStringLiteral("Route \"7\", direct branch, stop 1 \"Центр ✓\": the field \"Name\"") + tail;
        QTest::newRow("alternate last name")
            << 3 << QStringLiteral("Route \"7\", reverse branch: the field \"Alternate last stop name\"") + tail;
        QTest::newRow("a further sound after empty slots")
            << 4 << QStringLiteral("Route \"7\", reverse branch, stop 1 \"Depot\": the field \"Other sound 4\"") + tail;
    }

    void unencodableTextNamedAsShown()
    {
        QFETCH(int, place);
        QFETCH(QString, problem);
        cProject project;
        project.routes << sampleRoute();
        cRoute &route = project.routes[0];
        const QString check = QStringLiteral("✓");
        route.direct.stops[0].name = QStringLiteral("Центр");
        switch (place) {
        case 0:
            route.name += QLatin1Char(' ') + check;
            break;
        case 1:
            route.base_text.next += check;
            break;
        case 2:
            route.direct.stops[0].name += QLatin1Char(' ') + check;
            break;
        case 3:
            route.reverse.last += check;
            break;
        default:
            route.reverse.stops[0].other_sounds[3] = QStringLiteral("/s/") + check + QStringLiteral(".wav");
        }
        QString reason;
        QVERIFY(!projectEncodable(project, textencoding::FileEncoding(textencoding::Encoding::Windows1251), reason));
        QCOMPARE(reason, problem);
    }

    // A character that Windows-1251 lacks cannot go into a file read in it:
    // the save names where it is and leaves the file, until the project is
    // given UTF-8.
    void characterTheFilesEncodingLacks()
    {
        cProject project;
        project.routes << sampleRoute();
        project.routes[0].name = QString::fromUtf8("Маршрут 5");
        project.routes[0].direct.stops[0].name = QString::fromUtf8("Остановка");
        const QString file = path(QStringLiteral("cp1251.stcr"));
        const QByteArray original = QTextCodec::codecForName("Windows-1251")->fromUnicode(projectToLua(project));
        QVERIFY(writeFile(file, original));
        cProjectManager pm;
        {
            cLogCapture log;
            QVERIFY(pm.openProject(file));
        }
        // Where Windows-1251 is the local encoding, the file is in that one.
        QCOMPARE(textencoding::name(pm.fileEncoding()), QStringLiteral("Windows-1251"));
        pm.document()->records().routes[0].direct.stops[0].other_text = QString::fromUtf8("Готово ✓");

        QSignalSpy saved(&pm, &cProjectManager::projectSaved);
        QString reason;
        QVERIFY(!pm.saveProject(file, &reason));
        QCOMPARE(reason,
            QString::fromUtf8("Route \"Маршрут 5\", direct branch, stop 1 \"Остановка\": the field \"Additional "
                              "text\" holds \"✓\", which Windows-1251 cannot encode."));
        QCOMPARE(saved.count(), 0);
        QCOMPARE(readFile(file), original);

        pm.setFileEncoding(textencoding::Encoding::Utf8);
        QVERIFY(pm.saveProject(file, &reason));
        QVERIFY(readFile(file).contains(QString::fromUtf8("Готово ✓").toUtf8()));
        QCOMPARE(textencoding::name(pm.fileEncoding()), QStringLiteral("UTF-8"));
    }

    void luaImportOfMissingFile()
    {
        cProjectManager pm;
        cSignalLog signalLog(pm);
        QString error;
        QVERIFY(!pm.importRouteLua(path(QStringLiteral("none.lua")), error));
        QCOMPARE(error, QStringLiteral("Failed to open file"));
        QVERIFY(signalLog.names().isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_projectmanager)
#include "tst_projectmanager.moc"
