/*
 * Checks how the text of an .evt file becomes a route of a project, and what stays untouched when
 * that fails. Small builders put event and list texts together, write() stores them in a temporary
 * directory, and cProjectManager::importRouteEvt() reads them back; routeText() then flattens the
 * resulting route into one line that a table row can state in full. Other cases compare the
 * importer's reading with that of the patterns, or call the scanning steps and cFileLoad directly
 * to see limits, deadlines and cancels take effect. Limits and translators outlive a single
 * import, so a case that changes them puts the usual ones back before its first check on the
 * results.
 */
#include "cfileload.h"
#include "cluastate.h"
#include "cprojectmanager.h"
#include "evtimport.h"
#include "evtpatterns.h"
#include "projectfile.h"
#include "projecttesthelpers.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTranslator>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/stat.h>
#endif

#include <memory>

using namespace projecttest;

namespace {

// One event with the given pieces; the defaults make a complete one.
QString evtEvent(const QString &name = QStringLiteral("Stop A"),
    const QString &zone = QStringLiteral("<zone shape=circle><radius> 40 </radius>"
                                         "<point lat=55.75 lon=37.62></point></zone>"),
    const QString &reaction = QStringLiteral("<reaction logic=rise>"
                                             "<play file=sounds/a.wav volume=1></play></reaction>"))
{
    // The three pieces go in with one arg() call, which replaces the markers in a single pass, so
    // a percent sign inside a piece is not taken for a marker.
    return QStringLiteral("  <event>\n    <name>%1</name>\n    %2\n    %3\n  </event>\n").arg(name, zone, reaction);
}

QString eventList(const QString &events, const QString &name = QStringLiteral("Route 7"))
{
    // A null name leaves the element out altogether, while an empty but non-null one would still
    // write an empty name element. The rows on a missing name therefore pass QString().
    const QString nameElement = name.isNull() ? QString() : QStringLiteral("  <name>%1</name>\n").arg(name);
    return QStringLiteral("<eventlist id=1>\n%1%2</eventlist>\n").arg(nameElement, events);
}

// Takes the opening tag as written by the caller, so that a row can vary its case, blanks and
// attributes, and adds the closing tag.
QString zone(const QString &tag, const QString &inside)
{
    return tag + inside + QStringLiteral("</zone>");
}

// Gives a stop as name@lat,lon, radius and sounds, for example "S@1,2 r5 /sdmmc/sounds/a.wav".
// Without a sound the text ends in a blank, which is why some expected lines hold two blanks
// before "R:".
QString stopText(const cStop &stop)
{
    // Ten significant digits keep coordinates such as 55.75 exact in the text and print whole ones
    // without a fraction: 37 stays "37".
    QString text = QStringLiteral("%1@%2,%3 r%4 %5")
                       .arg(stop.name, QString::number(stop.lat, 'g', 10), QString::number(stop.lon, 'g', 10))
                       .arg(stop.radius)
                       .arg(stop.sound);
    // Further sounds follow the first in their stored order, each after a plus sign, so a wrong
    // order shows up as a different text.
    for (const QString &other : stop.other_sounds)
        text += QLatin1Char('+') + other;
    return text;
}

// Joins the stops in branch order. A branch without stops gives an empty text, so a route with no
// stops at all ends in "D:  R: ".
QString branchText(const cBranch &branch)
{
    QStringList stops;
    for (const cStop &stop : branch.stops)
        stops << stopText(stop);
    return stops.join(QStringLiteral("; "));
}

// The route as one line: names, base texts, then the stops of each branch.
QString routeText(const cRoute &route)
{
    return QStringLiteral("%1/%2 [%3|%4|%5] D: %6 R: %7")
        .arg(route.name, route.short_name, route.base_text.current, route.base_text.next, route.base_text.last,
            branchText(route.direct), branchText(route.reverse));
}

// The base texts in the source language, in the bracketed form routeText() prints. They match only
// while no translator is installed.
const char *const kTexts = "[Stop: |Next: |. Last]";

// `count` complete events on one line each, every stop with a name, a place
// and a sound of its own.
QString distinctEvents(int count)
{
    // One arg() call fills every %1 of the event: for i = 7 the stop is S7 at 1.7, 2.7 with the
    // sound s7.wav. The events hold no line breaks, so a log shows them unchanged.
    QString events;
    for (int i = 0; i < count; ++i)
        events += QStringLiteral("<event><name>S%1</name><zone shape=circle><radius>5</radius>"
                                 "<point lat=1.%1 lon=2.%1></point></zone><reaction logic=rise>"
                                 "<play file=s%1.wav v=1></play></reaction></event>")
                      .arg(i);
    return events;
}

// The message of a route that no project file could hold.
const char *const kTooLarge
    = "The route is too large for a project file: Lua could not load it again (constant table overflow).";

} // namespace

class tst_evtimport : public QObject
{
    Q_OBJECT

private:
    // Shared by the test functions and removed with its contents when the test object goes. Files
    // other than route.evt get names of their own, so that write() does not replace them.
    QTemporaryDir m_dir;

    // Each call uses the same file name, so a text has to be imported before the next one is
    // written. On failure the path is empty, which keeps an import from quietly reading the text
    // of an earlier row.
    QString write(const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("route.evt"));
        return writeFile(path, bytes) ? path : QString();
    }

private slots:
    // Rows of the import test. What kind of result a row wants is told by its expected text: one
    // that starts with "Route should" or equals kTooLarge means a refused import, anything else is
    // the line of the imported route.
    void import_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // the route as routeText() gives it, or the error text

        // The file attribute says sounds/a.wav; the import puts /sdmmc/ before it.
        const QString a = QStringLiteral("Stop A@55.75,37.62 r40 /sdmmc/sounds/a.wav");
        // Ends right after "D: ", so that rows append the direct stops and then " R: ". The list's
        // name serves as both the long and the short name.
        const QString route = QStringLiteral("Route 7/Route 7 %1 D: ").arg(QLatin1String(kTexts));

        // A single event list fills the direct branch and leaves the reverse one empty.
        QTest::newRow("one branch") << eventList(evtEvent()) << route + a + " R: ";
        // The second list becomes the reverse branch, and its name "Back" shows up nowhere in the
        // result. The copy QString(a) is needed because replace() changes the string it is called
        // on.
        QTest::newRow("two branches, the second name unused")
            << eventList(evtEvent()) + eventList(evtEvent(QStringLiteral("Stop B")), QStringLiteral("Back"))
            << route + a + " R: " + QString(a).replace(QLatin1String("Stop A"), QLatin1String("Stop B"));
        QTest::newRow("three branches") << eventList(evtEvent()) + eventList(evtEvent()) + eventList(evtEvent())
                                        << "Route should have 1 or 2 branches, but found 3 branches.";
        // Branches are counted by event lists, so a complete event outside any list counts for
        // nothing.
        QTest::newRow("no branch") << evtEvent() << "Route should have 1 or 2 branches, but found 0 branches.";
        QTest::newRow("no name of its own: the first event's")
            << eventList(evtEvent(), QString()) << "Stop A/Stop A " + QString::fromLatin1(kTexts) + " D: " + a + " R: ";
        // The event's name element is never closed, so there is no name to fall back on. The base
        // texts then stay empty too, yet the import itself succeeds.
        QTest::newRow("no name at all: no names nor texts")
            << QStringLiteral("<eventlist>\n<event><name>x</event>\n</eventlist>") << "/ [||] D:  R: ";
        // The second event has a bare zone tag without a circle and is left out, while its
        // neighbours 1 and 3 keep their order.
        QTest::newRow("events in order, incomplete ones dropped")
            << eventList(evtEvent(QStringLiteral("1")) + evtEvent(QStringLiteral("2"), QStringLiteral("<zone>"))
                   + evtEvent(QStringLiteral("3")))
            << route + "1@55.75,37.62 r40 /sdmmc/sounds/a.wav; 3@55.75,37.62 r40 /sdmmc/sounds/a.wav R: ";
        QTest::newRow("apostrophe kept") << eventList(evtEvent(QStringLiteral("O'Hara")))
                                         << route + "O'Hara@55.75,37.62 r40 /sdmmc/sounds/a.wav R: ";

        const QString inside = QStringLiteral("<radius>40</radius><point lat=55.75 lon=37.62></point>");
        // The shape is compared with its case. An event whose zone is not recognised is dropped,
        // but the route is still imported, here with no stops.
        QTest::newRow("shape in capitals")
            << eventList(evtEvent(QStringLiteral("S"), zone(QStringLiteral("<zone shape=Circle>"), inside)))
            << route + " R: ";
        QTest::newRow("another shape") << eventList(
            evtEvent(QStringLiteral("S"), zone(QStringLiteral("<zone shape=polygon>"), inside)))
                                       << route + " R: ";
        // Only blanks may stand between the shape and the end of the tag; a further attribute
        // makes the zone unrecognised.
        QTest::newRow("attribute after the shape")
            << eventList(evtEvent(QStringLiteral("S"), zone(QStringLiteral("<zone shape=circle id=3>"), inside)))
            << route + " R: ";
        QTest::newRow("blanks around the shape")
            << eventList(evtEvent(QStringLiteral("S"), zone(QStringLiteral("<zone  shape = circle >"), inside)))
            << route + "S@55.75,37.62 r40 /sdmmc/sounds/a.wav R: ";
        // A minus sign is not accepted in a coordinate, so the point does not match and the whole
        // event goes, unlike a malformed number made of digits and dots, which gives 0.
        QTest::newRow("negative latitude") << eventList(evtEvent(QStringLiteral("S"),
            zone(QStringLiteral("<zone shape=circle>"),
                QStringLiteral("<radius>40</radius><point lat=-55.75 lon=37.62></point>"))))
                                           << route + " R: ";
        QTest::newRow("no radius") << eventList(evtEvent(QStringLiteral("S"),
            zone(QStringLiteral("<zone shape=circle>"), QStringLiteral("<point lat=1 lon=2></point>"))))
                                   << route + " R: ";
        // Both values have the accepted form, digits or digits with dots, so the event is kept.
        // Only the conversion fails: 99999999999 exceeds a 32-bit int and 55.7.1 is no number, and
        // each becomes 0.
        QTest::newRow("radius too large gives 0, bad latitude gives 0") << eventList(evtEvent(QStringLiteral("S"),
            zone(QStringLiteral("<zone shape=circle>"),
                QStringLiteral("<radius>99999999999</radius><point lat=55.7.1 lon=37></point>"))))
                                                                        << route + "S@0,37 r0 /sdmmc/sounds/a.wav R: ";
        QTest::newRow("last point wins") << eventList(evtEvent(QStringLiteral("S"),
            zone(QStringLiteral("<zone shape=circle>"),
                QStringLiteral("<radius>5</radius><point lat=1 lon=2></point>"
                               "<point lat=3 lon=4></point>"))))
                                         << route + "S@3,4 r5 /sdmmc/sounds/a.wav R: ";
        // Four plays give three sounds: a-b.wav is passed over for its hyphen, and the repeated
        // slashes of /x//y.wav shrink to one behind /sdmmc. The line break before the last closing
        // tag does no harm.
        QTest::newRow("plays in order, device paths, hyphen skipped")
            << eventList(evtEvent(QStringLiteral("S"),
                   QStringLiteral("<zone shape=circle><radius>5</radius>"
                                  "<point lat=1 lon=2></point></zone>"),
                   QStringLiteral("<reaction logic=rise><play file=sounds/a.wav v=1></play>"
                                  "<play file=a-b.wav v=1></play><play file=/x//y.wav v=1></play>"
                                  "<play file=c.wav v=1>\n</play></reaction>")))
            << route + "S@1,2 r5 /sdmmc/sounds/a.wav+/sdmmc/x/y.wav+/sdmmc/c.wav R: ";
        // The play needs something after the file name to count. The event stays without it, as a
        // stop with no sound.
        QTest::newRow("play without a further attribute skipped") << eventList(evtEvent(QStringLiteral("S"),
            QStringLiteral("<zone shape=circle><radius>5</radius>"
                           "<point lat=1 lon=2></point></zone>"),
            QStringLiteral("<reaction logic=rise><play file=a.wav></play></reaction>")))
                                                                  << route + "S@1,2 r5  R: ";
        // Without a reaction on rise the event is incomplete and dropped, where the row above
        // keeps its stop and loses only the sound.
        QTest::newRow("reaction on fall") << eventList(evtEvent(QStringLiteral("S"),
            QStringLiteral("<zone shape=circle>"
                           "<radius>5</radius><point lat=1 lon=2></point></zone>"),
            QStringLiteral("<reaction logic=fall></reaction>")))
                                          << route + " R: ";
        // If the text behind the NUL byte were read, there would be three lists and the import
        // would be refused.
        QTest::newRow("NUL byte ends the text")
            << eventList(evtEvent()) + QChar(0) + eventList(evtEvent()) + eventList(evtEvent()) << route + a + " R: ";

        // Malformed files that the patterns, tried again from every opening
        // tag, would take hours to read.
        const QString zoneHead = QStringLiteral("<zone shape=circle><radius>5</radius>");
        QTest::newRow("event list opened 100,000 times") << QStringLiteral("<eventlist>").repeated(100000)
                                                         << "Route should have 1 or 2 branches, but found 0 branches.";
        // The zone never gets a usable point, so the single event is dropped.
        QTest::newRow("point without lat 150,000 times") << eventList(
            evtEvent(QStringLiteral("S"), zoneHead + QStringLiteral("<point ").repeated(150000) + "</zone>"))
                                                         << route + " R: ";
        // The list is closed but none of its events is, so a named route without stops comes out.
        QTest::newRow("event opened 150,000 times")
            << eventList(QStringLiteral("<event>").repeated(150000)) << route + " R: ";
        // Each play could begin a match but none finds its closing tag. The event is otherwise
        // complete and stays as a stop without sounds.
        QTest::newRow("play without a closing tag 100,000 times") << eventList(
            evtEvent(QStringLiteral("S"), zoneHead + QStringLiteral("<point lat=1 lon=2></point></zone>"),
                QStringLiteral("<reaction logic=rise>") + QStringLiteral("<play file=a b>").repeated(100000)
                    + QStringLiteral("</reaction>"))) << route + "S@1,2 r5  R: ";
        // Closing tags are compared with their case as well, so none of these events ever ends.
        QTest::newRow("30,000 events closed in capitals")
            << eventList(evtEvent().replace(QLatin1String("</event>"), QLatin1String("</Event>")).repeated(30000))
            << route + " R: ";

        // Five constants of its own for each stop: more than one Lua function
        // can hold, even a function of the route's own, so no save could
        // ever write the route.
        QTest::newRow("route that no project file could hold") << eventList(distinctEvents(60000)) << kTooLarge;
    }

    // Runs one row against a project that already holds a route. A refused import must leave that
    // project as it was; a successful one appends the new route and gives the project a new
    // identity.
    void import()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // The whole text is logged; long ones would flood the test's output.
        const cLogCapture log;
        cProjectManager pm;
        // With one route there beforehand, a refusal must leave one and a success must give two.
        pm.document()->records().routes << sampleRoute();
        const QUuid before = pm.project().id;
        // Any value other than 1 will do: a success sets the version to 1, and a refusal has to
        // leave the 5 standing.
        pm.document()->records().version = 5;
        QSignalSpy opened(&pm, &cProjectManager::projectOpened);
        QSignalSpy imported(&pm, &cProjectManager::routeImported);
        QString error;
        const bool ok = pm.importRouteEvt(write(text.toLocal8Bit()), error);

        if (expected.startsWith(QLatin1String("Route should")) || expected == QLatin1String(kTooLarge)) {
            QVERIFY(!ok);
            QCOMPARE(error, expected);
            QCOMPARE(pm.project().id, before);
            QCOMPARE(pm.project().version, 5);
            QCOMPARE(pm.project().routes.size(), 1);
            // The sum is zero only if neither signal was sent.
            QCOMPARE(opened.count() + imported.count(), 0);
            return;
        }
        QVERIFY(ok);
        QCOMPARE(pm.project().routes.size(), 2);
        // The imported route comes last, behind the sample route.
        const cRoute &route = pm.project().routes.last();
        QCOMPARE(routeText(route), expected);
        QVERIFY(!route.id.isNull());
        // The type is the same for a route with one branch as for one with two.
        QCOMPARE(route.type, QStringLiteral("bidir"));
        QVERIFY(route.play_sound && route.display_text);
        // The .evt text says nothing of these fields, so each stop of both branches must carry the
        // same preset values, and an id of its own making.
        for (const cStop &stop : route.direct.stops + route.reverse.stops) {
            QVERIFY(!stop.id.isNull());
            QVERIFY(!stop.has_course && !stop.is_key_stop);
            QCOMPARE(stop.course_diff, 35);
        }
        // The project counts as a new one after an import: its id is replaced and its version
        // starts at 1, although it was 5 before.
        QVERIFY(pm.project().id != before && !pm.project().id.isNull());
        QCOMPARE(pm.project().version, 1);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(imported.count(), 1);
        // The signal carries the id under which the route can be found in the project.
        QCOMPARE(imported.at(0).at(0).value<QUuid>(), route.id);
    }

    // Texts where the patterns could be read more than one way: the import
    // finds what they find.
    void agreesWithThePatterns_data()
    {
        // Rows hold only a text and no expected result, since the two readings are compared with
        // each other.
        QTest::addColumn<QString>("text");
        // A blank outside ASCII, to see that both readings agree on whether it counts as white
        // space.
        const QString nbsp(QChar(0x00a0));
        // Lists with unclosed or nested tags, tags that merely begin with the right word, and
        // names inside a tag, where the choice of the first or the nearest match decides the
        // result.
        const QStringList lists {
            QStringLiteral("<eventlist</eventlist>"),
            QStringLiteral("<eventlist<name>x</name>></eventlist></eventlist>"),
            QStringLiteral("<eventlist></eventlist><eventlist a=b></eventlist x>"),
            QStringLiteral("<eventlist a=<name>y> <name>z</name></eventlist>"),
            QStringLiteral("<eventlist><name><name>x</name></name></eventlist>"),
            QStringLiteral("<eventlist>\n\t<name>a</name><name>b</name></eventlist>"),
            QStringLiteral(" <eventlist>") + nbsp + QStringLiteral("<name>n</name></eventlist>"),
            QStringLiteral("<eventlist><event><event><name>a</name></event></event></eventlist>"),
            QStringLiteral("<eventlistx><name>q</name></eventlistx></eventlist>"),
        };
        // The index in the row's name leads from a failure back to the entry in the list.
        for (int i = 0; i < lists.size(); ++i)
            QTest::addRow("list %d", i) << lists.at(i);

        // Kept the same for each zone below, so that a difference can come only from the zone. The
        // bare v is enough as the further attribute a play needs.
        const QString reaction = QStringLiteral("<reaction logic=rise><play file=a.wav v></play></reaction>");
        // Zones with doubled tags, repeated or run-together attributes, numbers with stray dots,
        // and a digit outside ASCII, which a test for Unicode digits would accept and one for 0 to
        // 9 would not.
        const QStringList zones {
            QStringLiteral("<zone shape=circle><zone shape = circle  ><radius>5</radius><point lat=1 lon=2></zone>"),
            QStringLiteral("<zone shapes=circle><zone\tshape=circle><radius>5</radius><point lat=1 lon=2></zone>"),
            QStringLiteral("<zone shape=circle2><radius>5</radius><point lat=1 lon=2></zone>"),
            QStringLiteral("<zone shape=circle><radius>") + QChar(0x0663)
                + QStringLiteral("</radius><point lat=1 lon=2></zone>"),
            QStringLiteral("<zone shape=circle><radius>5 6</radius><radius> 7 </radius><point lat=1 lon=2></zone>"),
            QStringLiteral("<zone shape=circle><radius>5</radius><point lat=1 lat=2 lon=3 lon=x></zone>"),
            QStringLiteral("<zone shape=circle><radius>5</radius><point lat=1><point lat=2 lon=.5.></zone>"),
            QStringLiteral("<zone shape=circle><radius>5</radius><pointlat=5 lon=3></zone>"),
            QStringLiteral("<zone shape=circle><radius>5</radius><point xlat=5.5.5 lon = \n 4></zone>"),
            QStringLiteral("<zone shape=circle><radius>5</radius>lat=9<point lat=x lon=1></zone>"),
            QStringLiteral("<zone shape=circle><radius>5</radius><point lat=1 lon=2>lat=7</zone>lat=8"),
        };
        for (int i = 0; i < zones.size(); ++i)
            QTest::addRow("zone %d", i) << eventList(evtEvent(QStringLiteral("S"), zones.at(i), reaction));

        // A complete zone, so that only the reaction differs from row to row. Within this function
        // the name hides the zone() helper.
        const QString zone = QStringLiteral("<zone shape=circle><radius>5</radius><point lat=1 lon=2></zone>");
        // Reactions whose plays are nested, left open, or have stray characters and blanks before
        // the closing tag, so that it matters where a match starts and how far it may reach.
        const QStringList reactions {
            QStringLiteral("<reaction logic=rise><reaction  logic = rise ><play file=a b></play></reaction>"),
            QStringLiteral("<reaction logic=risen><play file=a b></play></reaction>"),
            QStringLiteral("<reactionlogic=rise><reaction logic=rise><play file=a b></play></reaction>"),
            QStringLiteral("<reaction logic=rise><play file=a b></play>"),
            QStringLiteral("<reaction logic=rise><play file=a b>></play><play file=a >   </play></reaction>"),
            QStringLiteral("<reaction logic=rise><play file=a b><play file=c d></play></reaction>"),
            QStringLiteral("<reaction logic=rise><play file=a\tb>\n</play></play></reaction>"),
            QStringLiteral("<reaction logic=rise><play file=a-b c></play><play file=x y></play></reaction>"),
            QStringLiteral("<reaction logic=rise><play  file = x/y.wav  v>  </play></reaction>"),
            QStringLiteral("<reaction logic=rise><play file=a b c></play ><play file=d e>></play></reaction>"),
            QStringLiteral("<reaction logic=rise><playfile=a b></play><play file=a b>x</play></reaction>"),
            QStringLiteral("<reaction logic=rise><play file=a ></play><play file=b c></play></reaction>"),
            QStringLiteral("<reaction logic=rise><play file=a\n></play></reaction>"),
            QStringLiteral("<reaction logic=rise><play file=") + QChar(0x0663)
                + QStringLiteral(" x></play></reaction>"),
        };
        for (int i = 0; i < reactions.size(); ++i)
            QTest::addRow("reaction %d", i) << eventList(evtEvent(QStringLiteral("S"), zone, reactions.at(i)));
    }

    void agreesWithThePatterns()
    {
        QFETCH(QString, text);
        // The text is passed on directly, without a file, so the characters outside ASCII do not
        // depend on the local encoding. Finding nothing is a fine result as long as both find
        // nothing.
        QCOMPARE(evtpatterns::readingByImport(text), evtpatterns::readingByPatterns(text));
    }

    // Lowers the limit on the size of a text below that of a small file, which spares the test
    // from writing a huge one.
    void fileLargerThanAnyTextIsNotRead()
    {
        const QString file = write(eventList(evtEvent()).toLocal8Bit());
        const cLuaState::Limits limits = cLuaState::limits();
        cLuaState::Limits lowered = limits;
        // The file is longer than 100 bytes, so the lowered limit refuses it.
        lowered.textBytes = 100;
        cLuaState::setLimits(lowered);
        cProjectManager pm;
        QSignalSpy opened(&pm, &cProjectManager::projectOpened);
        cLogCapture log;
        QString error;
        const bool imported = pm.importRouteEvt(file, error);
        // Restored before the first check, because a failing QVERIFY or QCOMPARE returns from the
        // function at once and would leave the low limit to the tests that follow.
        cLuaState::setLimits(limits);
        QVERIFY(!imported);
        // The message gives whole MiB, so a limit of 100 bytes reads as 0.
        QCOMPARE(error, QStringLiteral("The file is larger than 0 MiB."));
        QCOMPARE(opened.count(), 0);
        QVERIFY(pm.project().routes.isEmpty());
        // Nothing of the text was read, so none of it is logged.
        QVERIFY(!log.messages().join(QLatin1Char('\n')).contains(QLatin1String("eventlist")));
        // The same file goes through with the usual limits, so it was the size alone that stopped
        // it.
        QVERIFY(pm.importRouteEvt(file, error));
    }

    void readingPastItsDeadlineFails()
    {
        // Enough events that reading them cannot be done within the one millisecond allowed below.
        const QString file = write(eventList(distinctEvents(20000)).toLocal8Bit());
        cProjectManager pm;
        pm.document()->records().routes << sampleRoute();
        // A full copy, taken before the import, so that any change to the project can be found and
        // not just a new id or route.
        const cProject before = pm.project();
        QSignalSpy opened(&pm, &cProjectManager::projectOpened);
        QSignalSpy imported(&pm, &cProjectManager::routeImported);
        cLogCapture log;
        QString error;
        bool ok = false;
        {
            // The lowered deadline lasts as long as this block. The result is kept in ok outside
            // it, so the checks and the second import run under the usual limits.
            const cLuaLimits limits([](cLuaState::Limits &l) { l.deadlineMs = 1; });
            ok = pm.importRouteEvt(file, error);
        }
        QVERIFY(!ok);
        // The deadline of 1 ms is given in seconds, hence 0.001.
        QCOMPARE(error, QStringLiteral("Reading the file took longer than 0.001 s."));
        QVERIFY(difference(before, pm.project()).isEmpty());
        QCOMPARE(opened.count() + imported.count(), 0);
        // Within the usual deadline the same file is read.
        QVERIFY2(pm.importRouteEvt(file, error), qPrintable(error));
        QCOMPARE(pm.project().routes.last().direct.stops.size(), 20000);
    }

    // The steps of a long reading end as soon as they are told to, each with
    // what it found until then.
    void stepsEndWhenTold_data()
    {
        QTest::addColumn<int>("step"); // 0: event lists, 1: events, 2: the route's project text
        QTest::newRow("event lists") << 0;
        QTest::newRow("events") << 1;
        QTest::newRow("the route's project text") << 2;
    }

    void stepsEndWhenTold()
    {
        QFETCH(int, step);
        const int all = 1000;
        int asked = 0;
        // Answers no three times and yes from the fourth call on. It also counts the calls, so a
        // step that went on asking after the yes would push the count past 4.
        const cStopCheck endSoon = [&asked]() { return ++asked > 3; };
        int found = 0;
        if (step == 0) {
            // A thousand lists of one event each, where the next step gets a single list of a
            // thousand events; each scan thus has far more to find than it is allowed.
            found = eventListsOf(eventList(evtEvent()).repeated(all), endSoon).size();
        } else if (step == 1) {
            found = eventsOf(eventList(distinctEvents(all)), endSoon).size();
        } else {
            cRoute route;
            route.id = QUuid::createUuid();
            for (int i = 0; i < all; ++i) {
                cStop stop;
                stop.id = QUuid::createUuid();
                // The names begin with S so that the stops written to the project text can be
                // counted by that beginning.
                stop.name = QStringLiteral("S%1").arg(i);
                route.direct.stops << stop;
            }
            cProject project;
            project.routes << route;
            found = projectToLua(project, true, endSoon).count(QLatin1String("name  = 'S"));
        }
        // Exactly four: three times told to go on, then told to end and not asked again.
        QCOMPARE(asked, 4);
        // The text is left incomplete; the scans keep what they found.
        if (step == 2)
            QVERIFY(found < all);
        else
            QCOMPARE(found, 3);
    }

    // A file that keeps coming through a pipe is no file to read: opening a
    // FIFO would wait for a writer, and its reading could go on without end.
    // It is refused at once, without opening its end.
    void fileStillComingIsRefused()
    {
#ifdef Q_OS_UNIX
        const QString fifo = m_dir.filePath(QStringLiteral("coming.evt"));
        // mkfifo() gives 0 on success; without the pipe the checks below would prove nothing.
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        cFileLoad load(cFileLoad::Kind::RouteEvt, fifo);
        load.run();
        // The cast to int lets a failed comparison print the values of both outcomes.
        QCOMPARE(int(load.outcome()), int(cFileLoad::Outcome::Unreadable));
        QCOMPARE(load.readError(), QStringLiteral("not a regular file"));
        // No reader ever had it open: a writer that does not wait finds none.
        const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        QCOMPARE(writer, -1);
        // ENXIO is what opening a FIFO for writing without waiting gives when no process has it
        // open for reading.
        QCOMPARE(errno, ENXIO);
#else
        QSKIP("needs a named pipe");
#endif
    }

    // A cancel stops the reading of the file itself, between two of its pieces.
    void cancelEndsTheReadingOfALargeFile()
    {
        const QString file = m_dir.filePath(QStringLiteral("large.evt"));
        // Eight MiB of blanks make the file long enough to be read in many pieces; its content
        // does not matter.
        QVERIFY(writeFile(file, QByteArray(8 * 1024 * 1024, ' ')));
        cFileLoad load(cFileLoad::Kind::RouteEvt, file);
        // Cancelling before run() makes the result independent of timing: the reading finds the
        // request already there.
        load.cancel();
        load.run();
        QCOMPARE(int(load.outcome()), int(cFileLoad::Outcome::Cancelled));
    }

    void longTextIsLoggedInPart()
    {
        const QString text = QStringLiteral("<eventlist><name>R</name>") + distinctEvents(1000) + "</eventlist>";
        // Makes sure the text is well beyond the 65536 characters that are logged, should
        // distinctEvents() ever write shorter events.
        QVERIFY(text.size() > 100000);
        const QByteArray bytes = text.toLocal8Bit();
        cProjectManager pm;
        cLogCapture log;
        QString error;
        QVERIFY(pm.importRouteEvt(write(bytes), error));
        // The cut concerns the log alone; the import still reads each of the 1000 stops.
        QCOMPARE(pm.project().routes.last().direct.stops.size(), 1000);
        const QStringList messages = log.messages();
        // The text has no line breaks, so its logged part is the plain beginning between quotes.
        // value(0) gives an empty string when nothing was logged, so the test fails instead of
        // crashing.
        QCOMPARE(messages.value(0), QLatin1Char('"') + text.left(65536) + QLatin1Char('"'));
        QCOMPARE(messages.value(1),
            QStringLiteral("Only the first 65536 characters of the text are logged; the file has %1 bytes")
                .arg(bytes.size()));
        // Leaves a little room above the 65536 characters and makes sure that no later message
        // brings the whole text after all.
        for (const QString &message : messages)
            QVERIFY(message.size() < 70000);
    }

    void signalsComeInOrder()
    {
        cProjectManager pm;
        QStringList order;
        // Sender and receiver live in the same thread, so the lambdas run during the import and
        // the order is complete when it returns.
        connect(&pm, &cProjectManager::projectOpened, this, [&]() { order << QStringLiteral("opened"); });
        connect(&pm, &cProjectManager::routeImported, this, [&]() { order << QStringLiteral("imported"); });
        QString error;
        QVERIFY(pm.importRouteEvt(write(eventList(evtEvent()).toLocal8Bit()), error));
        QCOMPARE(order, QStringList({ "opened", "imported" }));
    }

    void missingFile()
    {
        cProjectManager pm;
        QSignalSpy opened(&pm, &cProjectManager::projectOpened);
        QString error;
        QVERIFY(!pm.importRouteEvt(m_dir.filePath(QStringLiteral("none.evt")), error));
        QCOMPARE(error, QStringLiteral("Failed to open file"));
        QCOMPARE(opened.count(), 0);
    }

    void textIsLogged()
    {
        cProjectManager pm;
        cLogCapture log;
        QString error;
        const QString text = eventList(evtEvent());
        QVERIFY(pm.importRouteEvt(write(text.toLocal8Bit()), error));
        // Line breaks are logged as a backslash and an n, and quotes surround the text, so the
        // whole file takes up one line of the log.
        QCOMPARE(log.messages().value(0),
            QString(QLatin1Char('"') + QString(text).replace(QLatin1String("\n"), QLatin1String("\\n"))
                + QLatin1Char('"')));
    }

    void apostropheSurvivesSaveAndOpen()
    {
        cProjectManager pm;
        QString error;
        // Both the apostrophe and the backslash have a meaning inside a quoted Lua string, so they
        // survive only if saving escapes them and opening undoes it.
        QVERIFY(pm.importRouteEvt(write(eventList(evtEvent(QStringLiteral("O'Hara \\ Sq."))).toLocal8Bit()), error));
        const QString project = m_dir.filePath(QStringLiteral("p.stcr"));
        QVERIFY(pm.saveProject(project));
        // A second manager reads the file, so the name compared comes from the saved text and not
        // from memory.
        cProjectManager other;
        QVERIFY(other.openProject(project));
        QCOMPARE(other.project().routes.at(0).direct.stops.at(0).name, QStringLiteral("O'Hara \\ Sq."));
    }

    // The route's base texts are translated at the time of the import and stored with it, so they
    // stay Russian after the translator has gone.
    void textsAreTranslated()
    {
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/tr/stcr.qm")));
        QCoreApplication::installTranslator(&translator);
        cProjectManager pm;
        QString error;
        const bool imported = pm.importRouteEvt(write(eventList(evtEvent()).toLocal8Bit()), error);
        // Reuses error, so the text checked below is that of this refused import. The refusal
        // leaves the route of the first import in place.
        const bool failed = !pm.importRouteEvt(write(QByteArray("nothing")), error);
        QString missing;
        // Only the message matters here; it goes into a string of its own so as not to overwrite
        // the one above.
        pm.importRouteEvt(m_dir.filePath(QStringLiteral("none.evt")), missing);
        // The translator is taken out before the results are checked, so the checks cover only
        // texts made while it was installed.
        QCoreApplication::removeTranslator(&translator);

        QVERIFY(imported && failed);
        const cBaseSet &texts = pm.project().routes.at(0).base_text;
        QCOMPARE(texts.current, QString::fromUtf8("Остановка: "));
        QCOMPARE(texts.next, QString::fromUtf8("Следующая: "));
        QCOMPARE(texts.last, QString::fromUtf8(". Конечная"));
        QCOMPARE(error, QString::fromUtf8("Маршрут должен иметь 1 или 2 ветки, но найдено 0 ветвей."));
        QCOMPARE(missing, QString::fromUtf8("Не удалось открыть файл"));
    }
};

// Supplies a main() with a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(tst_evtimport)
#include "tst_evtimport.moc"
