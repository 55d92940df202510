/*
 * Runs the validator over small projects and compares its findings with what is expected. A table
 * of cases drives the main test: for each row a fresh project of two clean routes is built, one
 * function changes it, and the findings are turned into short text lines and compared with the
 * row's list. initTestCase has to run first, since it creates the sound files the projects point
 * to and installs the translation the messages are checked in. The other tests cover which routes
 * are compared with each other, the wording of messages, how often ffprobe is run, and the
 * distance function.
 */
#include "cvalidator.h"
#include "soundprobe.h"
#include "spheredistance.h"
#include "testhelpers.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <functional>
#include <limits>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Stops D1, D2 of the direct branch lie about 200 m apart, R1 and R2 of the
// reverse branch at the same two places the other way round: a route with
// nothing to report.
const double kLon = 37.6;
const double kLat = 55.75;
// At 111195.08 m to a degree this is 200.2 m, well above the 70 m that two radii of 35 m add up
// to, so the zones of a clean route stay apart.
const double kStep = 0.0018; // of latitude, about 200 m

// The longitude is the same for all stops made here, so the distance between two of them depends
// on latitude alone. Radius and course keep their defaults, and the random identifier keeps stops
// distinct.
cStop stopAt(const QString &name, double lat, const QString &sound)
{
    cStop stop;
    stop.id = QUuid::createUuid();
    stop.name = name;
    stop.lon = kLon;
    stop.lat = lat;
    stop.sound = sound;
    return stop;
}

// Fills in what the checks look at, so that a case can spoil one thing and get one result. The
// sound files named here must exist in `dir`, and the short names of two routes must differ,
// because the script file is named after them.
cRoute cleanRoute(const QString &dir, const QString &shortName)
{
    cRoute route;
    route.id = QUuid::createUuid();
    route.name = QStringLiteral("Route ") + shortName;
    route.short_name = shortName;
    route.base_text = { QStringLiteral("Stop: "), QStringLiteral("Next: "), QStringLiteral(". Last") };
    // One base sound is enough: the other two stay empty, and an empty path is not reported as a
    // missing file.
    route.base_sound.current = dir + QStringLiteral("/base.mp3");
    route.direct.stops << stopAt(QStringLiteral("D1"), kLat, dir + QStringLiteral("/d1.mp3"))
                       << stopAt(QStringLiteral("D2"), kLat + kStep, dir + QStringLiteral("/d2.mp3"));
    route.reverse.stops << stopAt(QStringLiteral("R1"), kLat + kStep, dir + QStringLiteral("/r1.mp3"))
                        << stopAt(QStringLiteral("R2"), kLat, dir + QStringLiteral("/r2.mp3"));
    return route;
}

// A finding as the table states it: "severity code route branch stop".
QStringList described(const QList<cFinding> &findings)
{
    QStringList lines;
    for (const cFinding &f : findings) {
        // "error sound-missing 0 direct 1" stands for the second stop of the first route's direct
        // branch, as indexes count from zero. A finding about a whole route has "-" for the branch
        // and -1 for the stop; one about a branch has just the -1.
        lines << QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(f.severityName(), f.code)
                     .arg(f.routeIndex)
                     .arg(f.branchName().isEmpty() ? QStringLiteral("-") : f.branchName())
                     .arg(f.stopIndex);
    }
    return lines;
}

using Change = std::function<void(cProject &, const QString &dir)>;

// One row of the table. `change` gets the project and the folder of the sound files; `expected` is
// the complete list of findings in order, and an empty list means that none may appear.
struct cCase
{
    // Also the key by which findings() picks out the pipe and the permission case, so those two
    // names must be changed in both places.
    const char *name;
    Change change;
    QStringList expected;
};

// Returns a reference into the first route's direct branch, so assigning to it changes the project
// itself. A clean project has stops 0 and 1 there.
cStop &direct(cProject &p, int stop)
{
    return p.routes[0].direct.stops[stop];
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Each case changes one thing in a project of two clean routes and names what
// the checks must find, nothing more.
const QList<cCase> &cases()
{
    // Built on the first call and kept until the program ends, so the reference and the indexes
    // that findings_data hands out stay valid.
    static const QList<cCase> table = {
        { "clean", [](cProject &, const QString &) {}, {} },

        // Sound files the export would convert.
        { "stop sound missing", [](cProject &p, const QString &d) { direct(p, 1).sound = d + "/gone.mp3"; },
            { "error sound-missing 0 direct 1" } },
        { "further sound missing",
            [](cProject &p, const QString &d) {
                // The empty first entry gives no finding; the missing file after it is reported at
                // the stop, in the same way as its main sound.
                p.routes[0].reverse.stops[0].other_sounds = QStringList { QString(), d + "/gone.mp3" };
            },
            { "error sound-missing 0 reverse 0" } },
        { "base sound missing", [](cProject &p, const QString &d) { p.routes[1].base_sound.last = d + "/gone.mp3"; },
            { "error sound-missing 1 - -1" } },
        { "device path of an imported route",
            [](cProject &p, const QString &) { direct(p, 0).sound = "/sdmmc/stopcast/d1.wav"; },
            { "error sound-missing 0 direct 0" } },
        { "missing file named twice by one stop reported once",
            [](cProject &p, const QString &d) {
                direct(p, 0).sound = d + "/gone.mp3";
                direct(p, 0).other_sounds = QStringList { d + "/gone.mp3" };
            },
            { "error sound-missing 0 direct 0" } },
        { "sound file that is no sound", [](cProject &p, const QString &d) { direct(p, 1).sound = d + "/text.mp3"; },
            { "error sound-invalid 0 direct 1" } },
        { "base sound that is no sound", [](cProject &p, const QString &d) { p.routes[1].base_sound.next = d + "/text.mp3"; },
            { "error sound-invalid 1 - -1" } },

        // Texts the device's encoding (Windows-1251 by default) lacks.
        { "stop text the device encoding lacks",
            [](cProject &p, const QString &) { p.routes[1].reverse.stops[1].other_text = QString::fromUtf8("Ура ✓"); },
            { "error text-unencodable 1 reverse 1" } },
        { "route and branch texts the device encoding lacks",
            [](cProject &p, const QString &) {
                // Windows-1251 has neither character. The two texts lie at different places, so
                // there is a finding for the route and another for its branch.
                p.routes[0].name += QString::fromUtf8("✓");
                p.routes[0].direct.last = QString::fromUtf8("ß");
            },
            { "error text-unencodable 0 - -1", "error text-unencodable 0 direct -1" } },
        { "sound is a folder", [](cProject &p, const QString &d) { direct(p, 0).sound = d + "/folder.mp3"; },
            { "error sound-unreadable 0 direct 0" } },
        { "sound is a pipe", [](cProject &p, const QString &d) { direct(p, 0).sound = d + "/pipe.mp3"; },
            { "error sound-unreadable 0 direct 0" } },
        { "sound file without permission",
            [](cProject &p, const QString &d) { direct(p, 0).sound = d + "/locked.mp3"; },
            { "error sound-unreadable 0 direct 0" } },
        { "sound off still converts",
            [](cProject &p, const QString &d) {
                // Turning sound off silences the warning about a route without sounds, but not the
                // check of the files, which are converted anyway.
                p.routes[0].play_sound = false;
                direct(p, 0).sound = d + "/gone.mp3";
            },
            { "error sound-missing 0 direct 0" } },

        // Positions. A stop without a real place is not measured against its neighbours.
        { "longitude not a number", [](cProject &p, const QString &) { direct(p, 1).lon = kNaN; },
            { "error position-invalid 0 direct 1" } },
        { "latitude infinite", [](cProject &p, const QString &) { direct(p, 1).lat = -kInf; },
            { "error position-invalid 0 direct 1" } },
        { "longitude beyond 180", [](cProject &p, const QString &) { direct(p, 1).lon = 180.5; },
            { "error position-invalid 0 direct 1" } },
        { "latitude beyond -90", [](cProject &p, const QString &) { direct(p, 0).lat = -90.01; },
            { "error position-invalid 0 direct 0" } },
        { "edges of the map are places",
            [](cProject &p, const QString &) {
                // Both limits are inclusive, so this is a valid position and gets measured: the
                // pole is 34.25 degrees of latitude from the first stop, about 3800 km.
                direct(p, 1).lon = -180;
                direct(p, 1).lat = 90;
            },
            { "warning stops-far-apart 0 direct 1" } },
        { "at zero", [](cProject &p, const QString &) { direct(p, 0).lon = direct(p, 0).lat = 0; },
            { "warning position-zero 0 direct 0" } },
        { "zero longitude alone is a place", [](cProject &p, const QString &) { direct(p, 0).lon = 0; },
            { "warning stops-far-apart 0 direct 1" } },

        // Zones.
        { "radius zero", [](cProject &p, const QString &) { direct(p, 0).radius = 0; },
            { "error radius-too-small 0 direct 0" } },
        { "radius negative", [](cProject &p, const QString &) { p.routes[1].reverse.stops[1].radius = -35; },
            { "error radius-too-small 1 reverse 1" } },
        { "radius one", [](cProject &p, const QString &) { direct(p, 0).radius = 1; }, {} },
        { "zones overlap", [](cProject &p, const QString &) { direct(p, 1).lat = kLat + kStep / 4; },
            { "warning zones-overlap 0 direct 1" } },
        { "large zone reaches the next", [](cProject &p, const QString &) { direct(p, 0).radius = 180; },
            { "warning zones-overlap 0 direct 1" } },
        { "zones touch nearly", [](cProject &p, const QString &) { direct(p, 0).radius = 160; }, {} },
        { "overlap across the date line",
            [](cProject &p, const QString &) {
                // The two longitudes are 0.001 degrees apart, about 63 m at this latitude and
                // below the 70 m of both radii. Plain subtraction would give 359.999 degrees and
                // miss the overlap. The radius cases above lie on either side of the 200 m step:
                // 180 + 35 = 215 overlaps, 160 + 35 = 195 does not.
                direct(p, 0).lon = 179.9995;
                direct(p, 1).lon = -179.9995;
                direct(p, 1).lat = kLat;
            },
            { "warning zones-overlap 0 direct 1" } },
        { "only neighbours are compared",
            [](cProject &p, const QString &d) {
                p.routes[0].direct.stops << stopAt("D3", kLat + 2 * kStep, d + "/d1.mp3");
                // Moves the third stop onto the first. Their zones coincide, but the second stop
                // lies between them in the list, 200 m from both, so no neighbours overlap.
                p.routes[0].direct.stops[2].lat = kLat;
            },
            {} },
        { "60 km apart", [](cProject &p, const QString &) { direct(p, 1).lat = kLat + 0.54; },
            { "warning stops-far-apart 0 direct 1" } },
        { "40 km apart", [](cProject &p, const QString &) { direct(p, 1).lat = kLat + 0.36; }, {} },

        // Course.
        { "course above 360",
            [](cProject &p, const QString &) {
                // has_course must be set for the course to be checked at all. 361 is the first
                // whole value above the range; 360 itself is accepted in a case below.
                direct(p, 0).has_course = true;
                direct(p, 0).course_value = 361;
            },
            { "warning course-invalid 0 direct 0" } },
        { "course negative",
            [](cProject &p, const QString &) {
                direct(p, 0).has_course = true;
                direct(p, 0).course_value = -1;
            },
            { "warning course-invalid 0 direct 0" } },
        { "course 360 and deviation 180",
            [](cProject &p, const QString &) {
                direct(p, 0).has_course = true;
                direct(p, 0).course_value = 360;
                direct(p, 0).course_diff = 180;
            },
            {} },
        { "deviation zero",
            [](cProject &p, const QString &) {
                // The course value keeps its default, so just the deviation is reported. Zero is
                // refused here and 181 in the next case, while 180 has passed above.
                direct(p, 0).has_course = true;
                direct(p, 0).course_diff = 0;
            },
            { "warning course-diff-invalid 0 direct 0" } },
        { "deviation above 180",
            [](cProject &p, const QString &) {
                direct(p, 1).has_course = true;
                direct(p, 1).course_diff = 181;
            },
            { "warning course-diff-invalid 0 direct 1" } },
        { "course not used",
            [](cProject &p, const QString &) {
                // Both values are out of range, but has_course stays false and they are ignored.
                direct(p, 0).course_value = 400;
                direct(p, 0).course_diff = 0;
            },
            {} },

        // Names.
        { "stop without name", [](cProject &p, const QString &) { direct(p, 1).name.clear(); },
            { "warning name-empty 0 direct 1" } },
        { "route without a name",
            [](cProject &p, const QString &) {
                // Both names have to go: a route with a name but no short name gets no such
                // warning, as the case further down that clears the short name alone shows.
                p.routes[0].name.clear();
                p.routes[0].short_name.clear();
            },
            { "warning route-name-empty 0 - -1" } },
        { "stop named by blanks", [](cProject &p, const QString &) { direct(p, 1).name = "  "; },
            { "warning name-empty 0 direct 1" } },

        // Branches and the route's type.
        { "two-way route without reverse stops",
            [](cProject &p, const QString &) { p.routes[0].reverse.stops.clear(); },
            { "warning branch-empty 0 reverse -1" } },
        { "ring without reverse stops",
            [](cProject &p, const QString &) {
                // A route of this type does without a reverse branch; the same empty branch is a
                // warning in the case before.
                p.routes[0].type = "round";
                p.routes[0].reverse.stops.clear();
            },
            {} },
        { "line without direct stops",
            [](cProject &p, const QString &) {
                // Both branches are emptied, yet one finding is expected: for this type the
                // reverse branch is not asked for.
                p.routes[1].type = "line";
                p.routes[1].direct.stops.clear();
                p.routes[1].reverse.stops.clear();
            },
            { "warning branch-empty 1 direct -1" } },

        // What the device shows and plays.
        { "sound on without any sound",
            [](cProject &p, const QString &) {
                cRoute &r = p.routes[0];
                r.base_sound = {};
                for (cBranch *b : { &r.direct, &r.reverse }) {
                    for (cStop &s : b->stops) {
                        s.sound.clear();
                        // A list of empty paths counts as no sound, as an empty list would. The
                        // result is one finding for the whole route, not one for each silent stop.
                        s.other_sounds = QStringList { QString(), QString() };
                    }
                }
            },
            { "warning sound-none 0 - -1" } },
        { "sound off without any sound",
            [](cProject &p, const QString &) {
                cRoute &r = p.routes[0];
                r.play_sound = false;
                r.base_sound = {};
                for (cBranch *b : { &r.direct, &r.reverse }) {
                    for (cStop &s : b->stops)
                        s.sound.clear();
                }
            },
            {} },
        { "text on without base texts", [](cProject &p, const QString &) { p.routes[1].base_text = {}; },
            { "warning text-empty 1 - -1" } },
        { "text off without base texts",
            [](cProject &p, const QString &) {
                // Without base texts the warning depends on display_text, in the way the missing
                // sounds above depend on play_sound.
                p.routes[1].base_text = {};
                p.routes[1].display_text = false;
            },
            {} },
        { "one base text is enough",
            [](cProject &p, const QString &) {
                // The text for the next stop is left, and it alone prevents the warning.
                p.routes[1].base_text.current.clear();
                p.routes[1].base_text.last.clear();
            },
            {} },

        // What one export writes together.
        { "one short name", [](cProject &p, const QString &) { p.routes[1].short_name = p.routes[0].short_name; },
            { "error script-file-shared 0 - -1", "error script-file-shared 1 - -1" } },
        { "names alike once cleaned",
            [](cProject &p, const QString &) {
                // The names differ as text, but neither "/" nor ":" survives the cleaning for a
                // file name, and both routes end up with the same one. The finding is given for
                // each of the two.
                p.routes[0].short_name = "A/B";
                p.routes[1].short_name = "A:B";
            },
            { "error script-file-shared 0 - -1", "error script-file-shared 1 - -1" } },
        { "name used where no short name",
            [](cProject &p, const QString &) {
                // The first route falls back on its name, "Route 1", which the second now has as
                // its short name, so both would write the same script file.
                p.routes[0].short_name.clear();
                p.routes[1].short_name = p.routes[0].name;
            },
            { "error script-file-shared 0 - -1", "error script-file-shared 1 - -1" } },
        { "one device name in two folders",
            [](cProject &p, const QString &d) { p.routes[1].reverse.stops[0].sound = d + "/other/d1.ogg"; },
            { "error device-name-shared 0 direct 0", "error device-name-shared 1 reverse 0" } },
        { "device names differing in case",
            [](cProject &p, const QString &d) { p.routes[0].reverse.stops[1].sound = d + "/D1.mp3"; },
            { "error device-name-shared 0 direct 0", "error device-name-shared 0 reverse 1" } },
        { "one file used twice is one sound",
            [](cProject &p, const QString &) { p.routes[1].direct.stops[0].sound = p.routes[0].direct.stops[0].sound; },
            {} },
        { "routes sharing an identifier", [](cProject &p, const QString &) { p.routes[1].id = p.routes[0].id; },
            { "warning route-id-shared 0 - -1", "warning route-id-shared 1 - -1" } },

        // Several findings come in the order of their places.
        { "order of places",
            [](cProject &p, const QString &d) {
                // The changes are made from the last place to the first, so the expected order
                // cannot come from the order of editing. Findings go by route, then the route
                // itself, its direct branch and its reverse branch; at one stop the radius comes
                // before the sound.
                p.routes[1].reverse.stops[1].name.clear();
                p.routes[1].direct.stops[1].radius = 0;
                p.routes[1].base_text = {};
                p.routes[0].reverse.stops[0].sound = d + "/gone.mp3";
                p.routes[0].reverse.stops[0].radius = 0;
            },
            { "error radius-too-small 0 reverse 0", "error sound-missing 0 reverse 0", "warning text-empty 1 - -1",
                "error radius-too-small 1 direct 1", "warning name-empty 1 reverse 1" } },
    };
    return table;
}

} // namespace

class tst_validator : public QObject
{
    Q_OBJECT

private:
    // Shared by the tests of this class and removed together with the test object, so paths into
    // it hold for the whole run.
    QTemporaryDir m_dir;
    // A member because the application keeps a pointer to an installed translator; a local one
    // would be gone after initTestCase.
    QTranslator m_translator;

    // Builds a new project on each call, so what one test changes cannot reach another.
    cProject cleanProject() const
    {
        cProject project;
        project.routes << cleanRoute(m_dir.path(), QStringLiteral("1"))
                       << cleanRoute(m_dir.path(), QStringLiteral("2"));
        // The second route's stops name sound files of their own.
        for (cBranch *branch : { &project.routes[1].direct, &project.routes[1].reverse }) {
            // Turns d1.mp3 into d1-2.mp3 and so on; initTestCase must create files under these
            // names too. base.mp3 stays common to both routes, which is no clash because it is one
            // and the same file.
            for (cStop &stop : branch->stops)
                stop.sound.replace(QStringLiteral(".mp3"), QStringLiteral("-2.mp3"));
        }
        return project;
    }

private slots:
    // Qt Test calls this once before the other tests. A file left out here would show up as a
    // missing sound in cases that are about something else.
    void initTestCase()
    {
        QVERIFY(m_translator.load(QStringLiteral(":/tr/stcr.qm")));
        QCoreApplication::installTranslator(&m_translator);
        QDir dir(m_dir.path());
        // D1.mp3 and other/d1.ogg are there for the cases of clashing device names: since the
        // files exist, the clash is the only finding.
        for (const char *name : { "base.mp3", "d1.mp3", "d2.mp3", "r1.mp3", "r2.mp3", "d1-2.mp3", "d2-2.mp3",
                 "r1-2.mp3", "r2-2.mp3", "D1.mp3", "locked.mp3", "other/d1.ogg" }) {
            // Creates the subfolder for other/d1.ogg; for names without a folder the path exists
            // already and the call still succeeds.
            QVERIFY(dir.mkpath(QFileInfo(dir.filePath(QLatin1String(name))).path()));
            // The content is WAV whatever the extension says, and clean projects still pass, so
            // files are judged by what they hold. text.mp3 below is the opposite case: a sound's
            // name with no sound in it.
            QVERIFY(testhelpers::writeSilentWav(dir.filePath(QLatin1String(name))));
        }
        QVERIFY(testhelpers::writeFile(dir.filePath(QStringLiteral("text.mp3")), "no sound at all"));
        QVERIFY(dir.mkdir(QStringLiteral("folder.mp3")));
#ifndef Q_OS_WIN
        // Opening a FIFO for reading normally waits for a writer, and none comes here, so a check
        // that simply opened the path would hang.
        QCOMPARE(mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe.mp3"))).constData(), 0600), 0);
        // Must come after the file is written, since it takes away the owner's right to write as
        // well as to read.
        QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("locked.mp3")), QFileDevice::Permissions()));
#endif
    }

    void findings_data()
    {
        // The rows carry an index into cases(), as a cCase holding a std::function is no type the
        // test table knows.
        QTest::addColumn<int>("index");
        for (int i = 0; i < cases().size(); ++i)
            QTest::newRow(cases().at(i).name) << i;
    }

    // Compares the complete list of findings, so one too many fails as surely as one too few, and
    // then checks that each finding describes its place consistently.
    void findings()
    {
        QFETCH(int, index);
        const cCase &c = cases().at(index);
#ifdef Q_OS_WIN
        // Neither FIFOs nor POSIX permission bits exist on Windows.
        if (QByteArray(c.name) == "sound is a pipe" || QByteArray(c.name) == "sound file without permission")
            QSKIP("POSIX files only");
#endif
        cProject project = cleanProject();
        c.change(project, m_dir.path());

        QList<cFinding> found;
        // The superuser reads a file whatever its permissions; the check of
        // one without them runs without that power.
#ifndef Q_OS_WIN
        if (QByteArray(c.name) == "sound file without permission" && geteuid() == 0)
            QVERIFY(testhelpers::withoutFileOverride([&] { found = cValidator::check(project); }));
        else
#endif
            found = cValidator::check(project);
        QCOMPARE(described(found), c.expected);
        // An expected line begins with its severity and no code in the table contains the word
        // "error", so searching the joined lines tells whether an error is expected.
        QCOMPARE(cValidator::hasErrors(found), c.expected.join(QLatin1Char('\n')).contains(QLatin1String("error")));
        for (const cFinding &f : found) {
            const cRoute &route = project.routes.at(f.routeIndex);
            // The identifier and name in a finding must belong to the route at its index; stops
            // are checked likewise below.
            QCOMPARE(f.routeId, route.id);
            QCOMPARE(f.routeName, route.name);
            if (f.stopIndex >= 0) {
                // The branch matters for findings about a stop; those about a route or a whole
                // branch have the index -1 and must carry no stop identifier.
                const cBranch &branch = f.branch == cFinding::Branch::Reverse ? route.reverse : route.direct;
                QCOMPARE(f.stopId, branch.stops.at(f.stopIndex).id);
                QCOMPARE(f.stopName, branch.stops.at(f.stopIndex).name);
            } else {
                QVERIFY(f.stopId.isNull());
            }
            // Every message is in the editor's language.
            QVERIFY2(f.message.contains(QRegularExpression(QStringLiteral("[а-яА-Я]"))), qPrintable(f.message));
        }
    }

    // Routes are checked against the routes exported with them only; identifiers
    // against the whole project, whose other routes the editor also shows.
    void onlyChosenRoutesAreExportedTogether()
    {
        // The two routes are made to clash in three ways, by script file, device sound name and
        // identifier, and each also gets a fault of its own.
        cProject project = cleanProject();
        project.routes[1].short_name = project.routes[0].short_name;
        project.routes[1].reverse.stops[0].sound = m_dir.filePath(QStringLiteral("other/d1.ogg"));
        project.routes[1].id = project.routes[0].id;
        project.routes[1].base_text = {};
        project.routes[0].direct.stops[0].radius = 0;
        // With the second route chosen alone, the clashes over files disappear; the shared
        // identifier and the route's own fault remain.
        QCOMPARE(described(cValidator::check(project, { 1 })),
            (QStringList { "warning route-id-shared 1 - -1", "warning text-empty 1 - -1" }));
        // The findings follow the order in which the routes are listed, so the second route's come
        // first here.
        QCOMPARE(described(cValidator::check(project, { 1, 0 })),
            (QStringList { "warning route-id-shared 1 - -1", "error script-file-shared 1 - -1",
                "warning text-empty 1 - -1", "error device-name-shared 1 reverse 0", "warning route-id-shared 0 - -1",
                "error script-file-shared 0 - -1", "error radius-too-small 0 direct 0",
                "error device-name-shared 0 direct 0" }));
        // An empty choice checks nothing, whereas leaving the argument out, as other tests do,
        // checks the whole project.
        QVERIFY(cValidator::check(project, {}).isEmpty());
    }

    void messagesNameWhatIsWrong()
    {
        cProject project = cleanProject();
        project.routes[0].direct.stops[1].lat = kLat + kStep / 4;
        project.routes[0].direct.stops[1].sound = m_dir.filePath(QStringLiteral("gone.mp3"));
        project.routes[1].short_name = project.routes[0].short_name;
        const QList<cFinding> found = cValidator::check(project);
        // The first route gives three, the shared script file, the overlap and the missing sound,
        // and the second route gives its side of the shared file.
        QCOMPARE(found.size(), 4);
        QCOMPARE(found.at(0).message,
            QStringLiteral("Экспорт записал бы этот маршрут и Route 2 в один файл сценария, "
                           "1.lua, и остался бы только последний из них."));
        // A quarter of the step is 50 m, less than 35 + 35 = 70. The overlap is reported at the
        // later stop, and the message names the earlier one.
        QCOMPARE(found.at(1).message,
            QStringLiteral("Зона пересекается с зоной предыдущей остановки D1: их центры в 50 м друг от друга, ближе, "
                           "чем сумма их радиусов 35 м и 35 м, и устройство может объявить не ту остановку."));
        QCOMPARE(found.at(2).message,
            QStringLiteral("Звукового файла %1 нет.").arg(m_dir.filePath(QStringLiteral("gone.mp3"))));
        QCOMPARE(found.at(1).stopName, QStringLiteral("D2"));
    }

    // The message names the field as the page does, and the place is the
    // finding's; the encoding of the export is the one checked.
    void unencodableTextMessage()
    {
        cProject project = cleanProject();
        // The case table tries other_text, the route's name and the branch's last stop text; this
        // covers one more field and the label it has in the message.
        project.routes[1].reverse.stops[1].full_name = QString::fromUtf8("Ура ✓");
        const QList<cFinding> found = cValidator::check(project, { 0, 1 }, textencoding::Encoding::Windows1251);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.at(0).message,
            QString::fromUtf8("В поле «Полное имя» есть символ «✓», которого нет в кодировке Windows-1251."));
        QCOMPARE(found.at(0).stopName, QStringLiteral("R2"));
        // UTF-8 can encode the character, so the same project has no findings.
        QVERIFY(cValidator::check(project, { 0, 1 }, textencoding::Encoding::Utf8).isEmpty());
    }

    // A format that libsndfile does not read is asked of ffprobe, once for
    // as long as the file stays as it is.
    void soundsProbedOnceByFfprobe()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
            QSKIP("ffmpeg and ffprobe are needed");
        // A folder of its own, because the file in it is overwritten below and the shared folder
        // has to stay as initTestCase left it.
        QTemporaryDir dir;
        const QString aac = dir.filePath(QStringLiteral("tone.m4a"));
        // Makes 0.2 seconds of silence as AAC; exit code 0 means that ffmpeg succeeded.
        QCOMPARE(QProcess::execute(QStringLiteral("ffmpeg"),
                     { "-v", "error", "-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t", "0.2", "-c:a", "aac", aac }),
            0);
        // Other tests may have probed files before, and the exact counts below need a fresh start.
        soundprobe::forget();
        cProject project = cleanProject();
        project.routes[0].direct.stops[0].sound = aac;
        // Two stops use the same file, yet one run is expected: the answer for the first serves
        // the second.
        project.routes[0].direct.stops[1].sound = aac;
        QVERIFY(cValidator::check(project).isEmpty());
        QCOMPARE(soundprobe::ffprobeRuns(), 1);
        QVERIFY(cValidator::check(project).isEmpty());
        QCOMPARE(soundprobe::ffprobeRuns(), 1);

        // Changed, it is asked again; now it holds no sound.
        QVERIFY(testhelpers::writeFile(aac, "no longer a sound"));
        const QList<cFinding> found = cValidator::check(project);
        // One more run for the changed file, although both stops report it.
        QCOMPARE(soundprobe::ffprobeRuns(), 2);
        QCOMPARE(described(found), (QStringList { "error sound-invalid 0 direct 0", "error sound-invalid 0 direct 1" }));
        QVERIFY2(found.at(0).message.contains(aac), qPrintable(found.at(0).message));
    }

    // The expected lengths belong to a single sphere: half its circumference, 20015114.4 m,
    // divided by 180 gives the 111195.08 m of one degree. The tolerance is set for each row.
    void sphereDistance_data()
    {
        QTest::addColumn<double>("lon1");
        QTest::addColumn<double>("lat1");
        QTest::addColumn<double>("lon2");
        QTest::addColumn<double>("lat2");
        QTest::addColumn<double>("metres");
        QTest::addColumn<double>("tolerance");
        QTest::newRow("same point") << 37.6 << 55.75 << 37.6 << 55.75 << 0.0 << 1e-9;
        QTest::newRow("a degree of latitude") << 10.0 << 0.0 << 10.0 << 1.0 << 111195.08 << 0.01;
        QTest::newRow("a degree of longitude on the equator") << -0.5 << 0.0 << 0.5 << 0.0 << 111195.08 << 0.01;
        // Meridians meet towards the poles: a degree of longitude at 60° is half as long.
        QTest::newRow("a degree of longitude at 60 degrees") << 0.0 << 60.0 << 1.0 << 60.0 << 55597.53 << 1.0;
        // The points are one degree apart across the line, although their longitudes differ by
        // 359.
        QTest::newRow("across the date line") << 179.5 << 0.0 << -179.5 << 0.0 << 111195.08 << 0.01;
        QTest::newRow("antipodes") << 0.0 << 0.0 << 180.0 << 0.0 << 20015114.4 << 1.0;
        // Ten metres are turned into degrees of latitude; the tolerance of a millimetre shows that
        // short distances are not lost in rounding.
        QTest::newRow("ten metres") << 37.6 << 55.75 << 37.6 << 55.75 + 10 / 111195.08 << 10.0 << 0.001;
    }

    void sphereDistance()
    {
        QFETCH(double, lon1);
        QFETCH(double, lat1);
        QFETCH(double, lon2);
        QFETCH(double, lat2);
        QFETCH(double, metres);
        QFETCH(double, tolerance);
        const double distance = ::sphereDistance(lon1, lat1, lon2, lat2);
        // A NaN result fails here too, because comparing it with the tolerance gives false.
        QVERIFY2(std::abs(distance - metres) <= tolerance, qPrintable(QString::number(distance, 'f', 3)));
        // Swapping the two points must not change the distance.
        QCOMPARE(::sphereDistance(lon2, lat2, lon1, lat1), distance);
    }
};

// Runs the tests with a QCoreApplication and needs no display. The moc file is included because
// the Q_OBJECT class is declared in this source and not in a header.
QTEST_GUILESS_MAIN(tst_validator)
#include "tst_validator.moc"
