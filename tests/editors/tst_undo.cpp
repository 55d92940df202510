/*
 * Runs edits through the document of a cProjectManager and checks what a cUndoStack built on the
 * same manager records, merges, undoes, redoes and announces. Edits are passed around as
 * functions, so a data row can carry one and its test can run it on the project that init() has
 * just made. Whole projects are compared as the Lua text that projectToLua() gives, so a
 * difference that text does not hold goes unseen. Typing is timed by a counter in the fixture, not
 * by real time, which keeps the merging of keystrokes repeatable.
 */
#include "cprojectdocument.h"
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

// An edit as an editor makes it: a call of the project's document.
using Edit = std::function<bool(cProjectManager &)>;

// One keystroke of the typing tests: the field typed in (empty for an edit
// that is no typing), the stop of route 0's direct branch, and the time
// since the previous keystroke.
struct Keystroke
{
    // type() knows "name" and "full_name"; any other value, the empty one included, changes the
    // stop's other_text.
    QString field;
    int stop = 0;
    // Counted in the unit of the clock handed to setClock(), the same one cUndoStack::kTypingPause
    // is compared in.
    qint64 pause = 100;
    // When set, type() calls endTyping() before it makes the edit, so the keystroke cannot join
    // the command before it.
    bool endTypingBefore = false;
};
using Keystrokes = QList<Keystroke>;

// A fresh identifier on each call keeps two stops of the same name apart. The name also gives the
// single further sound: "A d0" gets "A d0.wav".
cStop makeStop(const QString &name)
{
    cStop stop;
    stop.id = QUuid::createUuid();
    stop.name = name;
    stop.other_sounds = QStringList { name + QStringLiteral(".wav") };
    return stop;
}

// The stop names carry the route, a letter for the branch and a number from 0, so misplaced stops
// show up in the saved text: makeRoute("A", 2, 1) gives "A d0" and "A d1" in the direct branch and
// "A r0" in the reverse one.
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

// An identifier alone does not name a route, as several may share it; the occurrence counts them
// from 0. In the project of init(), index 2 has the identifier of index 0 and occurrence 1. The
// index must exist. Branch and stop keep their defaults, and a caller that needs them sets them
// afterwards.
cEditPlace placeOf(const cProject &project, int index, cEditPlace::Page page = cEditPlace::RoutePage)
{
    cEditPlace place;
    place.route = project.routes.at(index).id;
    place.occurrence = routeOccurrence(project, index);
    place.page = page;
    return place;
}

// Undo and redo get the same place to show; a test that wants them to differ sets shownAfter
// itself. An empty field marks an edit that is no typing and so must not merge with its
// neighbours.
cEditNote noteAt(const cEditPlace &place, const QString &field = QString(), const QString &text = QStringLiteral("edit"))
{
    cEditNote note;
    note.text = text;
    note.shownBefore = place;
    note.shownAfter = place;
    note.field = field;
    return note;
}

// Changes the fields of the route at `index` as one edit of `field`, made
// at `where` (the route's own place when not given), which also names the
// route to change.
bool editRoute(cProjectManager &pm, int index, const std::function<void(cRoute &)> &change,
    const QString &field = QString(), const cEditPlace *where = nullptr)
{
    // `index` picks the fields to copy, while the place picks the route they are written to. The
    // two differ only when a caller passes a `where` that names another route, as the missing
    // route in unchangedRecordsRecordNothing() does.
    const cEditPlace place = where ? *where : placeOf(pm.project(), index);
    cRoute fields = pm.project().routes.at(index);
    change(fields);
    return pm.document()->setRoute(place.route, place.occurrence, fields, noteAt(place, field));
}

// Captures by value, because the edit runs long after the data function that built it has
// returned.
Edit routeEdit(int index, const std::function<void(cRoute &)> &change)
{
    return [=](cProjectManager &pm) { return editRoute(pm, index, change); };
}

// Changes the stop `stop` of the branch `branch` of the route at `index`.
Edit stopEdit(int index, int branch, int stop, const std::function<void(cStop &)> &change)
{
    return [=](cProjectManager &pm) {
        // Looked up when the edit runs, since no project exists yet while the data rows are built.
        const cRoute &route = pm.project().routes.at(index);
        cStop changed = (branch ? route.reverse : route.direct).stops.at(stop);
        change(changed);
        // The place names the stops page but no stop, and the empty field keeps the edit from
        // being taken for typing.
        return pm.document()->setStop(route.id, routeOccurrence(pm.project(), index), branch, stop, changed,
            noteAt(placeOf(pm.project(), index, cEditPlace::StopsPage)));
    };
}

// `position` is the index the first new route gets, so 3 appends to the three routes of init().
// The note holds an empty place: whatever route the stack shows afterwards has to be worked out
// from the change of the list.
Edit insertRoutes(int position, const QList<cRoute> &routes)
{
    return [=](cProjectManager &pm) { return pm.document()->insertRoutes(position, routes, noteAt({})); };
}

// A range that reaches past the end is refused as a whole: removing 4 routes from position 0 of a
// project with 3 returns false and removes none.
Edit removeRoutes(int position, int count)
{
    return [=](cProjectManager &pm) { return pm.document()->removeRoutes(position, count, noteAt({})); };
}

} // namespace

// Test data columns carry their values through Qt's meta-type system, which has to know both
// types. The macro must stand at global scope, hence after the unnamed namespace.
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(Keystrokes)

class tst_undo : public QObject
{
    Q_OBJECT

private:
    // Declared before the stack, which is built on this pointer, so that the stack is destroyed
    // first even without cleanup().
    std::unique_ptr<cProjectManager> m_pm;
    std::unique_ptr<cUndoStack> m_stack;
    // What the stack reads as the current time. Only type() moves it, so edits made in other ways
    // follow each other with no pause at all.
    qint64 m_now = 0;

    const cProject &project() { return m_pm->project(); }
    // What saving the project would write.
    QString saved() { return projectToLua(project()); }

    // Types one character at `keystroke`'s place.
    bool type(const Keystroke &keystroke)
    {
        if (keystroke.endTypingBefore)
            m_stack->endTyping();
        // The clock moves before the edit, so the stack sees exactly `pause` between the previous
        // keystroke and this one.
        m_now += keystroke.pause;
        // The note's field is "name" for either stop, so the stop has to be part of the place for
        // typing in one to be told from typing in the other.
        cEditPlace place = placeOf(project(), 0, cEditPlace::StopsPage);
        place.stop = project().routes.at(0).direct.stops.at(keystroke.stop).id;
        // Read from the project each time, so characters add up: "A d0" becomes "A d0x", then "A
        // d0xx".
        cStop stop = project().routes.at(0).direct.stops.at(keystroke.stop);
        QString &text = keystroke.field == QLatin1String("name") ? stop.name
            : keystroke.field == QLatin1String("full_name")      ? stop.full_name
                                                                 : stop.other_text;
        text += QLatin1Char('x');
        return m_pm->document()->setStop(
            place.route, place.occurrence, 0, keystroke.stop, stop, noteAt(place, keystroke.field));
    }

private slots:
    // Runs before each test and again before each data row, so a row starts from routes A, B and
    // "A again" with an empty history.
    void init()
    {
        m_pm = std::make_unique<cProjectManager>();
        m_stack = std::make_unique<cUndoStack>(m_pm.get());
        m_now = 0;
        // The clock reads m_now at each call, so moving the counter is enough; the stack need not
        // be told.
        m_stack->setClock([this]() { return m_now; });
        // Routes 0 and 2 share an identifier, as after a script imported twice.
        const cRoute a = makeRoute(QStringLiteral("A"), 2, 1);
        cRoute again = makeRoute(QStringLiteral("A again"), 1, 0);
        again.id = a.id;
        // records() reaches the project past the history, so filling it leaves no command and the
        // counts in the tests start from 0.
        cProject &records = m_pm->document()->records();
        records.routes << a << makeRoute(QStringLiteral("B"), 1, 1) << again;
        records.version = 2;
    }

    void cleanup()
    {
        // The reverse of init(): the stack was given the manager's pointer and must not outlive
        // it.
        m_stack.reset();
        m_pm.reset();
    }

    // Qt Test calls a data function before init(), when no manager exists. That is why an edit
    // takes the manager as its argument instead of using m_pm.
    void editsUndoAndRedo_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::newRow("route field") << routeEdit(0, [](cRoute &r) { r.name = QStringLiteral("Renamed"); });
        // Only occurrence 1 tells this route from route 0; a search by identifier alone would
        // change the wrong one.
        QTest::newRow("second of two routes sharing an identifier")
            << routeEdit(2, [](cRoute &r) { r.short_name = QStringLiteral("again"); });
        QTest::newRow("stop property in the reverse branch")
            << stopEdit(0, 1, 0, [](cStop &s) { s.radius = 99; });
        // Occurrence 0, branch 0, position 2: just past the two direct stops, so the new one is
        // appended.
        QTest::newRow("stop added") << Edit([](cProjectManager &pm) {
            return pm.document()->insertStop(pm.project().routes.at(0).id, 0, 0, 2, makeStop(QStringLiteral("new")));
        });
        QTest::newRow("stop deleted") << Edit(
            [](cProjectManager &pm) { return pm.document()->removeStop(pm.project().routes.at(0).id, 0, 0, 0); });
        QTest::newRow("stop moved") << Edit(
            [](cProjectManager &pm) { return pm.document()->moveStop(pm.project().routes.at(0).id, 0, 0, 0, 1); });
        QTest::newRow("alternate branch names") << routeEdit(1, [](cRoute &r) {
            r.reverse.first = QStringLiteral("From");
            r.reverse.last = QStringLiteral("To");
        });
        QTest::newRow("route added") << insertRoutes(3, { makeRoute(QStringLiteral("C"), 1, 0) });
        QTest::newRow("route deleted") << removeRoutes(1, 1);
        // Once route 0 is gone, "A again" is the first route with that identifier and its
        // occurrence falls from 1 to 0. Undo has to bring both back.
        QTest::newRow("first of two routes sharing an identifier deleted") << removeRoutes(0, 1);
        // One command covers two new routes, a new project identifier and version 1 in place of 2.
        // The second route is a copy of route 0, so three routes then share one identifier.
        QTest::newRow("routes imported, project renewed") << Edit([](cProjectManager &pm) {
            return pm.document()->insertRoutes(
                3, { makeRoute(QStringLiteral("D"), 2, 2), pm.project().routes.at(0) }, QUuid::createUuid(), 1);
        });
        // The move swaps the order of the two routes sharing an identifier, and with it their
        // occurrences.
        QTest::newRow("route moved") << Edit([](cProjectManager &pm) { return pm.document()->moveRoute(2, 0); });
        QTest::newRow("project replaced") << Edit([](cProjectManager &pm) {
            cProject other;
            other.id = QUuid::createUuid();
            other.version = 5;
            other.routes = { makeRoute(QStringLiteral("E"), 1, 1) };
            return pm.document()->replaceProject(other);
        });
    }

    void editsUndoAndRedo()
    {
        QFETCH(Edit, edit);
        const QString before = saved();
        QVERIFY(edit(*m_pm));
        const QString after = saved();
        // Without this an edit that reported success but changed nothing would pass the
        // comparisons below.
        QVERIFY(after != before);
        QCOMPARE(m_stack->count(), 1);
        // The second round undoes a state that redo made, not the edit itself, so a command whose
        // stored data is spoilt by its first use is caught.
        for (int round = 0; round < 2; ++round) {
            m_stack->undo();
            QCOMPARE(saved(), before);
            m_stack->redo();
            QCOMPARE(saved(), after);
        }
    }

    // An edit of the route list, or one made in the list, shows the route
    // where it was made.
    void projectEditsFindWhatChanged_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<bool>("routeList");
        // The index, in the project as undo leaves it, of the route whose place must be announced.
        QTest::addColumn<int>("shown");
        // The edit was made in the list and so is shown there, but it leaves the order and number
        // of routes alone: no routeListRestored is expected.
        QTest::newRow("route renamed") << Edit([](cProjectManager &pm) {
            cRoute fields = pm.project().routes.at(2);
            fields.name = QStringLiteral("renamed");
            return pm.document()->setRoute(
                fields.id, 1, fields, noteAt(placeOf(pm.project(), 2, cEditPlace::RouteList)));
        }) << false << 2;
        // Undo takes the route at 3 away again. Nothing stands at that position then, so the last
        // route, 2, is shown.
        QTest::newRow("route added") << insertRoutes(3, { makeRoute(QStringLiteral("C"), 1, 1) }) << true << 2;
        QTest::newRow("route deleted") << removeRoutes(1, 1) << true << 1;
        // The copy is the third route with this identifier. Undo must remove that one and show
        // route 2, which has occurrence 1. The version is passed on unchanged, so only the
        // identifier of the project is new.
        QTest::newRow("copy of the last route imported, project renewed") << Edit([](cProjectManager &pm) {
            return pm.document()->insertRoutes(
                3, { pm.project().routes.last() }, QUuid::createUuid(), pm.project().version, noteAt({}));
        }) << true << 2;
    }

    void projectEditsFindWhatChanged()
    {
        QFETCH(Edit, edit);
        QFETCH(bool, routeList);
        QFETCH(int, shown);
        const QString before = saved();
        QVERIFY(edit(*m_pm));
        QCOMPARE(m_stack->count(), 1);
        const QString after = saved();
        // The spies are made after the edit, so they count only what undo and redo send.
        QSignalSpy lists(m_stack.get(), &cUndoStack::routeListRestored);
        QSignalSpy places(m_stack.get(), &cUndoStack::placeRestored);
        m_stack->undo();
        QCOMPARE(saved(), before);
        QCOMPARE(lists.count(), routeList ? 1 : 0);
        QCOMPARE(places.count(), 1);
        QCOMPARE(places.at(0).at(0).value<cEditPlace>(), placeOf(project(), shown, cEditPlace::RouteList));
        m_stack->redo();
        QCOMPARE(saved(), after);
        // Replacing the project by itself is no change: the call returns false and no second
        // command appears.
        QVERIFY(!m_pm->document()->replaceProject(m_pm->project(), noteAt({})));
        QCOMPARE(m_stack->count(), 1);
    }

    // An edit may name one place to show after undo and another after redo. Here undo selects the
    // stop that was there before, redo the stop that was added.
    void undoAndRedoShowTheirPlaces()
    {
        QSignalSpy places(m_stack.get(), &cUndoStack::placeRestored);
        QSignalSpy lists(m_stack.get(), &cUndoStack::routeListRestored);
        cEditPlace before = placeOf(project(), 2, cEditPlace::StopsPage);
        before.branch = 0;
        before.stop = project().routes.at(2).direct.stops.at(0).id;
        cEditPlace after = before;
        cStop added = makeStop(QStringLiteral("added"));
        // The identifier was chosen by makeStop(), so the place can name the stop before it is in
        // the project.
        after.stop = added.id;
        cEditNote note = noteAt(before, QString(), QStringLiteral("add stop"));
        note.shownAfter = after;
        QVERIFY(m_pm->document()->insertStop(
            before.route, before.occurrence, 0, project().routes.at(2).direct.stops.size(), added, note));
        // Making the edit announces nothing; the editor that made it is already there.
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
        // With B deleted, "A again" moves up to index 1 and is shown; after undo B stands there
        // again.
        QTest::newRow("middle route deleted") << removeRoutes(1, 1) << 1 << 1;
        // Redo leaves two routes and nothing at position 2, so the last one, index 1, is shown.
        QTest::newRow("last route deleted") << removeRoutes(2, 1) << 1 << 2;
        QTest::newRow("route added") << insertRoutes(3, { makeRoute(QStringLiteral("C"), 0, 0) }) << 3 << 2;
        // -1 stands for an empty place, as no route is left to show.
        QTest::newRow("every route deleted") << removeRoutes(0, 3) << -1 << 0;
    }

    void listChangesShowTheRouteAtTheirPosition()
    {
        QFETCH(Edit, edit);
        QFETCH(int, shownAfterRedo);
        QFETCH(int, shownAfterUndo);
        QVERIFY(edit(*m_pm));
        // Both handlers write to one log, which two separate spies could not replace: it tells
        // which signal came first.
        QStringList order;
        QList<cEditPlace> shown;
        connect(m_stack.get(), &cUndoStack::routeListRestored, this, [&]() { order << QStringLiteral("list"); });
        connect(m_stack.get(), &cUndoStack::placeRestored, this, [&](const cEditPlace &place) {
            order << QStringLiteral("place");
            shown << place;
        });
        // Must be called after the undo or redo it checks, since both the identifier and the
        // occurrence are read from the project as it is then.
        auto expected
            = [&](int index) { return index < 0 ? cEditPlace() : placeOf(project(), index, cEditPlace::RouteList); };

        m_stack->undo();
        // The list has to come first, so that a receiver has renewed its routes by the time it is
        // told which to show.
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
        // A pause of exactly kTypingPause still continues the command; one unit more starts a new
        // one.
        atLimit.pause = cUndoStack::kTypingPause;
        Keystroke afterPause = name;
        afterPause.pause = cUndoStack::kTypingPause + 1;
        Keystroke afterEnd = name;
        afterEnd.endTypingBefore = true;
        const Keystroke noTyping { QString() };

        QTest::newRow("one field, quick keystrokes") << Keystrokes { name, name, name, name, name } << 1;
        QTest::newRow("pauses up to the limit") << Keystrokes { name, atLimit, atLimit } << 1;
        // The long pause splits the four keystrokes in two and two: the last follows after 100 and
        // joins the third.
        QTest::newRow("a longer pause") << Keystrokes { name, name, afterPause, name } << 2;
        // Coming back to a field does not reopen its earlier command, since only the latest one
        // can take more typing: two characters of name, one of full_name, one of name.
        QTest::newRow("another field between") << Keystrokes { name, name, fullName, name } << 3;
        QTest::newRow("the same field of another stop") << Keystrokes { name, otherStop, name } << 3;
        QTest::newRow("typing ended between") << Keystrokes { name, afterEnd, name } << 2;
        // Same place and short pauses, yet three commands, because the field is empty.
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
        // Exactly as many steps as commands must lead back to the start, so a merged command has
        // to keep the state before its first keystroke and the one after its last.
        for (int i = 0; i < commands; ++i)
            m_stack->undo();
        QCOMPARE(saved(), before);
        for (int i = 0; i < commands; ++i)
            m_stack->redo();
        QCOMPARE(saved(), after);
    }

    void typingAfterUndoStartsANewCommand()
    {
        const Keystroke name { QStringLiteral("name") };
        QVERIFY(type(name));
        QVERIFY(type(name));
        const QString typed = saved();
        m_stack->undo();
        m_stack->redo();
        // Field, place and pause would all let this join the first command. The undo and redo in
        // between forbid it, or undoing once would take back all three characters.
        QVERIFY(type(name));
        QCOMPARE(m_stack->count(), 2);
        m_stack->undo();
        QCOMPARE(saved(), typed);
    }

    // Typing that takes back what it typed leaves no command behind, and a
    // project saved before it is clean again.
    void typingBackToTheStartLeavesNothing()
    {
        // Marks the empty history as the saved state.
        m_stack->setClean();
        QSignalSpy clean(m_stack.get(), &QUndoStack::cleanChanged);
        const QString before = saved();
        cEditPlace place = placeOf(project(), 1);
        QVERIFY(editRoute(
            *m_pm, 1, [](cRoute &r) { r.name += QLatin1Char('x'); }, QStringLiteral("name"), &place));
        QVERIFY(!m_stack->isClean());
        // The clock has not moved and the field is the same, so this merges with the edit above.
        // The merged command would start and end with the same name, and it is dropped.
        QVERIFY(editRoute(
            *m_pm, 1, [](cRoute &r) { r.name.chop(1); }, QStringLiteral("name"), &place));
        QCOMPARE(saved(), before);
        QCOMPARE(m_stack->count(), 0);
        QVERIFY(m_stack->isClean());
        // Once when the character was typed and once when it was taken back.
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
        // Quick typing in the same field, which would join the first command but for the save in
        // between; the next character then joins this one, which makes two commands in all.
        QVERIFY(type(name));
        QVERIFY(type(name));
        QCOMPARE(m_stack->count(), 2);
        QVERIFY(!m_stack->isClean());

        m_stack->undo();
        QCOMPARE(saved(), atSave);
        QVERIFY(m_stack->isClean());
        // Steps back past the save, so the project differs from the saved one again, this time on
        // the earlier side.
        m_stack->undo();
        QVERIFY(!m_stack->isClean());
        m_stack->redo();
        QVERIFY(m_stack->isClean());
        m_stack->redo();
        QVERIFY(!m_stack->isClean());
        // Typing after the save, then two undos and two redos each cross the saved state or leave
        // it. The second character sends nothing, as the stack was no longer clean.
        QCOMPARE(clean.count(), 5);
        QList<bool> states;
        for (const QList<QVariant> &args : clean)
            states << args.at(0).toBool();
        QCOMPARE(states, QList<bool>({ false, true, false, true, false }));
    }

    void unchangedRecordsRecordNothing()
    {
        // Watched besides the count, which alone would not show a command that came and went.
        QSignalSpy index(m_stack.get(), &QUndoStack::indexChanged);
        QVERIFY(!editRoute(*m_pm, 0, [](cRoute &) {}));
        QVERIFY(!insertRoutes(3, {})(*m_pm));
        cEditPlace missing = placeOf(project(), 0);
        // The fields are really changed here; the edit fails only because no route has this
        // identifier.
        missing.route = QUuid::createUuid();
        QVERIFY(!editRoute(
            *m_pm, 0, [](cRoute &r) { r.name += QLatin1Char('x'); }, QString(), &missing));
        QVERIFY(!removeRoutes(0, 4)(*m_pm));
        QCOMPARE(m_stack->count(), 0);
        QCOMPARE(index.count(), 0);
    }

    // What the editors do while an undo is shown must not end up in the
    // history, which would lose the commands that could be redone.
    void editsWhileRestoringAreNotRecorded()
    {
        QVERIFY(editRoute(*m_pm, 1, [](cRoute &r) { r.name = QStringLiteral("B2"); }));
        QList<bool> recorded;
        // The handler runs inside undo(), before it returns, so isRestoring() is still true and
        // the edit made here must return false.
        connect(m_stack.get(), &cUndoStack::placeRestored, this, [&]() {
            QVERIFY(m_stack->isRestoring());
            recorded << editRoute(*m_pm, 0, [](cRoute &r) { r.short_name = QStringLiteral("late"); });
        });
        // Qt Test fails the test if an announced message never comes, so this line also checks
        // that the refused edit is reported.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("while the history was shown")));
        m_stack->undo();
        QCOMPARE(recorded, QList<bool>({ false }));
        QVERIFY(!m_stack->isRestoring());
        QCOMPARE(m_stack->count(), 1);
        QVERIFY(m_stack->canRedo());
        // The handler is still connected and tries its edit again during the redo, which must
        // nevertheless restore B2.
        m_stack->redo();
        QCOMPARE(project().routes.at(1).name, QStringLiteral("B2"));
    }

    // Should the records have been changed behind the history's back, an
    // undo leaves them as they are rather than putting a route elsewhere.
    void historyThatNoLongerMatchesLeavesTheProject_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<Edit>("unrecorded");
        // Works on records() directly, so the history never hears of it.
        const Edit removeLast = [](cProjectManager &pm) {
            pm.document()->records().routes.removeLast();
            return true;
        };
        // With the last route gone, no second route has the identifier, and undo has nowhere to
        // put the old fields.
        QTest::newRow("route edited, then gone")
            << routeEdit(2, [](cRoute &r) { r.name += QLatin1Char('x'); }) << removeLast;
        const Edit addAtEnd = insertRoutes(3, { makeRoute(QStringLiteral("C"), 0, 0) });
        QTest::newRow("route added, then gone") << addAtEnd << removeLast;
        // The route put in front moves C from 3 to 4 and "A again" to 3. An undo that went by
        // position alone would remove the wrong route.
        QTest::newRow("route added, then moved on by another")
            << addAtEnd << Edit([](cProjectManager &pm) {
                   pm.document()->records().routes.prepend(makeRoute(QStringLiteral("unrecorded"), 0, 0));
                   return true;
               });
    }

    void historyThatNoLongerMatchesLeavesTheProject()
    {
        QFETCH(Edit, edit);
        QFETCH(Edit, unrecorded);
        QVERIFY(edit(*m_pm));
        QVERIFY(unrecorded(*m_pm));
        // Taken after the unrecorded change, as that is the state undo must leave alone.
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
        QCOMPARE(undo->text(), QStringLiteral("Undo"));
        QCOMPARE(redo->text(), QStringLiteral("Redo"));
        QCOMPARE(undo->shortcuts(), QList<QKeySequence>({ QKeySequence(QStringLiteral("Ctrl+Z")) }));
        QCOMPARE(redo->shortcuts(),
            QList<QKeySequence>(
                { QKeySequence(QStringLiteral("Ctrl+Shift+Z")), QKeySequence(QStringLiteral("Ctrl+Y")) }));

        QVERIFY(editRoute(*m_pm, 0, [](cRoute &r) { r.name = QStringLiteral("X"); }));
        QVERIFY(undo->isEnabled() && !redo->isEnabled());
        // "edit" is the default text of noteAt(), put after the verb. The tooltip adds the first
        // shortcut only, so Ctrl+Y does not appear in the one for redo.
        QCOMPARE(undo->text(), QStringLiteral("Undo edit"));
        QCOMPARE(undo->toolTip(), QStringLiteral("Undo edit (Ctrl+Z)"));

        // Goes through the action instead of undo(), which also covers its connection to the
        // stack.
        undo->trigger();
        QCOMPARE(project().routes.at(0).name, QStringLiteral("A"));
        QVERIFY(!undo->isEnabled() && redo->isEnabled());
        QCOMPARE(redo->text(), QStringLiteral("Redo edit"));
        QCOMPARE(redo->toolTip(), QStringLiteral("Redo edit (Ctrl+Shift+Z)"));
        redo->trigger();
        QCOMPARE(project().routes.at(0).name, QStringLiteral("X"));
        QCOMPARE(undo->text(), QStringLiteral("Undo edit"));
    }

    // The keys reach the history from a text field, whose own undo would
    // change its text behind the project's back.
    void keysReachTheStackFromTextFields_data()
    {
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
        m_stack->attachTo(&window);
        window.show();
        window.activateWindow();
        // Keys reach shortcuts only in an active window, and a window system may take its time to
        // activate one.
        QVERIFY(QTest::qWaitForWindowActive(&window, 10000));
        edit->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(edit->hasFocus(), 10000);
        // Gives the field an undo history of its own. Should the key end up there, "typed" would
        // change and the comparisons below would fail.
        QTest::keyClicks(edit, QStringLiteral("typed"));

        QVERIFY(editRoute(*m_pm, 0, [](cRoute &r) { r.name = QStringLiteral("X"); }));
        if (redo)
            m_stack->undo();
        // 1 when undo is tested and 0 when redo is, after the step back above; the key then has to
        // lead to 0 or to 1.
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
        // The typing goes straight to the project; the two line edits only hold the focus. Since
        // m_now ignores the real time spent waiting, only the change of focus can split the
        // command.
        const Keystroke name { QStringLiteral("name") };
        QVERIFY(type(name));
        QVERIFY(type(name));
        QCOMPARE(m_stack->count(), 1);
        second->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(second->hasFocus(), 10000);
        first->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(first->hasFocus(), 10000);
        QVERIFY(type(name));
        QCOMPARE(m_stack->count(), 2);
    }

    void russianTexts()
    {
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/tr/stcr.qm")));
        QCoreApplication::installTranslator(&translator);
        // Made after the translator is installed, so that its actions get Russian texts; m_stack
        // was built before that.
        cUndoStack stack(m_pm.get());
        QCOMPARE(stack.undoAction()->text(), QStringLiteral("Отменить"));
        QCOMPARE(stack.redoAction()->text(), QStringLiteral("Повторить"));
        cRoute fields = project().routes.at(0);
        fields.name = QStringLiteral("X");
        // The text of the note is shown as given, so it is passed in Russian here and only the
        // verb comes from the translation.
        QVERIFY(m_pm->document()->setRoute(
            fields.id, 0, fields, noteAt(placeOf(project(), 0), QString(), QStringLiteral("правку"))));
        QCOMPARE(stack.undoAction()->text(), QStringLiteral("Отменить правку"));
        stack.undo();
        QCOMPARE(stack.redoAction()->text(), QStringLiteral("Повторить правку"));
        // Installed translators count for the whole application, so the local one is taken out
        // again.
        QCoreApplication::removeTranslator(&translator);
    }
};

// Actions, line edits and focus need a QApplication, which this macro creates.
QTEST_MAIN(tst_undo)
#include "tst_undo.moc"
