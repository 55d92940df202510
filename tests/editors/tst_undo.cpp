/*
 * Exercises the undo history of a project's routes. An edit changes the records first and then
 * hands the stack the old state, so the helpers here all copy the record before they touch it.
 * Many checks compare the text that saving the project would give before and after a step, which
 * shows a stray change anywhere in that text. The data tables carry edits as functions, so that
 * one test body can run many of them on the fresh project and stack that init() builds. Whether
 * keystrokes merge depends on a fake clock, which type() moves on.
 */
#include "cprojectmanager.h"
#include "cundostack.h"
#include "projectfile.h"

#include <QAction>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTranslator>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// An edit as an editor makes it: the records are changed, then recorded.
using Edit = std::function<bool(cProjectManager &, cUndoStack &)>;

// One keystroke of the typing tests: the field typed in (empty for an edit
// that is no typing), the stop of route 0's direct branch, and the time
// since the previous keystroke.
struct Keystroke
{
    // Also picks the text type() appends to: "name" and "full_name" select those two, and anything
    // else, the empty string included, goes to other_text.
    QString field;
    // Must be 0 or 1 with the project init() builds, whose route 0 has two direct stops.
    int stop = 0;
    // In the unit of the stack's clock. The default has to stay within cUndoStack::kTypingPause,
    // or the rows that expect plain keystrokes to merge would fail.
    qint64 pause = 100;
    // Calls endTyping() ahead of this keystroke, so that it starts a new command even with the
    // same field and stop and a short pause.
    bool endTypingBefore = false;
};
using Keystrokes = QList<Keystroke>;

// The id is new on each call, so two stops made with the same name are still told apart by id.
cStop makeStop(const QString &name)
{
    cStop stop;
    stop.id = QUuid::createUuid();
    stop.name = name;
    stop.other_sounds = QStringList { name + QStringLiteral(".wav") };
    return stop;
}

// Stops are named by branch and index from 0: makeRoute("A", 2, 1) gives the direct stops "A d0"
// and "A d1" and the reverse stop "A r0". A count of 0 leaves that branch empty.
cRoute makeRoute(const QString &name, int directStops, int reverseStops)
{
    cRoute route;
    route.id = QUuid::createUuid();
    route.name = name;
    for (int i = 0; i < directStops; ++i)
        route.direct.stops << makeStop(QStringLiteral("%1 d%2").arg(name).arg(i));
    for (int i = 0; i < reverseStops; ++i)
        route.reverse.stops << makeStop(QStringLiteral("%1 r%2").arg(name).arg(i));
    return route;
}

// A place names its route by id and occurrence together, because ids may repeat: routes 0 and 2 of
// the test project differ in the occurrence alone. The index must be valid, and the place
// describes the list as it is at the time of the call. Branch and stop keep their defaults.
cEditPlace placeOf(const cProject &project, int index, cEditPlace::Page page = cEditPlace::RoutePage)
{
    cEditPlace place;
    place.route = project.routes.at(index).id;
    place.occurrence = routeOccurrence(project, index);
    place.page = page;
    return place;
}

// Changes the route at `index` and records it as one edit of `field`.
bool editRoute(cProjectManager &pm, cUndoStack &stack, int index, const std::function<void(cRoute &)> &change,
    const QString &field = QString(), const cEditPlace *where = nullptr)
{
    // Worked out before the change runs, since the change gets the whole route and could alter the
    // id the place is built from. A caller passes its own place to name a stop, or a route that
    // does not exist.
    const cEditPlace place = where ? *where : placeOf(pm.project(), index);
    cRoute &route = pm.project().routes[index];
    // A copy, not a reference: the stack compares it with the changed record, and a reference
    // would make every edit look like no change.
    const cRoute before = route;
    change(route);
    return stack.routeEdited(before, place, QStringLiteral("edit"), field);
}

// Changes the route list and records the routes from `position` on.
bool editList(cProjectManager &pm, cUndoStack &stack, const std::function<void(cProject &)> &change, int position,
    int removed, int inserted)
{
    // The whole project is copied, not just the routes, because some edits also renew the
    // project's id and version and an undo has to bring those back.
    const cProject before = pm.project();
    change(pm.project());
    // Position and counts describe the change as a splice: deleting route 1 is (1, 1, 0), and
    // appending one route to three is (3, 0, 1).
    return stack.routesReplaced(before, position, removed, inserted, QStringLiteral("list"));
}

Edit routeEdit(int index, const std::function<void(cRoute &)> &change)
{
    // Captures by value, because the function outlives this call: a data slot builds it, and the
    // test slot runs it later on a manager and stack of its own.
    return [=](cProjectManager &pm, cUndoStack &stack) { return editRoute(pm, stack, index, change); };
}

// The counts are not derived from the change, so the caller must state numbers that match what it
// does to the list.
Edit listEdit(const std::function<void(cProject &)> &change, int position, int removed, int inserted)
{
    return [=](cProjectManager &pm, cUndoStack &stack) {
        return editList(pm, stack, change, position, removed, inserted);
    };
}

} // namespace

// Lets the type be a column of a test table and be read back with QFETCH. The macro has to stand
// at global scope, outside the anonymous namespace above.
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(Keystrokes)

class tst_undo : public QObject
{
    Q_OBJECT

private:
    // Declared ahead of the stack, which is given a raw pointer to it: members are destroyed in
    // reverse order, so the stack goes first.
    std::unique_ptr<cProjectManager> m_pm;
    std::unique_ptr<cUndoStack> m_stack;
    // What the stack's clock reports. Only type() moves it on, so edits made through the other
    // helpers follow each other with no pause at all.
    qint64 m_now = 0;

    // A reference to the manager's own records, so a test can change them with or without telling
    // the stack.
    cProject &project() { return m_pm->project(); }
    // What saving the project would write.
    QString saved() { return projectToLua(project()); }

    // Types one character at `keystroke`'s place.
    bool type(const Keystroke &keystroke)
    {
        if (keystroke.endTypingBefore)
            m_stack->endTyping();
        // The clock moves before the edit, so that the stack sees the pause as the gap between the
        // previous keystroke and this one.
        m_now += keystroke.pause;
        // The stop is part of the place, which is what keeps typing in the same field of two stops
        // apart.
        cEditPlace place = placeOf(project(), 0, cEditPlace::StopsPage);
        place.stop = project().routes.at(0).direct.stops.at(keystroke.stop).id;
        // The field name goes along with the edit and allows it to merge with the one before; an
        // empty name makes each edit a command of its own.
        return editRoute(
            *m_pm, *m_stack, 0,
            [&](cRoute &route) {
                // The lambda runs before editRoute() returns, so the keystroke it captures by
                // reference is still there.
                cStop &stop = route.direct.stops[keystroke.stop];
                // Both conditionals yield the member itself and not a copy, so the character
                // appended below lands in the record.
                QString &text = keystroke.field == QLatin1String("name") ? stop.name
                    : keystroke.field == QLatin1String("full_name")      ? stop.full_name
                                                                         : stop.other_text;
                text += QLatin1Char('x');
            },
            keystroke.field, &place);
    }

private slots:
    // Qt Test runs this before each test function and again for each data row, so no row sees the
    // history of another.
    void init()
    {
        m_pm = std::make_unique<cProjectManager>();
        m_stack = std::make_unique<cUndoStack>(m_pm.get());
        m_now = 0;
        // Reads m_now at each call, so a test sets exact pauses without waiting for them.
        m_stack->setClock([this]() { return m_now; });
        // Routes 0 and 2 share an identifier, as after a script imported twice.
        const cRoute a = makeRoute(QStringLiteral("A"), 2, 1);
        // Only the route's id is shared; the stop in it has an id of its own.
        cRoute again = makeRoute(QStringLiteral("A again"), 1, 0);
        again.id = a.id;
        project().routes << a << makeRoute(QStringLiteral("B"), 1, 1) << again;
        // Differs from the 1 that the "project renewed" row sets, so that row really changes the
        // version.
        project().version = 2;
    }

    void cleanup()
    {
        // The stack goes first here too, while the manager it points to still exists.
        m_stack.reset();
        m_pm.reset();
    }

    // The routeEdit rows are recorded through routeEdited(), the listEdit rows through
    // routesReplaced(). Each must change the saved text and leave exactly one command.
    void editsUndoAndRedo_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::newRow("route field") << routeEdit(0, [](cRoute &r) { r.name = QStringLiteral("Renamed"); });
        // Undo has to find route 2 and not route 0, which a search by id alone would meet first.
        QTest::newRow("second of two routes sharing an identifier")
            << routeEdit(2, [](cRoute &r) { r.short_name = QStringLiteral("again"); });
        QTest::newRow("stop property in the reverse branch")
            << routeEdit(0, [](cRoute &r) { r.reverse.stops[0].radius = 99; });
        QTest::newRow("stop added") << routeEdit(
            0, [](cRoute &r) { r.direct.stops << makeStop(QStringLiteral("new")); });
        QTest::newRow("stop deleted") << routeEdit(0, [](cRoute &r) { r.direct.stops.removeAt(0); });
        QTest::newRow("stop moved") << routeEdit(0, [](cRoute &r) { r.direct.stops.swapItemsAt(0, 1); });
        // Two fields changed within one edit still make one command.
        QTest::newRow("alternate branch names") << routeEdit(1, [](cRoute &r) {
            r.reverse.first = QStringLiteral("From");
            r.reverse.last = QStringLiteral("To");
        });
        QTest::newRow("route added") << listEdit(
            [](cProject &p) { p.routes << makeRoute(QStringLiteral("C"), 1, 0); }, 3, 0, 1);
        QTest::newRow("route deleted") << listEdit([](cProject &p) { p.routes.removeAt(1); }, 1, 1, 0);
        QTest::newRow("first of two routes sharing an identifier deleted")
            << listEdit([](cProject &p) { p.routes.removeAt(0); }, 0, 1, 0);
        QTest::newRow("routes imported, project renewed") << listEdit(
            [](cProject &p) {
                // Adds a new route and one more copy of route 0, after which routes 0, 2 and 4
                // share an id. The project's id and version change in the same command.
                p.routes << makeRoute(QStringLiteral("D"), 2, 2) << p.routes.at(0);
                p.id = QUuid::createUuid();
                p.version = 1;
            },
            3, 0, 2);
    }

    void editsUndoAndRedo()
    {
        QFETCH(Edit, edit);
        const QString before = saved();
        QVERIFY(edit(*m_pm, *m_stack));
        const QString after = saved();
        // Without a visible difference the comparisons below would pass even if undo did nothing.
        QVERIFY(after != before);
        QCOMPARE(m_stack->count(), 1);
        // The second round shows that undo and redo leave the recorded states intact, so that the
        // same command can be run again.
        for (int round = 0; round < 2; ++round) {
            m_stack->undo();
            QCOMPARE(saved(), before);
            m_stack->redo();
            QCOMPARE(saved(), after);
        }
    }

    // Whatever changed is found by comparing the project with what it was.
    void projectEditsFindWhatChanged_data()
    {
        QTest::addColumn<Edit>("edit");
        // Whether undo is expected to report the route list as changed, besides the place.
        QTest::addColumn<bool>("routeList");
        // Index of the route that undo is expected to show, counted in the list as undo restores
        // it.
        QTest::addColumn<int>("shown");
        // Hands over just the old project, so the position and counts that listEdit() is told by
        // its caller have to come from the stack.
        auto projectEdit = [](const std::function<void(cProject &)> &change) {
            return Edit([=](cProjectManager &pm, cUndoStack &stack) {
                const cProject before = pm.project();
                change(pm.project());
                return stack.projectEdited(before, QStringLiteral("project"));
            });
        };
        // One changed route counts as an edit of that route, so no list signal is expected.
        QTest::newRow("route renamed") << projectEdit([](cProject &p) { p.routes[2].name = QStringLiteral("renamed"); })
                                       << false << 2;
        // The new route stands at 3. Undo leaves three routes and none at 3, so the last one, 2,
        // is shown.
        QTest::newRow("route added") << projectEdit([](cProject &p) {
            p.routes << makeRoute(QStringLiteral("C"), 1, 1);
        }) << true << 2;
        QTest::newRow("route deleted") << projectEdit([](cProject &p) { p.routes.removeAt(1); }) << true << 1;
        // The added route equals route 2, id included, so ids cannot tell old from new. Undo shows
        // route 2 whether the change is taken to begin at 2 or at 3.
        QTest::newRow("copy of the last route imported, project renewed") << projectEdit([](cProject &p) {
            p.routes << p.routes.last();
            p.id = QUuid::createUuid();
        }) << true << 2;
        // Routes 0 and 2 change while route 1 between them does not. That is handled as a change
        // of the list, shown at the first route that differs.
        QTest::newRow("sounds given to stops of two routes") << projectEdit([](cProject &p) {
            p.routes[0].direct.stops[1].sound = QStringLiteral("spoken.wav");
            p.routes[2].direct.stops[0].sound = QStringLiteral("spoken.wav");
        }) << true << 0;
    }

    void projectEditsFindWhatChanged()
    {
        QFETCH(Edit, edit);
        QFETCH(bool, routeList);
        QFETCH(int, shown);
        const QString before = saved();
        QVERIFY(edit(*m_pm, *m_stack));
        QCOMPARE(m_stack->count(), 1);
        const QString after = saved();
        // Created after the edit was recorded, so the spies count the signals of the undo alone.
        QSignalSpy lists(m_stack.get(), &cUndoStack::routeListRestored);
        QSignalSpy places(m_stack.get(), &cUndoStack::placeRestored);
        m_stack->undo();
        QCOMPARE(saved(), before);
        QCOMPARE(lists.count(), routeList ? 1 : 0);
        QCOMPARE(places.count(), 1);
        // The expected place is built after the undo, since the occurrence depends on the routes
        // the list holds now.
        QCOMPARE(places.at(0).at(0).value<cEditPlace>(), placeOf(project(), shown, cEditPlace::RouteList));
        m_stack->redo();
        QCOMPARE(saved(), after);
        // The project is compared with itself here, so there is nothing to record: the call
        // returns false and the count stays at 1.
        QVERIFY(!m_stack->projectEdited(m_pm->project(), QStringLiteral("nothing")));
        QCOMPARE(m_stack->count(), 1);
    }

    // An edit can carry two places, one for undo and one for redo. Adding a stop uses this: undo
    // goes back to the stop selected before, redo to the added one.
    void undoAndRedoShowTheirPlaces()
    {
        QSignalSpy places(m_stack.get(), &cUndoStack::placeRestored);
        QSignalSpy lists(m_stack.get(), &cUndoStack::routeListRestored);
        cEditPlace before = placeOf(project(), 2, cEditPlace::StopsPage);
        before.branch = 0;
        before.stop = project().routes.at(2).direct.stops.at(0).id;
        cEditPlace after = before;
        // Chosen before the stop exists, so that the place can name it; the appended stop then
        // takes this id in place of its own.
        after.stop = QUuid::createUuid();
        cRoute &route = project().routes[2];
        const cRoute old = route;
        route.direct.stops << makeStop(QStringLiteral("added"));
        route.direct.stops.last().id = after.stop;
        QVERIFY(m_stack->routeEdited(old, before, after, QStringLiteral("add stop")));
        // Recording an edit shows no place; the signal waits for undo or redo.
        QCOMPARE(places.count(), 0);

        m_stack->undo();
        QCOMPARE(places.count(), 1);
        QCOMPARE(places.at(0).at(0).value<cEditPlace>(), before);
        m_stack->redo();
        QCOMPARE(places.count(), 2);
        QCOMPARE(places.at(1).at(0).value<cEditPlace>(), after);
        QCOMPARE(lists.count(), 0);
    }

    // A change of the list shows the route that now stands where it began,
    // or the last route when none does.
    void listChangesShowTheRouteAtTheirPosition_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<int>("shownAfterRedo");
        QTest::addColumn<int>("shownAfterUndo");
        // With route 1 gone, the former route 2 stands at 1, so both directions show index 1.
        QTest::newRow("middle route deleted") << listEdit([](cProject &p) { p.routes.removeAt(1); }, 1, 1, 0) << 1 << 1;
        // Redo leaves routes 0 and 1 and nothing at position 2, so it falls back to 1. Undo puts
        // the route back at 2.
        QTest::newRow("last route deleted") << listEdit([](cProject &p) { p.routes.removeAt(2); }, 2, 1, 0) << 1 << 2;
        QTest::newRow("route added") << listEdit([](cProject &p) { p.routes << makeRoute(QStringLiteral("C"), 0, 0); },
            3, 0, 1) << 3 << 2;
        // Redo empties the list, so there is no route to show; -1 stands for a default cEditPlace.
        QTest::newRow("every route deleted") << listEdit([](cProject &p) { p.routes.clear(); }, 0, 3, 0) << -1 << 0;
    }

    void listChangesShowTheRouteAtTheirPosition()
    {
        QFETCH(Edit, edit);
        QFETCH(int, shownAfterRedo);
        QFETCH(int, shownAfterUndo);
        QVERIFY(edit(*m_pm, *m_stack));
        // Both signals write to one list, because separate spies would give their counts but not
        // their order.
        QStringList order;
        QList<cEditPlace> shown;
        connect(m_stack.get(), &cUndoStack::routeListRestored, this, [&]() { order << QStringLiteral("list"); });
        connect(m_stack.get(), &cUndoStack::placeRestored, this, [&](const cEditPlace &place) {
            order << QStringLiteral("place");
            shown << place;
        });
        // Reads the project at the time it is called, so it must be called after the undo or redo
        // it checks. The negative index is handled apart because placeOf() needs an existing
        // route.
        auto expected
            = [&](int index) { return index < 0 ? cEditPlace() : placeOf(project(), index, cEditPlace::RouteList); };

        m_stack->undo();
        // The list signal comes first, so a view that rebuilds its list on it already holds the
        // route that the place names.
        QCOMPARE(order, QStringList({ QStringLiteral("list"), QStringLiteral("place") }));
        QCOMPARE(shown.last(), expected(shownAfterUndo));
        m_stack->redo();
        QCOMPARE(order.size(), 4);
        QCOMPARE(shown.last(), expected(shownAfterRedo));
    }

    void typingCoalesces_data()
    {
        QTest::addColumn<Keystrokes>("keystrokes");
        QTest::addColumn<int>("commands");
        const Keystroke name { QStringLiteral("name") };
        const Keystroke fullName { QStringLiteral("full_name") };
        Keystroke otherStop = name;
        otherStop.stop = 1;
        Keystroke atLimit = name;
        // The limit is inclusive: a pause of exactly kTypingPause still merges, and one unit more
        // starts a new command.
        atLimit.pause = cUndoStack::kTypingPause;
        Keystroke afterPause = name;
        afterPause.pause = cUndoStack::kTypingPause + 1;
        Keystroke afterEnd = name;
        afterEnd.endTypingBefore = true;
        const Keystroke noTyping { QString() };

        QTest::newRow("one field, quick keystrokes") << Keystrokes { name, name, name, name, name } << 1;
        QTest::newRow("pauses up to the limit") << Keystrokes { name, atLimit, atLimit } << 1;
        // The first two merge, the third comes too late and starts a command, and the fourth joins
        // the third.
        QTest::newRow("a longer pause") << Keystrokes { name, name, afterPause, name } << 2;
        // Three and not two: the last keystroke is back in the first field but cannot join a
        // command with another one on top of it.
        QTest::newRow("another field between") << Keystrokes { name, name, fullName, name } << 3;
        QTest::newRow("the same field of another stop") << Keystrokes { name, otherStop, name } << 3;
        QTest::newRow("typing ended between") << Keystrokes { name, afterEnd, name } << 2;
        QTest::newRow("edits that are no typing") << Keystrokes { noTyping, noTyping, noTyping } << 3;
    }

    void typingCoalesces()
    {
        QFETCH(Keystrokes, keystrokes);
        QFETCH(int, commands);
        const QString before = saved();
        for (const Keystroke &keystroke : keystrokes)
            QVERIFY(type(keystroke));
        QCOMPARE(m_stack->count(), commands);
        const QString after = saved();
        for (int i = 0; i < commands; ++i)
            m_stack->undo();
        // A merged command has to keep the state before its first keystroke. With the state of a
        // later one, this many undos would stop short of the start.
        QCOMPARE(saved(), before);
        for (int i = 0; i < commands; ++i)
            m_stack->redo();
        QCOMPARE(saved(), after);
    }

    // After undo and redo the same command is on top again, and field, stop and pause would all
    // allow merging, yet the third keystroke must stand alone. Undoing it then takes back one
    // character and leaves the first two.
    void typingAfterUndoStartsANewCommand()
    {
        const Keystroke name { QStringLiteral("name") };
        QVERIFY(type(name));
        QVERIFY(type(name));
        const QString typed = saved();
        m_stack->undo();
        m_stack->redo();
        QVERIFY(type(name));
        QCOMPARE(m_stack->count(), 2);
        m_stack->undo();
        QCOMPARE(saved(), typed);
    }

    // Typing that takes back what it typed leaves no command behind, and a
    // project saved before it is clean again.
    void typingBackToTheStartLeavesNothing()
    {
        m_stack->setClean();
        QSignalSpy clean(m_stack.get(), &QUndoStack::cleanChanged);
        const QString before = saved();
        // Both edits use this same place and field, and the clock stands still between them, so
        // the second merges into the first.
        cEditPlace place = placeOf(project(), 1);
        QVERIFY(editRoute(
            *m_pm, *m_stack, 1, [](cRoute &r) { r.name += QLatin1Char('x'); }, QStringLiteral("name"), &place));
        QVERIFY(!m_stack->isClean());
        QVERIFY(editRoute(
            *m_pm, *m_stack, 1, [](cRoute &r) { r.name.chop(1); }, QStringLiteral("name"), &place));
        QCOMPARE(saved(), before);
        // The merged command would lead from a state to the same state, so it is dropped and not
        // kept as an undo step without effect.
        QCOMPARE(m_stack->count(), 0);
        QVERIFY(m_stack->isClean());
        // One signal when the first edit leaves the clean state, one when the dropped command
        // brings it back.
        QCOMPARE(clean.count(), 2);
        QVERIFY(!m_stack->canUndo());
    }

    // After a save, typing on in the same field starts a new command, so
    // that undoing it comes back to exactly what was saved.
    void undoToTheSavedState()
    {
        const Keystroke name { QStringLiteral("name") };
        QVERIFY(type(name));
        m_stack->setClean();
        const QString atSave = saved();
        QSignalSpy clean(m_stack.get(), &QUndoStack::cleanChanged);
        QVERIFY(type(name));
        QVERIFY(type(name));
        // The first command holds the saved character, the second the two typed after the save,
        // which merge with each other.
        QCOMPARE(m_stack->count(), 2);
        QVERIFY(!m_stack->isClean());

        m_stack->undo();
        QCOMPARE(saved(), atSave);
        QVERIFY(m_stack->isClean());
        // One step below the saved state the project is unclean as well, since the saved character
        // is missing.
        m_stack->undo();
        QVERIFY(!m_stack->isClean());
        m_stack->redo();
        QVERIFY(m_stack->isClean());
        m_stack->redo();
        QVERIFY(!m_stack->isClean());
        // One signal for the first keystroke after the save and one for each of the four undo and
        // redo steps. The second keystroke merges while the stack is already unclean and adds
        // none.
        QCOMPARE(clean.count(), 5);
        QList<bool> states;
        for (const QList<QVariant> &args : clean)
            states << args.at(0).toBool();
        QCOMPARE(states, QList<bool>({ false, true, false, true, false }));
    }

    void unchangedRecordsRecordNothing()
    {
        QSignalSpy index(m_stack.get(), &QUndoStack::indexChanged);
        QVERIFY(!editRoute(*m_pm, *m_stack, 0, [](cRoute &) {}));
        QVERIFY(!editList(
            *m_pm, *m_stack, [](cProject &) {}, 3, 0, 0));
        // The record does change here, but the place names an id that no route has, so the edit
        // cannot be tied to a route and is refused.
        cEditPlace missing = placeOf(project(), 0);
        missing.route = QUuid::createUuid();
        QVERIFY(!editRoute(
            *m_pm, *m_stack, 0, [](cRoute &r) { r.name += QLatin1Char('x'); }, QString(), &missing));
        // The call claims one route inserted at 0, but the change leaves the list empty. The
        // expected message has to be announced before the call that logs it, and the test fails if
        // it never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no such routes")));
        QVERIFY(!editList(
            *m_pm, *m_stack, [](cProject &p) { p.routes.clear(); }, 0, 3, 1));
        QCOMPARE(m_stack->count(), 0);
        QCOMPARE(index.count(), 0);
    }

    // What the editors do while an undo is shown must not end up in the
    // history, which would lose the commands that could be redone.
    void editsWhileRestoringAreNotRecorded()
    {
        QVERIFY(editRoute(*m_pm, *m_stack, 1, [](cRoute &r) { r.name = QStringLiteral("B2"); }));
        QList<bool> recorded;
        // Plays the part of an editor that writes to a record when it is told to show a place.
        connect(m_stack.get(), &cUndoStack::placeRestored, this, [&]() {
            QVERIFY(m_stack->isRestoring());
            // The record itself is changed all the same; it is the recording that is refused.
            recorded << editRoute(*m_pm, *m_stack, 0, [](cRoute &r) { r.short_name = QStringLiteral("late"); });
        });
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("while the history was shown")));
        m_stack->undo();
        // A single false also proves that the handler ran, and ran once. The redo further down
        // triggers it again, so the list is checked before that.
        QCOMPARE(recorded, QList<bool>({ false }));
        QVERIFY(!m_stack->isRestoring());
        QCOMPARE(m_stack->count(), 1);
        QVERIFY(m_stack->canRedo());
        m_stack->redo();
        QCOMPARE(project().routes.at(1).name, QStringLiteral("B2"));
    }

    // Should the records have been changed behind the history's back, an
    // undo leaves them as they are rather than putting a route elsewhere.
    void historyThatNoLongerMatchesLeavesTheProject_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<Edit>("unrecorded");
        // Changes the project without telling the stack. The return value merely fits the
        // signature of Edit and passes the QVERIFY around the call.
        const Edit removeLast = [](cProjectManager &pm, cUndoStack &) {
            pm.project().routes.removeLast();
            return true;
        };
        // Route 0 still has the same id, so undo must not take it for the route that is gone.
        QTest::newRow("route edited, then gone")
            << routeEdit(2, [](cRoute &r) { r.name += QLatin1Char('x'); }) << removeLast;
        const Edit addAtEnd = listEdit([](cProject &p) { p.routes << makeRoute(QStringLiteral("C"), 0, 0); }, 3, 0, 1);
        QTest::newRow("route added, then gone") << addAtEnd << removeLast;
        // The added route moves from 3 to 4 and "A again" now stands at 3, so removing whatever is
        // at the recorded position would delete the wrong route.
        QTest::newRow("route added, then moved on by another")
            << addAtEnd << Edit([](cProjectManager &pm, cUndoStack &) {
                   pm.project().routes.prepend(makeRoute(QStringLiteral("unrecorded"), 0, 0));
                   return true;
               });
    }

    void historyThatNoLongerMatchesLeavesTheProject()
    {
        QFETCH(Edit, edit);
        QFETCH(Edit, unrecorded);
        QVERIFY(edit(*m_pm, *m_stack));
        QVERIFY(unrecorded(*m_pm, *m_stack));
        // Taken after the unrecorded change, as this is the state the failed undo has to leave
        // alone.
        const QString before = saved();
        QSignalSpy places(m_stack.get(), &cUndoStack::placeRestored);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no longer holds")));
        m_stack->undo();
        QCOMPARE(saved(), before);
        QCOMPARE(places.count(), 0);
    }

    void actionsFollowTheStack()
    {
        QAction *undo = m_stack->undoAction();
        QAction *redo = m_stack->redoAction();
        QVERIFY(!undo->isEnabled() && !redo->isEnabled());
        // With nothing to undo or redo the text is the bare word; the text of the command follows
        // it once there is one.
        QCOMPARE(undo->text(), QStringLiteral("Undo"));
        QCOMPARE(redo->text(), QStringLiteral("Redo"));
        QCOMPARE(undo->shortcuts(), QList<QKeySequence>({ QKeySequence(QStringLiteral("Ctrl+Z")) }));
        QCOMPARE(redo->shortcuts(),
            QList<QKeySequence>(
                { QKeySequence(QStringLiteral("Ctrl+Shift+Z")), QKeySequence(QStringLiteral("Ctrl+Y")) }));

        QVERIFY(editRoute(*m_pm, *m_stack, 0, [](cRoute &r) { r.name = QStringLiteral("X"); }));
        QVERIFY(undo->isEnabled() && !redo->isEnabled());
        QCOMPARE(undo->text(), QStringLiteral("Undo edit"));
        QCOMPARE(undo->toolTip(), QStringLiteral("Undo edit (Ctrl+Z)"));

        undo->trigger();
        QCOMPARE(project().routes.at(0).name, QStringLiteral("A"));
        QVERIFY(!undo->isEnabled() && redo->isEnabled());
        QCOMPARE(redo->text(), QStringLiteral("Redo edit"));
        // Redo has two shortcuts, and the tool tip names the first, so their order above matters.
        QCOMPARE(redo->toolTip(), QStringLiteral("Redo edit (Ctrl+Shift+Z)"));
        redo->trigger();
        QCOMPARE(project().routes.at(0).name, QStringLiteral("X"));
        QCOMPARE(undo->text(), QStringLiteral("Undo edit"));
    }

    // The keys reach the history from a text field, whose own undo would
    // change its text behind the project's back.
    void keysReachTheStackFromTextFields_data()
    {
        // Pressed in a line edit that holds the focus; the second column tells whether the keys
        // must redo or undo.
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<bool>("redo");
        QTest::newRow("Ctrl+Z") << QKeySequence(QStringLiteral("Ctrl+Z")) << false;
        QTest::newRow("Ctrl+Shift+Z") << QKeySequence(QStringLiteral("Ctrl+Shift+Z")) << true;
        QTest::newRow("Ctrl+Y") << QKeySequence(QStringLiteral("Ctrl+Y")) << true;
    }

    void keysReachTheStackFromTextFields()
    {
        QFETCH(QKeySequence, keys);
        QFETCH(bool, redo);
        QWidget window;
        auto *edit = new QLineEdit(&window);
        (new QVBoxLayout(&window))->addWidget(edit);
        // Attached to the window and not to the field, so the keys have to be caught on their way
        // to a child widget.
        m_stack->attachTo(&window);
        window.show();
        window.activateWindow();
        // Keyboard focus needs an active window, and activation is asynchronous, hence the wait of
        // up to ten seconds.
        QVERIFY(QTest::qWaitForWindowActive(&window, 10000));
        edit->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(edit->hasFocus(), 10000);
        // Gives the line edit something of its own to undo. Should a key get through to it, the
        // text would no longer be "typed".
        QTest::keyClicks(edit, QStringLiteral("typed"));

        QVERIFY(editRoute(*m_pm, *m_stack, 0, [](cRoute &r) { r.name = QStringLiteral("X"); }));
        // The history holds one command. For the redo keys it is undone first, so the index goes
        // from 0 to 1; for Ctrl+Z it goes from 1 to 0. Either way a second press has nothing left
        // to do.
        if (redo)
            m_stack->undo();
        const int index = m_stack->index();
        QTest::keySequence(edit, keys);
        QCOMPARE(m_stack->index(), redo ? index + 1 : index - 1);
        QCOMPARE(edit->text(), QStringLiteral("typed"));

        // With nothing left to do, the key does nothing at all.
        QTest::keySequence(edit, keys);
        QCOMPARE(m_stack->index(), redo ? index + 1 : index - 1);
        QCOMPARE(edit->text(), QStringLiteral("typed"));
    }

    // Turning to another widget and back ends the typing.
    void focusChangeEndsTyping()
    {
        QWidget window;
        auto *first = new QLineEdit(&window);
        auto *second = new QLineEdit(&window);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(first);
        layout->addWidget(second);
        m_stack->attachTo(&window);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window, 10000));
        first->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(first->hasFocus(), 10000);
        const Keystroke name { QStringLiteral("name") };
        // The keystrokes change the records directly and never pass through the line edits, which
        // are here for the focus changes alone.
        QVERIFY(type(name));
        QVERIFY(type(name));
        QCOMPARE(m_stack->count(), 1);
        second->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(second->hasFocus(), 10000);
        first->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(first->hasFocus(), 10000);
        // Same field, same stop and the short default pause: without the focus change this would
        // join the first command and the count would stay at 1.
        QVERIFY(type(name));
        QCOMPARE(m_stack->count(), 2);
    }

    void russianTexts()
    {
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/tr/stcr.qm")));
        QCoreApplication::installTranslator(&translator);
        // A stack of its own, built once the translator is installed, because init() made m_stack
        // and its actions before that.
        cUndoStack stack(m_pm.get());
        QCOMPARE(stack.undoAction()->text(), QStringLiteral("Отменить"));
        QCOMPARE(stack.redoAction()->text(), QStringLiteral("Повторить"));
        const cRoute before = project().routes.at(0);
        // Changed by hand, because editRoute() records under the fixed text "edit".
        project().routes[0].name = QStringLiteral("X");
        QVERIFY(stack.routeEdited(before, placeOf(project(), 0), QStringLiteral("правку")));
        QCOMPARE(stack.undoAction()->text(), QStringLiteral("Отменить правку"));
        stack.undo();
        QCOMPARE(stack.redoAction()->text(), QStringLiteral("Повторить правку"));
        QCoreApplication::removeTranslator(&translator);
    }
};

// The tests show widgets and use actions, so they need the full application object and a platform
// that can activate windows.
QTEST_MAIN(tst_undo)
#include "tst_undo.moc"
