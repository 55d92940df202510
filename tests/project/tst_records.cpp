/*
 * Checks the project records: how new identifiers are made, the defaults of routes and stops, the
 * reset to a new project, route lookup by identifier, and route equality. Qt Test calls the
 * private slots one after another, and each slot builds its own records, so no state passes
 * between them. The equality tests start from a route filled by a shared helper, copy it, and
 * compare the copy before and after an edit. The edits come as functions from a data table, one
 * per row.
 */
#include "cprojectmanager.h"
#include "newid.h"

#include <QSet>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <thread>

using RouteChange = std::function<void(cRoute &)>;
// Lets a std::function travel inside a QVariant, which the test table needs to store it and fetch
// it again. The macro has to stand at global scope, so the alias stays outside the unnamed
// namespace.
Q_DECLARE_METATYPE(RouteChange)

namespace {

// Gives both branches two stops with distinct names and identifiers, so index 1 exists and
// swapping the two stops makes a real difference.
cRoute routeWithStops()
{
    cRoute route;
    route.id = QUuid::createUuid();
    route.name = QStringLiteral("Route");
    for (cBranch *branch : { &route.direct, &route.reverse }) {
        for (int i = 0; i < 2; ++i) {
            cStop stop;
            stop.id = QUuid::createUuid();
            stop.name = QStringLiteral("Stop %1").arg(i);
            stop.other_sounds = QStringList { QStringLiteral("a.wav") };
            branch->stops << stop;
        }
    }
    return route;
}

} // namespace

class tst_records : public QObject
{
    Q_OBJECT

private slots:
    // New identifiers are random version-4 UUIDs, as QUuid::createUuid()
    // makes them: never null, never repeated, and another thread's differ.
    void newIdentifiersAreRandomVersion4()
    {
        QSet<QUuid> seen;
        for (int i = 0; i < 20000; ++i) {
            const QUuid id = newId();
            QCOMPARE(int(id.version()), int(QUuid::Random));
            QCOMPARE(int(id.variant()), int(QUuid::DCE));
            QVERIFY(!seen.contains(id));
            seen.insert(id);
        }
        QUuid other;
        // The join must come before other is read: it ends the write to the captured local. A
        // generator with per-thread state and equal seeds would repeat an identifier already in
        // seen here.
        std::thread([&other]() { other = newId(); }).join();
        QVERIFY(!other.isNull());
        QVERIFY(!seen.contains(other));
    }

    void freshProjectHasOwnIdentifier()
    {
        cProjectManager a;
        cProjectManager b;
        QVERIFY(!a.project().id.isNull());
        QCOMPARE(a.project().version, 1);
        QVERIFY(a.project().routes.isEmpty());
        QVERIFY(a.project().id != b.project().id);
        // With braces, the text has 32 hex digits, 4 hyphens and 2 braces, 38 characters in all.
        QCOMPARE(a.project().id.toString().size(), 38);
    }

    void routeDefaults()
    {
        const cRoute route;
        QCOMPARE(route.type, QStringLiteral("bidir"));
        QVERIFY(route.play_sound);
        QVERIFY(route.display_text);
        QVERIFY(route.id.isNull());
        QVERIFY(route.name.isEmpty() && route.short_name.isEmpty());
        for (const cBaseSet &set : { route.base_text, route.base_sound })
            QVERIFY(set.current.isEmpty() && set.next.isEmpty() && set.last.isEmpty());
        QVERIFY(route.direct.stops.isEmpty() && route.reverse.stops.isEmpty());
        QVERIFY(route.direct.first.isEmpty() && route.direct.last.isEmpty());
    }

    void stopDefaults()
    {
        const cStop stop;
        // QCOMPARE on doubles allows a tiny relative difference, so this is not a bit-for-bit
        // check.
        QCOMPARE(stop.lon, 37.619977);
        QCOMPARE(stop.lat, 55.753697);
        QCOMPARE(stop.radius, 35);
        QVERIFY(!stop.has_course);
        QCOMPARE(stop.course_value, 0);
        QCOMPARE(stop.course_diff, 60);
        QVERIFY(!stop.is_key_stop);
        QVERIFY(stop.other_sounds.isEmpty());
        QVERIFY(stop.id.isNull());
    }

    void newProjectResetsAndEmitsOnce()
    {
        cProjectManager pm;
        // Held by value, because newProject() replaces the identifier it is compared with later.
        const QUuid before = pm.project().id;
        cRoute route;
        route.id = QUuid::createUuid();
        // Fills the project with two entries and a version other than 1, so the checks after the
        // reset cannot pass on untouched data.
        pm.document()->records().routes << route << route;
        pm.document()->records().version = 7;

        // The spies are attached after construction and the edits, so they count only what
        // newProject() emits.
        QSignalSpy created(&pm, &cProjectManager::projectCreated);
        QSignalSpy opened(&pm, &cProjectManager::projectOpened);
        pm.newProject();
        QCOMPARE(created.count(), 1);
        QCOMPARE(opened.count(), 0);
        QVERIFY(pm.project().routes.isEmpty());
        QCOMPARE(pm.project().version, 1);
        QVERIFY(pm.project().id != before);
        QVERIFY(!pm.project().id.isNull());
    }

    void lookupTakesFirstOfSharedIdentifier()
    {
        cProject project;
        cRoute a, b, c;
        a.id = QUuid::createUuid();
        // The shared identifier sits at positions 1 and 2, behind a route that does not match, so
        // the search has to pass a and then stop at b.
        b.id = c.id = QUuid::createUuid();
        b.name = QStringLiteral("first");
        c.name = QStringLiteral("second");
        project.routes << a << b << c;
        QCOMPARE(findRoute(project, b.id)->name, QStringLiteral("first"));
        QCOMPARE(findRoute(project, QUuid::createUuid()), nullptr);
        QCOMPARE(findRoute(project, QUuid()), nullptr);
    }

    void occurrenceCountsEarlierRoutesOfTheIdentifier()
    {
        cProject project;
        cRoute a, b;
        a.id = QUuid::createUuid();
        b.id = QUuid::createUuid();
        project.routes << a << b << a << b << a;
        // For the order a b a b a, index 4 has two earlier entries of a, hence 2. The reverse
        // lookup, a with occurrence 2, must lead back to index 4.
        const int expected[] = { 0, 0, 1, 1, 2 };
        for (int i = 0; i < project.routes.size(); ++i) {
            QCOMPARE(routeOccurrence(project, i), expected[i]);
            QCOMPARE(routeIndex(project, project.routes.at(i).id, expected[i]), i);
        }
    }

    // The history records an edit only when the route compares unequal to
    // what it was: a field left out of the comparison would be an edit that
    // no undo could take back.
    void routesDifferInEveryField_data()
    {
        QTest::addColumn<RouteChange>("change");
        // The explicit reference return type matters: without it the lambda would return a copy
        // and the edits would miss the route.
        auto stop = [](cRoute &r) -> cStop & { return r.reverse.stops[1]; };
        // Each value must differ from what routeWithStops() leaves. For example, play_sound is
        // already true, so only false counts as a change.
        QTest::newRow("name") << RouteChange([](cRoute &r) { r.name += QLatin1Char('x'); });
        QTest::newRow("short_name") << RouteChange([](cRoute &r) { r.short_name = QStringLiteral("s"); });
        QTest::newRow("type") << RouteChange([](cRoute &r) { r.type = QStringLiteral("round"); });
        QTest::newRow("play_sound") << RouteChange([](cRoute &r) { r.play_sound = false; });
        QTest::newRow("display_text") << RouteChange([](cRoute &r) { r.display_text = false; });
        QTest::newRow("base_sound.current")
            << RouteChange([](cRoute &r) { r.base_sound.current = QStringLiteral("c"); });
        QTest::newRow("base_sound.next") << RouteChange([](cRoute &r) { r.base_sound.next = QStringLiteral("n"); });
        QTest::newRow("base_sound.last") << RouteChange([](cRoute &r) { r.base_sound.last = QStringLiteral("l"); });
        QTest::newRow("base_text.current") << RouteChange([](cRoute &r) { r.base_text.current = QStringLiteral("c"); });
        QTest::newRow("base_text.next") << RouteChange([](cRoute &r) { r.base_text.next = QStringLiteral("n"); });
        QTest::newRow("base_text.last") << RouteChange([](cRoute &r) { r.base_text.last = QStringLiteral("l"); });
        QTest::newRow("id") << RouteChange([](cRoute &r) { r.id = QUuid::createUuid(); });
        QTest::newRow("direct.first") << RouteChange([](cRoute &r) { r.direct.first = QStringLiteral("f"); });
        QTest::newRow("reverse.last") << RouteChange([](cRoute &r) { r.reverse.last = QStringLiteral("l"); });
        QTest::newRow("stop added") << RouteChange([](cRoute &r) { r.direct.stops << cStop(); });
        QTest::newRow("stops swapped") << RouteChange([](cRoute &r) { r.reverse.stops.swapItemsAt(0, 1); });
        // The helper is captured by value because the stored function runs after this method has
        // returned, when a reference to the local would dangle.
        QTest::newRow("stop.name") << RouteChange([=](cRoute &r) { stop(r).name = QStringLiteral("n"); });
        QTest::newRow("stop.full_name") << RouteChange([=](cRoute &r) { stop(r).full_name = QStringLiteral("f"); });
        QTest::newRow("stop.is_key_stop") << RouteChange([=](cRoute &r) { stop(r).is_key_stop = true; });
        // A shift of 1e-9 on 37.619977 is far above the spacing of doubles there, so the
        // comparison must not round it away.
        QTest::newRow("stop.lon") << RouteChange([=](cRoute &r) { stop(r).lon += 1e-9; });
        QTest::newRow("stop.lat") << RouteChange([=](cRoute &r) { stop(r).lat = qQNaN(); });
        QTest::newRow("stop.radius") << RouteChange([=](cRoute &r) { stop(r).radius = 1; });
        QTest::newRow("stop.has_course") << RouteChange([=](cRoute &r) { stop(r).has_course = true; });
        QTest::newRow("stop.course_value") << RouteChange([=](cRoute &r) { stop(r).course_value = 5; });
        QTest::newRow("stop.course_diff") << RouteChange([=](cRoute &r) { stop(r).course_diff = 5; });
        QTest::newRow("stop.sound") << RouteChange([=](cRoute &r) { stop(r).sound = QStringLiteral("s"); });
        // An empty string still counts as an entry: the list grows from one to two.
        QTest::newRow("stop.other_sounds") << RouteChange([=](cRoute &r) { stop(r).other_sounds << QString(); });
        QTest::newRow("stop.other_text") << RouteChange([=](cRoute &r) { stop(r).other_text = QStringLiteral("t"); });
        QTest::newRow("stop.id") << RouteChange([=](cRoute &r) { stop(r).id = QUuid::createUuid(); });
    }

    void routesDifferInEveryField()
    {
        // The fetched name must match the column name given in the _data method.
        QFETCH(RouteChange, change);
        const cRoute route = routeWithStops();
        cRoute changed = route;
        // Equality before the edit shows that the inequality below comes from the edit alone.
        QVERIFY(changed == route);
        change(changed);
        QVERIFY(!(changed == route));
        QVERIFY(changed != route);
    }

    // NaN compares unequal to itself, so a plain == on the coordinates would report an untouched
    // copy as changed.
    void routeWithCoordinatesThatAreNoNumberEqualsItsCopy()
    {
        cRoute route = routeWithStops();
        route.direct.stops[0].lon = qQNaN();
        route.direct.stops[0].lat = qInf();
        cRoute copy = route;
        // Written to, the copy holds lists of its own rather than shared ones.
        copy.direct.stops[0].lon = qQNaN();
        // Lists that still share their data can compare equal without a look at the stops, which
        // would leave the NaN case untested.
        QVERIFY(copy == route);
    }
};

// Runs the tests without a GUI application. The moc output is included below because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(tst_records)
#include "tst_records.moc"
