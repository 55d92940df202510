/*
 * Runs the program's drive command as a child process and compares its exit code, standard output
 * and error text with expected ones. initTestCase() saves one project with two routes, and the
 * tests put that file's path before their own arguments, so the file is all they share with the
 * program. The expected seconds and fix counts follow from the stops' spacing, radius and course
 * and from the speed of the drive; a change to streetStop() or to the routes shifts them
 * throughout.
 */
#include "cprojectmanager.h"
#include "projecttesthelpers.h"
#include "testhelpers.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtMath>
#include <QtTest>

namespace {

struct Run
{
    // Stays -1 when the program does not start, crashes or runs past the time limit, so it matches
    // none of the expected codes 0, 1 and 2 and the test's exit code check fails.
    int exitCode = -1;
    QByteArray out; // JSON in UTF-8, or text for people
    QString err;
};

Run drive(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(STCR_CLI), QStringList { QStringLiteral("drive") } + arguments);
    Run run;
    // A finish within 60 s is not enough: a crash also ends the wait, and the exit code means
    // nothing then. If the limit passes, the QProcess destructor kills the child on return.
    if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit) {
        run.exitCode = process.exitCode();
        run.out = process.readAllStandardOutput();
        run.err = testhelpers::consoleText(process.readAllStandardError());
    }
    return run;
}

QString fixture(const QString &name)
{
    return QStringLiteral(STCR_FIXTURES "/drive/") + name;
}

// A stop on the street of the drive fixtures, `north` metres along it.
cStop streetStop(const QString &name, double north, int course)
{
    cStop stop;
    stop.id = QUuid::createUuid();
    stop.name = name;
    stop.lon = 37.62;
    // Metres along a meridian become degrees through the sphere's radius: 100 m is 100 / 6371008.8
    // rad, about 0.0009°. The longitude stays fixed, so the street runs due north.
    stop.lat = 55.75 + qRadiansToDegrees(north / 6371008.8);
    stop.radius = 25;
    stop.has_course = true;
    stop.course_value = course;
    // The full width of the accepted sector: 60 allows 30° to either side, which the expected
    // texts print as 180° ± 30°.
    stop.course_diff = 60;
    return stop;
}

} // namespace

class tst_clidrive : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_project;

private slots:
    void initTestCase()
    {
        // "Line 5" runs north along the street and back; "Shuffled" has the
        // same stops out of order.
        cProjectManager manager;
        cRoute line;
        line.id = QUuid::createUuid();
        line.name = QStringLiteral("Line 5");
        line.direct.stops << streetStop("Depot", 0, 0) << streetStop("Market", 100, 0) << streetStop("School", 200, 0);
        line.reverse.stops << streetStop("School", 200, 180) << streetStop("Market", 100, 180)
                           << streetStop("Depot", 0, 180);
        cRoute shuffled = line;
        shuffled.id = QUuid::createUuid();
        shuffled.name = QStringLiteral("Shuffled");
        shuffled.direct.stops.move(2, 0);
        manager.document()->records().routes << line << shuffled;
        m_project = m_dir.filePath(QStringLiteral("drive.stcr"));
        QVERIFY(manager.saveProject(m_project));
    }

    void text_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        const QString log = fixture(QStringLiteral("across-midnight.nmea"));
        // The stops lie 100 m apart and are announced 10 s apart, so the log moves at 10 m/s. With
        // a fix each second, a zone 50 m across holds those at -20, -10, 0, 10 and 20 m from the
        // stop: five.
        QTest::newRow("a log, announced in order")
            << QStringList { "--route", "Line 5", "--track", log } << 0
            << "1 Depot: announced, на 8 с, направление 0°, отметок в зоне: 5\n"
               "2 Market: announced, на 18 с, направление 0°, отметок в зоне: 5\n"
               "3 School: announced, на 28 с, направление 0°, отметок в зоне: 5\n";
        QTest::newRow("the reverse branch, courses against the drive")
            << QStringList { "--route", "Line 5", "--branch", "reverse", "--track", log } << 1
            << "1 School: blocked-by-course, направления 0° при курсе 180° ± 30°, отметок в зоне: 5\n"
               "2 Market: blocked-by-course, направления 0° при курсе 180° ± 30°, отметок в зоне: 5\n"
               "3 Depot: blocked-by-course, направления 0° при курсе 180° ± 30°, отметок в зоне: 5\n";
        // Market is reported as well, although it follows Depot: its 18 s still precede the 28 s
        // of School, which the branch puts first. All three stops are announced, so the wrong
        // order alone makes the exit code 1.
        QTest::newRow("out of order") << QStringList { "--route", "Shuffled", "--track", log } << 1
                                      << "1 School: announced, на 28 с, направление 0°, отметок в зоне: 5\n"
                                         "2 Depot: announced, на 8 с, направление 0°, отметок в зоне: 5\n"
                                         "3 Market: announced, на 18 с, направление 0°, отметок в зоне: 5\n"
                                         "out-of-order: 2 Depot\nout-of-order: 3 Market\n";
        // 36 km/h is 10 m/s. The bus stands at Depot from 0 to 5 s and is announced at 6 s, the
        // first fix on the move; with those at 10 and 20 m that makes 6 + 2 = 8 fixes. It reaches
        // 80 m at 13 s, stands at Market from 15 to 20 s and counts 2 + 6 + 2 = 10.
        QTest::newRow("simulated") << QStringList { "--route", "Line 5", "--simulate", "36", "--dwell", "5" } << 0
                                   << "1 Depot: announced, на 6 с, направление 0°, отметок в зоне: 8\n"
                                      "2 Market: announced, на 13 с, направление 0°, отметок в зоне: 10\n"
                                      "3 School: announced, на 28 с, направление 0°, отметок в зоне: 8\n";
        // Without a dwell the bus moves from the first fix, so School is announced at 0 s. The
        // drive begins and ends at a stop, which leaves the end zones half covered: 3 fixes each
        // (0, 10 and 20 m away) against 5 at Market.
        QTest::newRow("simulated the other way")
            << QStringList { "--route", "Line 5", "--branch=reverse", "--simulate=36" } << 0
            << "1 School: announced, на 0 с, направление 180°, отметок в зоне: 3\n"
               "2 Market: announced, на 8 с, направление 180°, отметок в зоне: 5\n"
               "3 Depot: announced, на 18 с, направление 180°, отметок в зоне: 3\n";
        // At 10 m/s the points give one fix in a zone, 10 s apart from stop to stop. A stop
        // announced on a single fix is listed as fragile; School, 100 m from the nearest point, is
        // missed and not listed.
        QTest::newRow("route points driven at a given speed, ending before the last stop")
            << QStringList { "--route", "Line 5", "--track", fixture(QStringLiteral("route-untimed.gpx")), "--speed",
                   "36" }
            << 1
            << "1 Depot: announced, на 10 с, направление 0°, отметок в зоне: 1\n"
               "2 Market: announced, на 20 с, направление 0°, отметок в зоне: 1\n"
               "3 School: missed, ближе всего 100 м\n"
               "fragile: 1 Depot\nfragile: 2 Market\n";
    }

    void text()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        const Run run = drive(QStringList { m_project } + arguments);
        // Line by line, so that a difference shows whole.
        QCOMPARE(testhelpers::consoleText(run.out).split(QLatin1Char('\n')),
            testhelpers::shownByConsole(out).split(QLatin1Char('\n')));
        QCOMPARE(run.exitCode, exitCode);
    }

    void skippedFixesAreCounted()
    {
        const QString log = fixture(QStringLiteral("across-midnight.nmea"));
        const Run run = drive({ m_project, "--route", "Line 5", "--track", log });
        // Only the end of the error text is compared, so other messages may come before the count.
        // The 39 fixes read do not include the 4 skipped, which are split by cause.
        QVERIFY2(run.err.endsWith(QStringLiteral("stopcaster-cli: ") + log
                     + ": прочитано отметок: 39, пропущено: 4 (недостоверных: 2, испорченных: 2)\n"),
            qPrintable(run.err));
    }

    void json()
    {
        const Run run = drive(
            { m_project, "--route", "Shuffled", "--track", fixture(QStringLiteral("across-midnight.nmea")), "--json" });
        QCOMPARE(run.exitCode, 1);
        QJsonParseError error;
        const QJsonObject object = QJsonDocument::fromJson(run.out, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        // QJsonObject returns its keys sorted, so the list is alphabetical, and a key added to or
        // dropped from the report fails here.
        QCOMPARE(object.keys(), (QStringList { "branch", "findings", "fixes", "route", "skipped", "stops" }));
        QCOMPARE(object.value("route").toString(), QStringLiteral("Shuffled"));
        QCOMPARE(object.value("branch").toString(), QStringLiteral("direct"));
        QCOMPARE(object.value("fixes").toInt(), 39);
        QCOMPARE(object.value("skipped").toInt(), 4);
        const QJsonArray stops = object.value("stops").toArray();
        QCOMPARE(stops.size(), 3);
        const QJsonObject school = stops.at(0).toObject();
        QCOMPARE(school.keys(),
            (QStringList { "announcements", "closest_m", "first_announced", "fixes_inside", "heading", "index", "name",
                "result" }));
        QCOMPARE(school.value("index").toInt(), 1);
        QCOMPARE(school.value("name").toString(), QStringLiteral("School"));
        QCOMPARE(school.value("result").toString(), QStringLiteral("announced"));
        QCOMPARE(school.value("announcements").toInt(), 1);
        QCOMPARE(school.value("first_announced").toDouble(), 28.0);
        QCOMPARE(school.value("heading").toDouble(), 0.0);
        QCOMPARE(school.value("fixes_inside").toInt(), 5);
        QVERIFY(school.value("closest_m").toDouble() < 0.5);
        QCOMPARE(stops.at(1).toObject().value("index").toInt(), 2);
        QCOMPARE(stops.at(1).toObject().value("first_announced").toDouble(), 8.0);
        QCOMPARE(stops.at(2).toObject().value("first_announced").toDouble(), 18.0);
        QCOMPARE(object.value("findings").toArray(),
            (QJsonArray { QJsonObject { { "code", "out-of-order" }, { "index", 2 } },
                QJsonObject { { "code", "out-of-order" }, { "index", 3 } } }));

        // Nothing announced: nulls.
        const Run blocked = drive({ m_project, "--route", "Line 5", "--branch", "reverse", "--track",
            fixture(QStringLiteral("track-1.1.gpx")), "--json" });
        QCOMPARE(blocked.exitCode, 1);
        const QJsonObject first
            = QJsonDocument::fromJson(blocked.out).object().value("stops").toArray().at(0).toObject();
        QCOMPARE(first.value("result").toString(), QStringLiteral("blocked-by-course"));
        // 0 would be ambiguous, as a stop can be announced at 0 s or on a heading of 0°. A missing
        // key would not pass either: it reads as undefined, for which isNull() is false.
        QVERIFY(first.value("first_announced").isNull());
        QVERIFY(first.value("heading").isNull());
        QCOMPARE(first.value("fixes_inside").toInt(), 3);
    }

    void noiseFollowsTheSeed()
    {
        const QStringList arguments { m_project, "--route", "Line 5", "--simulate", "50", "--noise", "8", "--json" };
        const Run a = drive(arguments + QStringList { "--seed", "4" });
        const Run b = drive(arguments + QStringList { "--seed", "4" });
        const Run c = drive(arguments + QStringList { "--seed", "5" });
        QCOMPARE(a.out, b.out);
        QVERIFY(a.out != c.out);
        QVERIFY(!a.out.isEmpty());
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");
        const QString log = fixture(QStringLiteral("across-midnight.nmea"));
        // Exit code 2 stands for arguments that are wrong in themselves or together; 1 for
        // well-formed ones whose route, file or track data cannot be used.
        QTest::newRow("no drive") << QStringList { "--route", "Line 5" } << 2
                                  << "задайте либо --track FILE, либо --simulate KMH";
        QTest::newRow("two drives") << QStringList { "--route", "Line 5", "--track", log, "--simulate", "30" } << 2
                                    << "задайте либо --track FILE, либо --simulate KMH";
        QTest::newRow("a period for a track") << QStringList { "--route", "Line 5", "--track", log, "--period", "2" }
                                              << 2 << "параметр --period относится к --simulate";
        QTest::newRow("a speed for a simulation") << QStringList { "--route", "Line 5", "--simulate", "30", "--speed",
            "2" } << 2 << "параметр --speed относится к --track; скорость модели задаёт --simulate";
        QTest::newRow("no such branch") << QStringList { "--route", "Line 5", "--branch", "up", "--simulate", "30" }
                                        << 2 << "--branch — это direct или reverse, а не \"up\"";
        QTest::newRow("a speed that is none") << QStringList { "--route", "Line 5", "--simulate", "fast" } << 2
                                              << "параметру --simulate нужно число в пределах 0.1..1000, а не \"fast\"";
        QTest::newRow("a negative noise") << QStringList { "--route", "Line 5", "--simulate", "30", "--noise", "-1" }
                                          << 2 << "параметру --noise нужно число в пределах 0..1000, а не \"-1\"";
        QTest::newRow("a seed with a fraction") << QStringList { "--route", "Line 5", "--simulate", "30", "--seed",
            "1.5" } << 2 << "параметру --seed нужно целое число";
        QTest::newRow("no route") << QStringList { "--simulate", "30" } << 2 << "параметр --route обязателен";
        QTest::newRow("an unknown route")
            << QStringList { "--route", "Line 6", "--simulate", "30" } << 1 << "нет маршрута Line 6";
#ifdef Q_OS_WIN
        // Windows' own words for it, as Qt gives them.
        QFile missing(QStringLiteral("/nonexistent/drive.gpx"));
        // The open is meant to fail: it only fills errorString() with the text the system gives in
        // its own language.
        missing.open(QIODevice::ReadOnly);
        const QString reason = missing.errorString();
#else
        const QString reason = QStringLiteral("No such file or directory");
#endif
        QTest::newRow("a missing file") << QStringList { "--route", "Line 5", "--track", "/nonexistent/drive.gpx" } << 1
                                        << QStringLiteral("drive.gpx: ") + reason;
        QTest::newRow("points without time and no speed")
            << QStringList { "--route", "Line 5", "--track", fixture(QStringLiteral("route-untimed.gpx")) } << 1
            << "route-untimed.gpx, строка 4: у точек маршрута нет времени; задайте скорость движения по ним";
    }

    void refusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        const Run run = drive(QStringList { m_project } + arguments);
        QCOMPARE(run.exitCode, exitCode);
        // The prefix and the line end pin the whole message, so it must start right after the
        // program's name and give a missing file without its directory; text before or after that
        // line is tolerated.
        QVERIFY2(run.err.contains(testhelpers::shownByConsole(QStringLiteral("stopcaster-cli: ") + error + QLatin1Char('\n'))),
            qPrintable(run.err));
        // Exit code 1 also stands for a drive with findings, so the empty output is what tells a
        // refusal apart.
        QVERIFY(run.out.isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_clidrive)
#include "tst_clidrive.moc"
