// The program's own reader of project files and route scripts against the
// Lua reader: on every project file of the tests, on what the writer writes
// of random records, and on those texts mutated.
#include "canonicalreader.h"
#include "cprojectmanager.h"
#include "projectfile.h"
#include "projecttesthelpers.h"
#include "readercompare.h"
#include "routescript.h"
#include "textencoding.h"

#include <QDirIterator>
#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace projecttest;

namespace {

// With routeFunctions false the whole project is one Lua table; with true each route stands in a
// function of its own. The readers take bytes, hence the UTF-8.
QByteArray projectText(const cProject &project, bool routeFunctions)
{
    return projectToLua(project, routeFunctions).toUtf8();
}

// A route script assigns a single route table to the name route, so this text is compared with the
// project flag false.
QByteArray routeScriptText(const cRoute &route)
{
    return (QStringLiteral("route =\n") + routeToLua(route, true)).toUtf8();
}

// Records with what a writer finds hard: every escape, quotes, Cyrillic,
// zero bytes, empty and long strings, numbers at the edges of int and of
// double, NaN and the infinities, empty sounds among the other sounds.
class cRandomRecords
{
public:
    // The seed fixes all that is drawn from m_random. Identifiers come from QUuid::createUuid
    // instead, so a repeated seed gives the same records under other identifiers.
    explicit cRandomRecords(quint32 seed)
        : m_random(seed)
    {
    }

    cProject project()
    {
        cProject project;
        project.version = pick<int>({ 0, 1, 7, std::numeric_limits<int>::max() });
        // From 0 to 3 routes, so a project without routes comes up too.
        const int routes = int(m_random.bounded(4));
        for (int i = 0; i < routes; ++i)
            project.routes << route();
        // Imported twice: two routes with one identifier.
        if (routes > 1 && m_random.bounded(4) == 0)
            project.routes[1].id = project.routes[0].id;
        return project;
    }

    cRoute route()
    {
        cRoute route;
        route.id = QUuid::createUuid();
        route.name = text();
        route.short_name = text();
        // Half the routes have the type bidir, the others any text, the empty one included.
        route.type = m_random.bounded(2) ? QStringLiteral("bidir") : text();
        route.play_sound = m_random.bounded(2);
        route.display_text = m_random.bounded(2);
        route.base_sound = { text(), text(), text() };
        route.base_text = { text(), text(), text() };
        // The loop goes over pointers so that the stops land in the branches of the route itself
        // and not in copies.
        for (cBranch *branch : { &route.direct, &route.reverse }) {
            branch->first = text();
            branch->last = text();
            const int stops = int(m_random.bounded(5));
            for (int i = 0; i < stops; ++i)
                branch->stops << stop();
        }
        return route;
    }

private:
    // The list must hold at least one value, as the index runs from 0 to its size less one. The
    // type is named at the call so that mixed literals such as 180 and 1e-7 become one list of
    // double.
    template <typename T> T pick(std::initializer_list<T> values)
    {
        return *(values.begin() + m_random.bounded(int(values.size())));
    }

    // Joins 0 to 3 pieces, so neighbours form sequences that the list does not hold: a backslash
    // piece before an end piece gives \end. No piece drawn, or just the empty one, leaves an empty
    // string.
    QString text()
    {
        // QString() adds nothing, while QString(QChar(0)) is a string of one zero character, which
        // must not end the text early.
        static const QStringList pieces = { QString(), QStringLiteral("'"), QStringLiteral("\""),
            QStringLiteral("\\"), QStringLiteral("\n"), QStringLiteral("\r"), QStringLiteral("\\n"),
            QStringLiteral("\\'"), QStringLiteral("\t"), QStringLiteral("%1"), QStringLiteral("]]"),
            QStringLiteral("--"), QStringLiteral("end"), QStringLiteral("  "), QStringLiteral(","),
            QString::fromUtf8("Остановка «Центр»"), QString::fromUtf8("ё"), QString(QChar(0)),
            QStringLiteral("stop"), QStringLiteral("sounds/a.wav") };
        QString text;
        const int count = int(m_random.bounded(4));
        for (int i = 0; i < count; ++i)
            text += pieces.at(int(m_random.bounded(pieces.size())));
        // About one text in forty gets up to 19999 characters more. The letter 0x0416 takes two
        // bytes in UTF-8, so lengths in characters and in bytes differ.
        if (m_random.bounded(40) == 0)
            text += QString(int(m_random.bounded(20000)), QChar(m_random.bounded(2) ? 'x' : 0x0416));
        return text;
    }

    // One draw in four is an edge value, one a whole number, and two lie from -200 up to 200, so
    // beyond the ranges of longitude and latitude as well.
    double coordinate()
    {
        switch (m_random.bounded(4)) {
        case 0:
            return pick<double>({ 0.0, -0.0, std::nan(""), std::numeric_limits<double>::infinity(),
                -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::max(),
                -std::numeric_limits<double>::denorm_min(), 1e-7, 180, -90, 37.619977 });
        case 1:
            // The 32 random bits are taken as a signed number, so about half the values are
            // negative.
            return double(int(m_random.generate()));
        default:
            return (m_random.generateDouble() - 0.5) * 400;
        }
    }

    // Half the draws are edge values or common ones, the other half any int.
    int whole()
    {
        return m_random.bounded(2) ? pick<int>({ std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                                         0, -1, 1, 35, 360 })
                                   : int(m_random.generate());
    }

    cStop stop()
    {
        cStop stop;
        stop.id = QUuid::createUuid();
        stop.name = text();
        stop.full_name = text();
        stop.is_key_stop = m_random.bounded(2);
        stop.lon = coordinate();
        stop.lat = coordinate();
        stop.radius = whole();
        // The course numbers are filled whatever has_course says, so a stop without a course may
        // still carry numbers that are not zero.
        stop.has_course = m_random.bounded(2);
        stop.course_value = whole();
        stop.course_diff = whole();
        stop.sound = text();
        const int sounds = int(m_random.bounded(4));
        // At least half the sounds are empty, so that gaps occur at the start, in the middle and
        // at the end of the list, and lists of nothing but gaps.
        for (int i = 0; i < sounds; ++i)
            stop.other_sounds << (m_random.bounded(2) ? QString() : text());
        stop.other_text = text();
        return stop;
    }

    QRandomGenerator m_random;
};

// Small changes of a text, as a hand edit or a damaged file makes them.
QByteArray mutated(QByteArray text, QRandomGenerator &random)
{
    // Mostly bytes that mean something in the written form. The last two, 0x80 and 0xd0, are
    // halves of two-byte UTF-8 characters, so an insertion can make the text invalid UTF-8.
    static const QByteArray bytes = QByteArrayLiteral(" '\\\"-0.5e}{,\n=()x\x80\xd0");
    const int changes = 1 + int(random.bounded(3));
    // A removal can empty the text, and a position can be drawn only from a text with at least one
    // byte.
    for (int i = 0; i < changes && !text.isEmpty(); ++i) {
        const int at = int(random.bounded(text.size()));
        const char byte = bytes.at(int(random.bounded(bytes.size())));
        switch (random.bounded(4)) {
        case 0:
            // One to four bytes go, fewer at the end of the text. The cut may fall inside a
            // character or an escape.
            text.remove(at, 1 + int(random.bounded(4)));
            break;
        case 1:
            text.insert(at, byte);
            break;
        case 2:
            text[at] = byte;
            break;
        default:
            // Copies up to 39 bytes from anywhere in the text to another place, which can repeat
            // keys or braces. A length of 0 changes nothing, so a mutated text may equal the one
            // it came from.
            text.insert(at, text.mid(int(random.bounded(text.size())), int(random.bounded(40))));
        }
    }
    return text;
}

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills the rows for the test of
// the same name. Most tests rest on readercompare::disagreement, which gives an empty string when
// both readers agree.
class tst_ownform : public QObject
{
    Q_OBJECT

private slots:
    // Every project file and route script among the tests' files.
    void filesOfTheTests()
    {
        // Counts readings, not files: each file is tried twice.
        int read = 0;
        QDirIterator files(testhelpers::fixture(QStringLiteral("project")), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (path.contains(QStringLiteral("/evt/")) || path.contains(QStringLiteral("/gtfs/")))
                continue;
            const QByteArray text = textencoding::utf8FileText(readFile(path), path);
            // Each text is read as a project and as a route script, whatever the file is. The
            // readers must agree on the wrong kind as well.
            for (const bool project : { true, false }) {
                bool ownRead = false;
                // Agreement alone does not show that the program's own reader took the text, as a
                // text left to Lua is no disagreement. ownRead tells the two apart.
                const QString disagreement = readercompare::disagreement(text, project, &ownRead);
                QVERIFY2(disagreement.isEmpty(), qPrintable(path + QStringLiteral(": ") + disagreement));
                read += ownRead ? 1 : 0;
            }
        }
        // The empty project and the small one of the fuzzer's seeds are the writer's.
        QVERIFY2(read >= 2, qPrintable(QString::number(read)));
    }

    // What the writer writes, the program's own reader reads, as Lua does.
    void randomRecords()
    {
        // A new seed on each run covers other records each time; a failure names it so that the
        // run can be repeated.
        const quint32 seed = QRandomGenerator::global()->generate();
        cRandomRecords records(seed);
        // All rounds draw from one generator, so round 7 can be repeated only by running the
        // rounds before it from the same seed.
        for (int round = 0; round < 300; ++round) {
            const cProject project = records.project();
            // The flag beside each text tells the comparison whether it is a project (true) or a
            // route script (false).
            QList<QPair<QByteArray, bool>> texts
                = { { projectText(project, false), true }, { projectText(project, true), true } };
            for (const cRoute &route : project.routes)
                texts.append({ routeScriptText(route), false });
            for (const auto &text : texts) {
                bool ownRead = false;
                const QString disagreement = readercompare::disagreement(text.first, text.second, &ownRead);
                // The message is joined with + after the numbers are filled in, because a text may
                // itself hold %1, which a later arg would replace.
                const QString where = QStringLiteral("seed %1, round %2: ").arg(seed).arg(round);
                QVERIFY2(disagreement.isEmpty(), qPrintable(where + disagreement));
                // Stricter than for mutated texts: here the program's own reader may leave nothing
                // to Lua.
                QVERIFY2(ownRead, qPrintable(where + QString::fromUtf8(text.first.left(2000))));
            }
        }
    }

    // A changed text is either left to Lua or read as Lua reads it.
    void mutatedTexts()
    {
        const quint32 seed = QRandomGenerator::global()->generate();
        // The mutations have a generator of their own, so the number of draws they take does not
        // shift the records made from the same seed.
        QRandomGenerator random(seed);
        cRandomRecords records(seed);
        int ownRead = 0;
        for (int round = 0; round < 150; ++round) {
            cProject project = records.project();
            // The third text below is the script of the first route, so there must be one.
            if (project.routes.isEmpty())
                project.routes << records.route();
            const QByteArray texts[]
                = { projectText(project, false), projectText(project, true), routeScriptText(project.routes.first()) };
            for (int i = 0; i < 3; ++i) {
                for (int change = 0; change < 8; ++change) {
                    // Each change starts from the written text again, so a text has at most three
                    // mutations. In all 150 * 3 * 8 = 3600 texts are compared.
                    const QByteArray text = mutated(texts[i], random);
                    bool read = false;
                    // Texts 0 and 1 are projects in the two forms, text 2 is a route script.
                    const QString disagreement = readercompare::disagreement(text, i < 2, &read);
                    QVERIFY2(disagreement.isEmpty(),
                        qPrintable(QStringLiteral("seed %1: %2\n").arg(seed).arg(disagreement)
                            + QString::fromUtf8(text.left(3000))));
                    ownRead += read ? 1 : 0;
                }
            }
        }
        // Changes inside strings and numbers keep the form.
        QVERIFY(ownRead > 0);
    }

    // The form the writer does not write is left to Lua, whatever it means.
    void otherFormsLeftToLua_data()
    {
        // Each row gives a piece of the written text and what replaces it. The piece must match to
        // the space, so a change of the writer's layout needs a change here.
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::newRow("a comment") << QByteArray("  version = 1,\n") << QByteArray("  version = 1, -- v\n");
        QTest::newRow("other spacing") << QByteArray("name  = ") << QByteArray("name = ");
        // The sum is 35 again: equal values are not enough, the spelling must be the writer's.
        QTest::newRow("an expression") << QByteArray("radius = 35") << QByteArray("radius = 30 + 5");
        QTest::newRow("another order") << QByteArray("        sound = 's',\n        other_text = 't',\n")
                                       << QByteArray("        other_text = 't',\n        sound = 's',\n");
        // Lua reads the digits after the backslash as a decimal code, and 110 is the letter n, so
        // the string stays the same.
        QTest::newRow("an escape Lua knows") << QByteArray("name  = 'n'") << QByteArray("name  = '\\110'");
        // 0x23 is 2 * 16 + 3 = 35, the same radius.
        QTest::newRow("a hexadecimal number") << QByteArray("radius = 35") << QByteArray("radius = 0x23");
        QTest::newRow("a double-quoted string") << QByteArray("name  = 'n'") << QByteArray("name  = \"n\"");
        QTest::newRow("a key twice") << QByteArray("        sound = 's',\n")
                                     << QByteArray("        sound = 's',\n        sound = 'u',\n");
        QTest::newRow("no trailing line feed") << QByteArray("  }\n}\n") << QByteArray("  }\n}");
        QTest::newRow("a null identifier") << QByteArray("{11111111-2222-3333-4444-555555555555}")
                                           << QByteArray("{00000000-0000-0000-0000-000000000000}");
        // The last group has 11 digits instead of 12.
        QTest::newRow("a short identifier") << QByteArray("{11111111-2222-3333-4444-555555555555}")
                                            << QByteArray("{11111111-2222-3333-4444-55555555555}");
        QTest::newRow("a number run into a name") << QByteArray("radius = 35") << QByteArray("radius = 35x");
    }

    void otherFormsLeftToLua()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        cProject project;
        cRoute route = sampleRoute();
        route.id = QUuid(QStringLiteral("{11111111-2222-3333-4444-555555555555}"));
        // These values are the ones the rows look for, so the two must be changed together. The
        // row with another order also needs the lines of sound and other_text next to each other.
        route.direct.stops.first().name = QStringLiteral("n");
        route.direct.stops.first().sound = QStringLiteral("s");
        route.direct.stops.first().other_text = QStringLiteral("t");
        route.direct.stops.first().other_sounds.clear();
        route.direct.stops.first().radius = 35;
        project.routes << route;
        const QByteArray text = projectText(project, false);
        // Without this check a row whose piece is absent would replace nothing and test the
        // unchanged text.
        QVERIFY2(text.contains(from), text.constData());
        cProject read;
        // The unchanged text must read first, so that the refusal below can come only from the
        // row's change.
        QCOMPARE(int(canonical::readProject(text, read)), int(canonical::Result::Read));
        const QByteArray changed = QByteArray(text).replace(from, to);
        QCOMPARE(int(canonical::readProject(changed, read)), int(canonical::Result::NotCanonical));
        // The reading above filled this same record, so this also shows that a refusal leaves none
        // of the earlier routes in it.
        QVERIFY(read.routes.isEmpty());
    }

    // Lua keeps one constant for 0 and -0 in a function: the first one's.
    void zerosTakeTheSignOfTheFirst_data()
    {
        QTest::addColumn<bool>("routeFunctions");
        QTest::newRow("one table") << false;
        QTest::newRow("a function per route") << true;
    }

    void zerosTakeTheSignOfTheFirst()
    {
        QFETCH(bool, routeFunctions);
        cProject project;
        // The longitudes 1 and 2 only mark the two places where the zeros are put in below.
        for (const double lon : { 1.0, 2.0 }) {
            cRoute route = sampleRoute();
            route.direct.stops.first().lon = lon;
            project.routes << route;
        }
        // The writer never writes -0; a hand edit may.
        const QByteArray text = projectText(project, routeFunctions)
                                    .replace("lon = 1,", "lon = -0,")
                                    .replace("lon = 2,", "lon = 0,");
        // As -0 and 0 compare equal, the signs are checked on their own with std::signbit.
        QVERIFY(readercompare::disagreement(text, true).isEmpty());
        const readercompare::cReading lua = readercompare::byLua(text, true);
        cProject own;
        QCOMPARE(int(canonical::readProject(text, own)), int(canonical::Result::Read));
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(own.routes[i].direct.stops[0].lon, 0.0);
            QCOMPARE(std::signbit(own.routes[i].direct.stops[0].lon),
                std::signbit(lua.project.routes[i].direct.stops[0].lon));
        }
        QVERIFY(std::signbit(own.routes[0].direct.stops[0].lon));
        // In one table the second zero takes the sign of the first and becomes -0. In a function
        // of its own it meets no earlier zero and stays 0.
        QCOMPARE(std::signbit(own.routes[1].direct.stops[0].lon), !routeFunctions);
    }

    // A text of one table with more distinct constants than Lua takes is
    // Lua's to refuse; each route in a function of its own reads.
    void pastTheConstantLimit()
    {
        cProject project;
        for (int r = 0; r < 2; ++r) {
            cRoute route = sampleRoute();
            route.id = QUuid::createUuid();
            route.direct.stops.clear();
            route.reverse.stops.clear();
            // Seven constants of its own in each stop.
            for (int i = 0; i < 20000; ++i) {
                cStop stop;
                stop.id = QUuid::createUuid();
                const QString n = QStringLiteral("%1-%2").arg(r).arg(i);
                stop.name = QStringLiteral("n") + n;
                stop.full_name = QStringLiteral("f") + n;
                stop.sound = QStringLiteral("s") + n;
                stop.other_text = QStringLiteral("t") + n;
                // Longitudes run from 0 to 39999 and latitudes from -1 down to -40000, so no
                // number serves for two constants.
                stop.lon = r * 20000 + i;
                stop.lat = -(r * 20000 + i) - 1;
                route.direct.stops << stop;
            }
            project.routes << route;
        }
        // Two routes of 20000 stops with 7 constants each make 280000, too many for one table.
        // Each route alone has 140000, which a function of its own can hold.
        QVERIFY(!canonical::fitsOneTable(project));
        cProject read;
        QCOMPARE(int(canonical::readProject(projectText(project, false), read)), int(canonical::Result::NotCanonical));
        QCOMPARE(int(canonical::readProject(projectText(project, true), read)), int(canonical::Result::Read));
        QCOMPARE(read.routes.size(), 2);
        // A save writes the text that its own reader reads.
        QCOMPARE(projectFileBytes(project), projectText(project, true));

        // The same stops twice are the same constants: one table holds them.
        project.routes[1].direct.stops = project.routes[0].direct.stops;
        // Sharing the stops brings the count back to about 140000, though the text still lists
        // 40000 stops: distinct constants count, not records.
        QVERIFY(canonical::fitsOneTable(project));
        QCOMPARE(int(canonical::readProject(projectText(project, false), read)), int(canonical::Result::Read));
        // projectFileBytes takes the single table when it fits and a function per route when it
        // does not.
        QCOMPARE(projectFileBytes(project), projectText(project, false));
    }

    // Opening says once which reader read the file.
    void whichReaderIsLogged_data()
    {
        QTest::addColumn<bool>("handEdited");
        QTest::newRow("as written") << false;
        QTest::newRow("hand-edited") << true;
    }

    void whichReaderIsLogged()
    {
        QFETCH(bool, handEdited);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("p.stcr"));
        cProject project;
        project.routes << sampleRoute() << hostileRoute();
        QByteArray text = projectText(project, false);
        // A comment line changes no value but takes the text out of the program's own form, so Lua
        // has to read it.
        if (handEdited)
            text.prepend("-- edited\n");
        QVERIFY(testhelpers::writeFile(file, text));
        cLogCapture log;
        cProjectManager manager;
        QVERIFY(manager.openProject(file));
        // Both rows are held against Lua's reading, so the project must be the same whichever
        // reader the manager used.
        const cProject byLua = readercompare::byLua(text, true).project;
        QVERIFY2(difference(byLua, manager.project()).isEmpty(), qPrintable(difference(byLua, manager.project())));
        const QStringList own = log.messages().filter(QStringLiteral("Read in the program's own form:"));
        const QStringList lua = log.messages().filter(QStringLiteral("Read by the Lua interpreter:"));
        // One message from the reader used and none from the other; a file read by Lua must not be
        // logged as read in the own form too.
        QCOMPARE(own.size(), handEdited ? 0 : 1);
        QCOMPARE(lua.size(), handEdited ? 1 : 0);
        QVERIFY((handEdited ? lua : own).first().endsWith(file));
    }

    // A large file gives the text it has read back while it is read; found
    // not in the program's form only at its end, it is read by Lua from the
    // file again, whole.
    void largeFileLeftToLuaAtItsEnd()
    {
        cProject project;
        cRoute route = sampleRoute();
        for (int r = 0; r < 120; ++r) {
            route.id = QUuid::createUuid();
            route.direct.stops.clear();
            for (int i = 0; i < 500; ++i) {
                // The direct branch has just been cleared, so the pattern comes from the reverse
                // one, which stays as it was.
                cStop stop = route.reverse.stops.first();
                stop.id = QUuid::createUuid();
                stop.name = QStringLiteral("stop %1 of %2").arg(i).arg(r);
                route.direct.stops << stop;
            }
            project.routes << route;
        }
        const QByteArray text = projectText(project, true);
        // The test means something only for a large text. If the written form gets shorter, this
        // fails instead of letting a small file pass; raise the number of stops then.
        QVERIFY2(text.size() > 17 * 1024 * 1024, qPrintable(QString::number(text.size())));
        QTemporaryDir dir;
        const QString own = dir.filePath(QStringLiteral("own.stcr"));
        const QString edited = dir.filePath(QStringLiteral("edited.stcr"));
        QVERIFY(testhelpers::writeFile(own, text));
        // The added line is at the very end, so everything before it is still in the program's own
        // form.
        QVERIFY(testhelpers::writeFile(edited, text + "-- edited\n"));
        cProjectManager ownRead;
        QVERIFY(ownRead.openProject(own));
        // The capture starts after the first file is opened, so the count below concerns the
        // edited one alone.
        cLogCapture log;
        cProjectManager luaRead;
        QVERIFY(luaRead.openProject(edited));
        QCOMPARE(log.messages().filter(QStringLiteral("Read by the Lua interpreter:")).size(), 1);
        QVERIFY2(difference(ownRead.project(), luaRead.project()).isEmpty(),
            qPrintable(difference(ownRead.project(), luaRead.project())));
    }

    // The records of a file in the program's own form count against the
    // same bounds as the interpreter's: past them, the file is refused with
    // the reason a hand-edited copy gets, and nothing is read.
    void recordsWithinTheBounds()
    {
        cProject project;
        cRoute route = sampleRoute();
        for (int i = 0; i < 400; ++i) {
            cStop stop = route.direct.stops.first();
            stop.id = QUuid::createUuid();
            route.direct.stops << stop;
        }
        project.routes << route;
        const QByteArray text = projectText(project, false);
        QTemporaryDir dir;
        const QString own = dir.filePath(QStringLiteral("own.stcr"));
        const QString edited = dir.filePath(QStringLiteral("edited.stcr"));
        QVERIFY(testhelpers::writeFile(own, text));
        QVERIFY(testhelpers::writeFile(edited, "-- edited\n" + text));
        // Room for the interpreter's tables, not for the records as well.
        const cLuaLimits limits([&](cLuaState::Limits &l) { l.memory = std::size_t(text.size()) / 4; });
        QStringList reasons;
        for (const QString &file : { own, edited }) {
            cProjectManager manager;
            QString reason;
            QVERIFY(!manager.openProject(file, &reason));
            QVERIFY(manager.project().routes.isEmpty());
            reasons << reason;
        }
        // Two empty reasons would also be equal, so the first must say something.
        QVERIFY(!reasons.first().isEmpty());
        QCOMPARE(reasons.first(), reasons.last());
    }

    // A cancel ends the reading of a large file in the program's own form.
    void cancelStopsTheReading()
    {
        cProject project;
        cRoute route = sampleRoute();
        for (int i = 0; i < 3000; ++i)
            route.direct.stops << route.direct.stops.first();
        project.routes << route;
        int asked = 0;
        cProject read;
        // The reader asks this function whether to stop. It answers no twice and yes from the
        // third time on, so the reader has to ask at least three times within this one route.
        QCOMPARE(int(canonical::readProject(projectText(project, false), read, [&asked]() { return ++asked > 2; })),
            int(canonical::Result::Stopped));
        // The stops read before the cancel are not handed over as a partial project.
        QVERIFY(read.routes.isEmpty());
    }
};

// The tests need an event loop's application object but no windows, so they run without a display.
QTEST_GUILESS_MAIN(tst_ownform)
#include "tst_ownform.moc"
