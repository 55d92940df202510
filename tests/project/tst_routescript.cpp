/*
 * Writes routes, stops and projects as Lua text, compares that text with golden files, and reads
 * it back to see that the values survive. Reading runs the text in a Lua state of its own and
 * hands the resulting table to routeFromLua or stopFromLua. A deviceForm flag picks one of two
 * forms: the project form keeps identifiers and sound paths, while the device form maps the paths
 * to the device's folder and gives stops new identifiers. Writer and reader must be given the same
 * flag. Messages the readers log are checked too, so a cLogCapture has to exist before the read it
 * watches.
 */
#include "cluastate.h"
#include "projectfile.h"
#include "projecttesthelpers.h"
#include "routescript.h"

#include <QtTest>

#include <lua.hpp>

#include <cmath>
#include <functional>
#include <limits>

using namespace projecttest;

namespace {

// Runs the table text as the first entry of a list, as the project file
// holds routes and a branch holds stops, and hands the table to `read` on
// top of the stack.
bool readBack(const QString &table, const std::function<bool(lua_State *)> &read)
{
    cLuaState lua;
    // The closing brace stands on a line of its own, so a Lua comment at the end of the table text
    // could not swallow it. Text that fails to run counts as a failed read.
    if (!lua.run((QLatin1String("list = {\n") + table + QLatin1String("\n}\n")).toUtf8(), "test"))
        return false;
    if (lua.pushGlobal("list") != LUA_TTABLE)
        return false;
    // Lua lists count from 1. The list stays below its entry on the stack; an empty table text
    // leaves nil here, which the next check turns into a failed read.
    lua_rawgeti(lua.state(), -1, 1);
    if (!lua_istable(lua.state(), -1))
        return false;
    // Taken after both pushes, so the later comparison sees just what `read` leaves behind: one
    // field not popped gives top + 1 and fails the read even if the reader returned true.
    const int top = lua_gettop(lua.state());
    const bool ok = read(lua.state());
    // Readers leave the stack as they found it.
    return ok && lua_gettop(lua.state()) == top;
}

// Returns the route even after a failed read, so that tests can look at how far the reader got;
// success is reported through `ok`, which may be null.
cRoute routeRead(const QString &text, bool deviceForm, bool *ok = nullptr)
{
    cRoute route;
    const bool read = readBack(text, [&](lua_State *L) { return routeFromLua(route, L, deviceForm); });
    if (ok)
        *ok = read;
    return route;
}

cStop stopRead(const QString &text, bool deviceForm, bool *ok = nullptr)
{
    cStop stop;
    const bool read = readBack(text, [&](lua_State *L) { return stopFromLua(stop, L, deviceForm); });
    if (ok)
        *ok = read;
    return stop;
}

const char *const kStopId = "{aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee}";

// A stop table whose zone and other keys are `body`.
QString stopTable(const QString &body)
{
    // With an empty body the table ends in a comma, which Lua allows. Both arguments go in at one
    // pass, so a percent sign inside the body is not taken for a placeholder.
    return QStringLiteral("{ id = '%1', %2 }").arg(QLatin1String(kStopId), body);
}

// Lets a data row name a member by its Lua key. A name not listed gives an invalid QVariant, so a
// new field needs a line here before a row can ask for it.
QVariant fieldOf(const cStop &stop, const QString &name)
{
    const QHash<QString, QVariant> fields = {
        { QStringLiteral("name"), stop.name },
        { QStringLiteral("radius"), stop.radius },
        { QStringLiteral("lon"), stop.lon },
        { QStringLiteral("has_course"), stop.has_course },
        { QStringLiteral("course_value"), stop.course_value },
        { QStringLiteral("course_diff"), stop.course_diff },
        { QStringLiteral("is_key_stop"), stop.is_key_stop },
        { QStringLiteral("other_sounds"), stop.other_sounds },
    };
    return fields.value(name);
}

} // namespace

class tst_routescript : public QObject
{
    Q_OBJECT

private slots:
    // The rows hold finished text, compared whole with a fixture. A deliberate change in what the
    // writers produce therefore needs the fixtures changed with it, and identifiers are fixed here
    // to keep the output the same on each run.
    void goldenTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("golden");

        cRoute route;
        route.id = QUuid(QStringLiteral("{11111111-2222-3333-4444-555555555555}"));
        QTest::newRow("default route") << routeToLua(route, false) << QStringLiteral("route-default.lua");
        QTest::newRow("stop with every optional line")
            << stopToLua(fullStop(), false) << QStringLiteral("stop-full.lua");
        // The same fixture is read back in deviceFormGivesStopsNewIdentifiers, so it pins both the
        // writer and the reader.
        QTest::newRow("device form") << routeToLua(sampleRoute(), true) << QStringLiteral("route-device.lua");
        cProject project;
        project.id = QUuid(QStringLiteral("{99999999-8888-7777-6666-555555555555}"));
        QTest::newRow("fresh project") << projectToLua(project) << QStringLiteral("project-empty.stcr");
    }

    void goldenTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, golden);
        QCOMPARE(text, QString::fromUtf8(fixture(golden)));
    }

    // Route texts are taken from routeToLua itself, so this pins the frame around them: the
    // header, and the comma and empty line that follow the last route as well.
    void projectFileHoldsEachRouteFollowedByCommaAndEmptyLine()
    {
        cProject project;
        project.routes << sampleRoute() << cRoute();
        const QString text = projectToLua(project);
        // arg() works on the header before the routes are appended, so a percent sign in a route's
        // text cannot be replaced.
        const QString expected = QStringLiteral("project =\n{\n  id = '%1',\n  version = 1,\n\n  routes =\n  {\n\n")
                                     .arg(project.id.toString())
            + routeToLua(project.routes.at(0), false) + QStringLiteral(",\n\n")
            + routeToLua(project.routes.at(1), false) + QStringLiteral(",\n\n  }\n}\n");
        QCOMPARE(text, expected);
    }

    // The folder is dropped and the last extension becomes .wav: "D:/a/b/Track.01.MP3" loses the
    // folder, then ".MP3", and ends as "/sdmmc/stopcast/Track.01.wav". A name without an extension
    // gets none added.
    void devicePath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blank in name") << "C:/sounds/Stop 1.mp3"
                                       << "/sdmmc/stopcast/Stop 1.wav";
        QTest::newRow("only the last extension") << "D:/a/b/Track.01.MP3"
                                                 << "/sdmmc/stopcast/Track.01.wav";
        QTest::newRow("no extension") << "D:/a/noext"
                                      << "/sdmmc/stopcast/noext";
        QTest::newRow("dot in folder only") << "/home/u/dir.d/file"
                                            << "/sdmmc/stopcast/file";
        // The hyphen keeps "mp-3" from counting as an extension, so the name stays whole; a dot
        // with nothing after it is treated alike.
        QTest::newRow("extension not alphanumeric") << "x.mp-3"
                                                    << "/sdmmc/stopcast/x.mp-3";
        QTest::newRow("trailing dot") << "x."
                                      << "/sdmmc/stopcast/x.";
        QTest::newRow("already a device path") << "/sdmmc/sounds/a.wav"
                                               << "/sdmmc/stopcast/a.wav";
        // No sound must stay no sound, not turn into the bare device folder.
        QTest::newRow("empty stays empty") << ""
                                           << "";
    }

    void devicePath()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // The leading colons pick the free function; the plain name would find this slot, which
        // takes no arguments.
        QCOMPARE(::devicePath(path), expected);
    }

    // The result is the inside of a Lua list, without braces. The project form keeps empty entries
    // so that positions survive a round trip; the device form leaves them out and maps the
    // remaining paths.
    void otherSounds_data()
    {
        QTest::addColumn<QStringList>("sounds");
        QTest::addColumn<bool>("deviceForm");
        QTest::addColumn<QString>("expected");
        const QStringList withEmpty { QStringLiteral("a.mp3"), QString() };
        const QStringList fiveEmpty { QString(), QString(), QString(), QString(), QString() };
        QTest::newRow("project form keeps empty entries") << withEmpty << false << "'a.mp3', ''";
        QTest::newRow("device form drops them") << withEmpty << true << "'/sdmmc/stopcast/a.wav'";
        QTest::newRow("five empty, project form") << fiveEmpty << false << "'', '', '', '', ''";
        QTest::newRow("five empty, device form") << fiveEmpty << true << "";
        QTest::newRow("none") << QStringList() << false << "";
        // An unescaped quote would end the Lua string after "it".
        QTest::newRow("quote in path") << QStringList { QStringLiteral("it's.mp3") } << false << "'it\\'s.mp3'";
    }

    void otherSounds()
    {
        QFETCH(QStringList, sounds);
        QFETCH(bool, deviceForm);
        QFETCH(QString, expected);
        QCOMPARE(otherSoundsToLua(sounds, deviceForm), expected);
    }

    void numbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("8 significant digits") << 37.6199771234 << "37.619977";
        QTest::newRow("trailing zeros dropped") << 55.5 << "55.5";
        QTest::newRow("small magnitude") << 5e-05 << "5e-05";
        // Nine digits do not fit into eight, so 123456789 is written as 123456790 in exponent
        // form.
        QTest::newRow("large magnitude") << 123456789.0 << "1.2345679e+08";
        QTest::newRow("negative") << -33.5 << "-33.5";
        // Lua has no literal for infinity or NaN, so divisions that yield them are written, in
        // brackets to hold together inside a larger expression.
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "(1/0)";
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << "(-1/0)";
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "(0/0)";
    }

    void numbers()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(luaNumber(value), expected);
    }

    void nonFiniteCoordinatesStillRun_data()
    {
        QTest::addColumn<bool>("deviceForm");
        QTest::newRow("project form") << false;
        QTest::newRow("device form") << true;
    }

    void nonFiniteCoordinatesStillRun()
    {
        // "-inf" would be Lua's unary minus on an undefined global, so a file
        // holding it would no longer run.
        QFETCH(bool, deviceForm);
        cStop stop = fullStop();
        stop.lon = -std::numeric_limits<double>::infinity();
        stop.lat = std::numeric_limits<double>::quiet_NaN();
        bool ok = false;
        const cStop back = stopRead(stopToLua(stop, deviceForm), deviceForm, &ok);
        QVERIFY(ok);
        // The sign is checked apart, since isinf accepts both infinities; NaN does not equal even
        // itself and needs isnan.
        QVERIFY(std::isinf(back.lon) && back.lon < 0);
        QVERIFY(std::isnan(back.lat));
    }

    void roundTripKeepsHostileStrings_data()
    {
        QTest::addColumn<bool>("deviceForm");
        QTest::newRow("project form") << false;
        QTest::newRow("device form") << true;
    }

    // In the project form the route must come back as it was. In the device form the changes that
    // form makes on purpose are first applied to `expected`, so that difference() reports only the
    // unintended ones.
    void roundTripKeepsHostileStrings()
    {
        QFETCH(bool, deviceForm);
        cRoute route = hostileRoute();
        // Both values have eight significant digits, as many as luaNumber keeps, so writing them
        // through it loses nothing.
        route.direct.stops[0].lon = 12.345678;
        route.direct.stops[0].lat = -0.00012345678;
        bool ok = false;
        const cRoute back = routeRead(routeToLua(route, deviceForm), deviceForm, &ok);
        QVERIFY(ok);

        cRoute expected = route;
        if (deviceForm) {
            const auto toDevice = [](QString &path) { path = ::devicePath(path); };
            toDevice(expected.base_sound.current);
            toDevice(expected.base_sound.next);
            toDevice(expected.base_sound.last);
            const QList<QPair<cBranch *, const cBranch *>> branches
                = { { &expected.direct, &back.direct }, { &expected.reverse, &back.reverse } };
            for (const auto &branch : branches) {
                // Compared before the loop, which uses the expected list's indexes on the list
                // read back; a lost stop would otherwise be read past the end.
                QCOMPARE(branch.second->stops.size(), branch.first->stops.size());
                for (int i = 0; i < branch.first->stops.size(); ++i) {
                    cStop &stop = branch.first->stops[i];
                    const QUuid fresh = branch.second->stops.at(i).id;
                    // The new identifier cannot be predicted, so it is checked for being set and
                    // different, then copied into `expected` to let the comparison go on to the
                    // other fields.
                    QVERIFY(!fresh.isNull() && fresh != stop.id);
                    stop.id = fresh;
                    toDevice(stop.sound);
                    stop.other_sounds.removeAll(QString());
                    for (QString &sound : stop.other_sounds)
                        toDevice(sound);
                }
            }
            // Scaling up and down again may change the last bits of a double, so the expected
            // values take the same two steps.
            expected.direct.stops[0].lon = 12.345678 * 3600000.0 / 3600000.0;
            expected.direct.stops[0].lat = -0.00012345678 * 3600000.0 / 3600000.0;
        }
        QVERIFY2(difference(expected, back).isEmpty(), qPrintable(difference(expected, back)));
    }

    void bareStopLogsMissingOptionalKeys()
    {
        cStop stop;
        stop.id = QUuid::createUuid();
        stop.name = QStringLiteral("Plain");
        stop.sound = QStringLiteral("p.wav");
        cLogCapture log;
        bool ok = false;
        const cStop back = stopRead(stopToLua(stop, false), false, &ok);
        QVERIFY(ok);
        // The whole list is compared, which pins the order of the messages and shows that nothing
        // else is logged for a stop with just an identifier, name and sound.
        QCOMPARE(log.messages(),
            QStringList({ "full_name not found, skipping", "is_key_stop not found", "other_text not found",
                "other_sounds not found" }));
        // difference() takes routes, so each stop is wrapped in an otherwise default one.
        cRoute a, b;
        a.direct.stops << stop;
        b.direct.stops << back;
        QVERIFY2(difference(a, b).isEmpty(), qPrintable(difference(a, b)));
    }

    void stopConversions_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<QString>("logged");

        const QString zone = QStringLiteral("zone = { center = { lon = 1, lat = 2 }, radius = %1 }");
        QTest::newRow("radius truncated") << zone.arg(QLatin1String("35.9")) << "radius" << QVariant(35) << "";
        // Truncation gives -2 where rounding down would give -3.
        QTest::newRow("negative radius toward zero")
            << zone.arg(QLatin1String("-2.5")) << "radius" << QVariant(-2) << "";
        QTest::newRow("radius as numeric string") << zone.arg(QLatin1String("'12'")) << "radius" << QVariant(12) << "";
        // Converting a double beyond the range of int is undefined in C++, so the reader has to
        // clamp it first.
        QTest::newRow("radius beyond int saturates")
            << zone.arg(QLatin1String("1e300")) << "radius" << QVariant(std::numeric_limits<int>::max()) << "";
        QTest::newRow("radius not a number")
            << zone.arg(QLatin1String("'wide'")) << "radius" << QVariant(35) << "radius not found";
        QTest::newRow("name as number") << "name = 42"
                                        << "name" << QVariant(QStringLiteral("42")) << "";
        QTest::newRow("name missing") << ""
                                      << "name" << QVariant(QString()) << "name not found";
        // Lua itself would treat 1 as true, but the reader accepts real booleans only and keeps
        // the default.
        QTest::newRow("key stop as number") << "is_key_stop = 1"
                                            << "is_key_stop" << QVariant(false) << "is_key_stop not found";
        // This row and the next two break the path to the longitude one level deeper each time:
        // zone, center, lon. The log names the level that is missing and the default longitude
        // stays.
        QTest::newRow("no zone") << ""
                                 << "lon" << QVariant(37.619977) << "zone not found";
        QTest::newRow("no center") << "zone = { radius = 5 }"
                                   << "lon" << QVariant(37.619977) << "center not found";
        QTest::newRow("lon missing") << "zone = { center = { lat = 2 } }"
                                     << "lon" << QVariant(37.619977) << "lon not found";
        QTest::newRow("course present") << "zone = { course = { value = 90.7, diff = 10 } }"
                                        << "course_value" << QVariant(90) << "";
        QTest::newRow("course without diff") << "zone = { course = { value = 90 } }"
                                             << "course_diff" << QVariant(60) << "diff not found";
        // An empty course table is enough to switch the course on; the next row but one shows that
        // a number in its place is not.
        QTest::newRow("course sets has_course") << "zone = { course = {} }"
                                                << "has_course" << QVariant(true) << "value not found";
        QTest::newRow("course not a table") << "zone = { course = 5 }"
                                            << "has_course" << QVariant(false) << "";
        // The table and the boolean are skipped and the number becomes text, so five entries close
        // up to three.
        QTest::newRow("other sounds keep strings in order")
            << "other_sounds = { 'a', {}, 5, true, 'b' }"
            << "other_sounds" << QVariant(QStringList { QStringLiteral("a"), QStringLiteral("5"), QStringLiteral("b") })
            << "";
        QTest::newRow("other sounds not a table")
            << "other_sounds = 'a'"
            << "other_sounds" << QVariant(QStringList()) << "other_sounds not found";
    }

    void stopConversions()
    {
        QFETCH(QString, body);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        QFETCH(QString, logged);
        cLogCapture log;
        bool ok = false;
        const cStop stop = stopRead(stopTable(body), false, &ok);
        QVERIFY(ok);
        QCOMPARE(fieldOf(stop, field), expected);
        // An empty text means that the log is not checked, not that nothing was logged: these
        // short tables lack other keys, which may be logged as well.
        if (!logged.isEmpty())
            QVERIFY2(log.contains(logged), qPrintable(log.messages().join(QLatin1Char('\n'))));
    }

    void routeFlagsNeedBooleans()
    {
        cLogCapture log;
        bool ok = false;
        const cRoute route = routeRead(QStringLiteral("{ id = '%1', play_sound = 1, display_text = false, type = 7 }")
                                           .arg(QUuid::createUuid().toString()),
            false, &ok);
        QVERIFY(ok);
        // The number 1 is no boolean, so the flag keeps its default of true; the real false below
        // is taken.
        QVERIFY(route.play_sound);
        QVERIFY(!route.display_text);
        QCOMPARE(route.type, QStringLiteral("7"));
        QVERIFY(log.contains(QStringLiteral("play_sound not found")));
        QVERIFY(!log.contains(QStringLiteral("display_text not found")));
    }

    void projectFormNeedsIdentifiers()
    {
        {
            cLogCapture log;
            // Starts as true, so the check below can pass only if the reader reported the failure.
            bool ok = true;
            const cRoute route = routeRead(QStringLiteral("{ id = 5, name = 'n' }"), false, &ok);
            QVERIFY(!ok);
            // The identifier is read before the name, and its failure ends the reading.
            QVERIFY(route.name.isEmpty());
            QCOMPARE(log.messages(), QStringList({ "No ID for route" }));
        }
        {
            cLogCapture log;
            bool ok = true;
            // A missing key is logged as not found first; the number 5 above was found but is no
            // identifier, hence one message there and two here.
            const cRoute route = routeRead(QStringLiteral("{ name = 'n' }"), false, &ok);
            QVERIFY(!ok);
            QCOMPARE(log.messages(), QStringList({ "id not found", "No ID for route" }));
        }
        {
            // The failing stop stays in its branch, after those read before it.
            cLogCapture log;
            bool ok = true;
            const QString text = QStringLiteral("{ id = '%1', stops = { direct = { %2, { name = 'bad' }, %2 } } }")
                                     .arg(QUuid::createUuid().toString(), stopTable(QStringLiteral("name = 'good'")));
            const cRoute route = routeRead(text, false, &ok);
            QVERIFY(!ok);
            // Of good, bad, good the first two are held: reading ends at the bad one, whose name
            // is still empty because its identifier is read first.
            QCOMPARE(route.direct.stops.size(), 2);
            QCOMPARE(route.direct.stops.at(1).name, QString());
            QVERIFY(log.contains(QStringLiteral("No id for stop")));
        }
    }

    void deviceFormGivesStopsNewIdentifiers()
    {
        const cRoute original = sampleRoute();
        bool ok = false;
        const cRoute back = routeRead(QString::fromUtf8(fixture(QStringLiteral("route-device.lua"))), true, &ok);
        QVERIFY(ok);
        // The route keeps its identifier in the device form, unlike its stops.
        QCOMPARE(back.id, original.id);
        QCOMPARE(back.direct.stops.size(), 1);
        QCOMPARE(back.reverse.stops.size(), 1);
        const cStop &stop = back.direct.stops.at(0);
        QVERIFY(!stop.id.isNull() && stop.id != original.direct.stops.at(0).id);
        QVERIFY(back.reverse.stops.at(0).id != stop.id);
        // Compared as eight-digit text, because the values have been through the device form's
        // scaling and may differ in their last bits.
        QCOMPARE(QString::number(stop.lon, 'g', 8), QStringLiteral("37.619977"));
        QCOMPARE(QString::number(stop.lat, 'g', 8), QStringLiteral("55.753697"));
        QCOMPARE(QString::number(back.reverse.stops.at(0).lon, 'g', 8), QStringLiteral("5e-05"));
        QCOMPARE(stop.sound, QStringLiteral("/sdmmc/stopcast/Stop 1.wav"));
        QCOMPARE(back.base_sound.current, QStringLiteral("/sdmmc/stopcast/cur.wav"));
        QCOMPARE(back.direct.first, QStringLiteral("First alt"));
        QCOMPARE(back.reverse.last, QStringLiteral("Last alt"));

        // A route without an identifier gets one in the device form.
        const cRoute anonymous = routeRead(QStringLiteral("{ name = 'x' }"), true, &ok);
        QVERIFY(ok);
        QVERIFY(!anonymous.id.isNull());
    }
};

QTEST_GUILESS_MAIN(tst_routescript)
#include "tst_routescript.moc"
