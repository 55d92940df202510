#include "cprojectdocument.h"
#include "cprojectmanager.h"

#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

namespace {

// The identifier must not be null: the comparison takes a null identifier in the expected records
// as the mark of an inserted one.
cStop stop(const QString &name, double lon)
{
    cStop s;
    s.name = name;
    s.lon = lon;
    s.id = QUuid::createUuid();
    return s;
}

// The default argument is evaluated at each call, so every route built without an identifier gets
// one of its own. Stops A and C appear in both branches as separate records with separate
// identifiers. The branch sizes, three and two, are what the indexes in the rows below count on.
cRoute route(const QString &name, const QUuid &id = QUuid::createUuid())
{
    cRoute r;
    r.name = name;
    r.id = id;
    r.direct.first = name + QStringLiteral(" first");
    r.direct.stops = { stop(name + QStringLiteral(" A"), 37.1), stop(name + QStringLiteral(" B"), 37.2),
        stop(name + QStringLiteral(" C"), 37.3) };
    r.reverse.stops = { stop(name + QStringLiteral(" C"), 37.3), stop(name + QStringLiteral(" A"), 37.1) };
    return r;
}

// Three routes, the first and the last sharing an identifier, as after a
// script imported twice.
cProject fixture()
{
    cProject project;
    project.version = 7;
    // Kept in a variable so that its identifier can go to the third route as well: occurrence 0 of
    // that identifier is at index 0 and occurrence 1 at index 2.
    const cRoute first = route(QStringLiteral("1"));
    project.routes = { first, route(QStringLiteral("2")), route(QStringLiteral("3"), first.id) };
    project.routes[2].name = QStringLiteral("1 again");
    return project;
}

const QUuid kRenewedId(QStringLiteral("{5d0c1b8e-2f7a-4c3b-9e61-0a4d8f2b7c19}"));

bool same(const cProject &a, const cProject &b)
{
    return a.id == b.id && a.version == b.version && a.routes == b.routes;
}

// A document method applied to the document, and the same change made by
// hand on a copy of the records.
using Call = std::function<bool(cProjectDocument &, const cProject &)>;
using Expect = std::function<void(cProject &)>;

} // namespace

// addColumn and QFETCH pass values through Qt's type system, which needs these two types declared,
// at global scope and before their first use.
Q_DECLARE_METATYPE(Call)
Q_DECLARE_METATYPE(Expect)

class tst_document : public QObject
{
    Q_OBJECT

private slots:
    void eachMethodUndoneAndRedoneExactly_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<Expect>("expect");
        // The signal that making the edit raises, and the one that taking it
        // back raises when that is another.
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<QByteArray>("undoSignal");

        QTest::newRow("route fields") << Call([](cProjectDocument &d, const cProject &p) {
            cRoute fields = p.routes.at(1);
            fields.name = QStringLiteral("renamed");
            fields.type = QStringLiteral("round");
            fields.base_sound.next = QStringLiteral("next.wav");
            fields.reverse.last = QStringLiteral("depot");
            return d.setRoute(fields.id, 0, fields);
        }) << Expect([](cProject &p) {
            p.routes[1].name = QStringLiteral("renamed");
            p.routes[1].type = QStringLiteral("round");
            p.routes[1].base_sound.next = QStringLiteral("next.wav");
            p.routes[1].reverse.last = QStringLiteral("depot");
        }) << QByteArray(SIGNAL(routeChanged(QUuid, int)))
                                      << QByteArray();
        // The second route carrying an identifier is the one changed.
        QTest::newRow("route fields, second occurrence") << Call([](cProjectDocument &d, const cProject &p) {
            cRoute fields = p.routes.at(2);
            fields.play_sound = false;
            return d.setRoute(fields.id, 1, fields);
        }) << Expect([](cProject &p) { p.routes[2].play_sound = false; })
                                                         << QByteArray(SIGNAL(routeChanged(QUuid, int)))
                                                         << QByteArray();
        QTest::newRow("stop fields") << Call([](cProjectDocument &d, const cProject &p) {
            cStop s = p.routes.at(0).reverse.stops.at(1);
            s.radius = 80;
            s.lat = 55.5;
            s.other_sounds = QStringList { QStringLiteral("x.wav") };
            return d.setStop(p.routes.at(0).id, 0, 1, 1, s);
        }) << Expect([](cProject &p) {
            cStop &s = p.routes[0].reverse.stops[1];
            s.radius = 80;
            s.lat = 55.5;
            s.other_sounds = QStringList { QStringLiteral("x.wav") };
        }) << QByteArray(SIGNAL(stopChanged(QUuid, int, int, int)))
                                     << QByteArray();
        QTest::newRow("insert stop") << Call([](cProjectDocument &d, const cProject &p) {
            return d.insertStop(p.routes.at(1).id, 0, 0, 1, stop(QStringLiteral("new"), 38.0));
        }) << Expect([](cProject &p) {
            // The stop as inserted; its identifier is compared below.
            p.routes[1].direct.stops.insert(1, cStop());
        }) << QByteArray(SIGNAL(branchChanged(QUuid, int, int)))
                                     << QByteArray();
        QTest::newRow("insert stop at the end") << Call([](cProjectDocument &d, const cProject &p) {
            return d.insertStop(p.routes.at(1).id, 0, 1, 2, stop(QStringLiteral("new"), 38.0));
        }) << Expect([](cProject &p) { p.routes[1].reverse.stops.insert(2, cStop()); })
                                                << QByteArray(SIGNAL(branchChanged(QUuid, int, int))) << QByteArray();
        QTest::newRow("remove stop") << Call([](cProjectDocument &d, const cProject &p) {
            return d.removeStop(p.routes.at(2).id, 1, 0, 0);
        }) << Expect([](cProject &p) { p.routes[2].direct.stops.removeAt(0); })
                                     << QByteArray(SIGNAL(branchChanged(QUuid, int, int))) << QByteArray();
        QTest::newRow("move stop down") << Call([](cProjectDocument &d, const cProject &p) {
            return d.moveStop(p.routes.at(0).id, 0, 0, 0, 2);
        }) << Expect([](cProject &p) { p.routes[0].direct.stops.move(0, 2); })
                                        << QByteArray(SIGNAL(branchChanged(QUuid, int, int))) << QByteArray();
        QTest::newRow("move stop up") << Call([](cProjectDocument &d, const cProject &p) {
            return d.moveStop(p.routes.at(0).id, 0, 1, 1, 0);
        }) << Expect([](cProject &p) { p.routes[0].reverse.stops.move(1, 0); })
                                      << QByteArray(SIGNAL(branchChanged(QUuid, int, int))) << QByteArray();
        QTest::newRow("insert routes") << Call([](cProjectDocument &d, const cProject &) {
            return d.insertRoutes(1, { route(QStringLiteral("a")), route(QStringLiteral("b")) });
        }) << Expect([](cProject &p) {
            p.routes.insert(1, cRoute());
            p.routes.insert(1, cRoute());
        }) << QByteArray(SIGNAL(routesInserted(int, int)))
                                       << QByteArray(SIGNAL(routesRemoved(int, int)));
        QTest::newRow("append a route") << Call([](cProjectDocument &d, const cProject &p) {
            return d.insertRoutes(p.routes.size(), { route(QStringLiteral("a")) });
        }) << Expect([](cProject &p) { p.routes.append(cRoute()); })
                                        << QByteArray(SIGNAL(routesInserted(int, int)))
                                        << QByteArray(SIGNAL(routesRemoved(int, int)));
        // Routes of another file make the project one of its own.
        QTest::newRow("append routes, project renewed") << Call([](cProjectDocument &d, const cProject &p) {
            return d.insertRoutes(p.routes.size(), { route(QStringLiteral("a")) }, kRenewedId, 1);
        }) << Expect([](cProject &p) {
            p.routes.append(cRoute());
            p.id = kRenewedId;
            p.version = 1;
        }) << QByteArray(SIGNAL(routesInserted(int, int)))
                                                        << QByteArray(SIGNAL(routesRemoved(int, int)));
        QTest::newRow("remove routes") << Call([](cProjectDocument &d, const cProject &) {
            return d.removeRoutes(0, 2);
        }) << Expect([](cProject &p) { p.routes.erase(p.routes.begin(), p.routes.begin() + 2); })
                                       << QByteArray(SIGNAL(routesRemoved(int, int)))
                                       << QByteArray(SIGNAL(routesInserted(int, int)));
        // A move takes the routes out and puts them back, either way.
        QTest::newRow("move route") << Call([](cProjectDocument &d, const cProject &) { return d.moveRoute(2, 0); })
                                    << Expect([](cProject &p) { p.routes.move(2, 0); })
                                    << QByteArray(SIGNAL(routesInserted(int, int))) << QByteArray();
        QTest::newRow("replace project") << Call([](cProjectDocument &d, const cProject &) {
            cProject other;
            other.version = 3;
            other.routes = { route(QStringLiteral("other")) };
            return d.replaceProject(other);
        }) << Expect([](cProject &p) { p.routes = { cRoute() }; })
                                         << QByteArray(SIGNAL(projectReplaced())) << QByteArray();
    }

    // Each method's edit leaves the records exactly as the same change made
    // by hand; undone, exactly as they were; redone, as it left them; and
    // every one of the three announces itself.
    void eachMethodUndoneAndRedoneExactly()
    {
        QFETCH(Call, call);
        QFETCH(Expect, expect);
        QFETCH(QByteArray, signal);
        QFETCH(QByteArray, undoSignal);

        cProjectManager pm;
        pm.document()->records() = fixture();
        cProjectDocument *document = pm.document();
        std::vector<std::unique_ptr<cDocumentEdit>> history;
        document->setHistory([&](std::unique_ptr<cDocumentEdit> edit, const cEditNote &) {
            history.push_back(std::move(edit));
            return history.back()->redo(*document);
        });
        QSignalSpy announced(document, signal.constData());
        QVERIFY(announced.isValid());
        QSignalSpy undone(document, (undoSignal.isEmpty() ? signal : undoSignal).constData());

        const cProject before = document->project();
        QVERIFY(call(*document, before));
        QCOMPARE(int(history.size()), 1);
        QCOMPARE(announced.count(), 1);
        const cProject after = document->project();

        // The change made by hand; inserted records are taken from the
        // result, whose content the calls fixed.
        cProject expected = before;
        expect(expected);
        if (expected.routes.size() == after.routes.size()) {
            for (int i = 0; i < expected.routes.size(); ++i) {
                if (expected.routes.at(i).id.isNull())
                    expected.routes[i] = after.routes.at(i);
                for (int branch = 0; branch < 2; ++branch) {
                    QList<cStop> &stops = branch ? expected.routes[i].reverse.stops : expected.routes[i].direct.stops;
                    const QList<cStop> &made
                        = branch ? after.routes.at(i).reverse.stops : after.routes.at(i).direct.stops;
                    for (int s = 0; s < stops.size() && s < made.size(); ++s) {
                        if (stops.at(s).id.isNull())
                            stops[s] = made.at(s);
                    }
                }
            }
        }
        if (QByteArray(QTest::currentDataTag()) == "replace project") {
            expected.id = after.id;
            expected.version = 3;
            QCOMPARE(after.routes.first().name, QStringLiteral("other"));
        }
        QVERIFY(same(after, expected));
        QVERIFY(!same(after, before));

        QVERIFY(history.front()->undo(*document));
        QVERIFY(same(document->project(), before));
        QVERIFY(history.front()->redo(*document));
        QVERIFY(same(document->project(), after));
        QVERIFY(history.front()->undo(*document));
        QVERIFY(same(document->project(), before));
        if (undoSignal.isEmpty()) {
            QCOMPARE(announced.count(), 4);
        } else {
            QCOMPARE(announced.count(), 2);
            QCOMPARE(undone.count(), 2);
        }
    }

    // The signals name the route by identifier and occurrence, and the stop
    // by branch and index.
    void signalsNameThePlace()
    {
        cProjectManager pm;
        pm.document()->records() = fixture();
        cProjectDocument *document = pm.document();
        QSignalSpy routes(document, &cProjectDocument::routeChanged);
        QSignalSpy stops(document, &cProjectDocument::stopChanged);
        const cProject &project = document->project();

        cRoute fields = project.routes.at(2);
        fields.short_name = QStringLiteral("1a");
        QVERIFY(document->setRoute(fields.id, 1, fields));
        QCOMPARE(routes.count(), 1);
        QCOMPARE(routes.at(0).at(0).value<QUuid>(), fields.id);
        QCOMPARE(routes.at(0).at(1).toInt(), 1);

        cStop s = project.routes.at(2).reverse.stops.at(1);
        s.name = QStringLiteral("renamed");
        QVERIFY(document->setStop(fields.id, 1, 1, 1, s));
        QCOMPARE(stops.count(), 1);
        QCOMPARE(stops.at(0), QVariantList({ QVariant::fromValue(fields.id), 1, 1, 1 }));
        // Without a history the edit is made at once.
        QCOMPARE(project.routes.at(2).reverse.stops.at(1).name, QStringLiteral("renamed"));
    }

    // What names nothing or would change nothing records nothing.
    void refusals_data()
    {
        QTest::addColumn<Call>("call");
        QTest::newRow("unchanged route") << Call(
            [](cProjectDocument &d, const cProject &p) { return d.setRoute(p.routes.at(0).id, 0, p.routes.at(0)); });
        // A route's fields leave its stops alone.
        QTest::newRow("stops through the route") << Call([](cProjectDocument &d, const cProject &p) {
            // setRoute() takes no notice of stops, so this copy differs in nothing it would
            // change, and the emptied list must not wipe the branch.
            cRoute fields = p.routes.at(0);
            fields.direct.stops.clear();
            return d.setRoute(fields.id, 0, fields);
        });
        QTest::newRow("no such route") << Call(
            [](cProjectDocument &d, const cProject &p) { return d.setRoute(QUuid::createUuid(), 0, p.routes.at(0)); });
        // The identifier occurs twice, as 0 and 1, so 2 names nothing.
        QTest::newRow("no such occurrence") << Call(
            [](cProjectDocument &d, const cProject &p) { return d.setRoute(p.routes.at(0).id, 2, p.routes.at(0)); });
        QTest::newRow("unchanged stop") << Call([](cProjectDocument &d, const cProject &p) {
            return d.setStop(p.routes.at(0).id, 0, 0, 0, p.routes.at(0).direct.stops.at(0));
        });
        QTest::newRow("no such stop") << Call(
            [](cProjectDocument &d, const cProject &p) { return d.setStop(p.routes.at(0).id, 0, 1, 2, cStop()); });
        QTest::newRow("no such branch") << Call(
            [](cProjectDocument &d, const cProject &p) { return d.insertStop(p.routes.at(0).id, 0, 2, 0, cStop()); });
        // 3 would append to the three stops; 4 is the first index refused.
        QTest::newRow("stop past the end") << Call(
            [](cProjectDocument &d, const cProject &p) { return d.insertStop(p.routes.at(0).id, 0, 0, 4, cStop()); });
        QTest::newRow("remove no stop") << Call(
            [](cProjectDocument &d, const cProject &p) { return d.removeStop(p.routes.at(1).id, 0, 1, -1); });
        QTest::newRow("move in place") << Call(
            [](cProjectDocument &d, const cProject &p) { return d.moveStop(p.routes.at(1).id, 0, 0, 1, 1); });
        // A target must be an existing index, so with three stops 2 is the last and 3 is refused,
        // unlike in an insertion.
        QTest::newRow("move past the end")
            << Call([](cProjectDocument &d, const cProject &p) { return d.moveStop(p.routes.at(1).id, 0, 0, 1, 3); });
        QTest::newRow("insert no routes")
            << Call([](cProjectDocument &d, const cProject &) { return d.insertRoutes(0, {}); });
        QTest::newRow("insert past the end")
            << Call([](cProjectDocument &d, const cProject &) { return d.insertRoutes(4, { cRoute() }); });
        // The start is valid but the range is not: two routes from index 2 would need a fourth.
        QTest::newRow("remove past the end")
            << Call([](cProjectDocument &d, const cProject &) { return d.removeRoutes(2, 2); });
        QTest::newRow("move route in place")
            << Call([](cProjectDocument &d, const cProject &) { return d.moveRoute(1, 1); });
        QTest::newRow("same project") << Call(
            [](cProjectDocument &d, const cProject &p) { return d.replaceProject(p); });
    }

    void refusals()
    {
        QFETCH(Call, call);
        cProjectManager pm;
        pm.document()->records() = fixture();
        cProjectDocument *document = pm.document();
        int recorded = 0;
        document->setHistory([&](std::unique_ptr<cDocumentEdit>, const cEditNote &) {
            ++recorded;
            return true;
        });
        const cProject before = document->project();
        QVERIFY(!call(*document, before));
        QCOMPARE(recorded, 0);
        QVERIFY(same(document->project(), before));
    }

    // An edit whose records went away changes nothing, undone or redone.
    void editOfRecordsGone()
    {
        cProjectManager pm;
        pm.document()->records() = fixture();
        cProjectDocument *document = pm.document();
        std::unique_ptr<cDocumentEdit> kept;
        document->setHistory([&](std::unique_ptr<cDocumentEdit> edit, const cEditNote &) {
            kept = std::move(edit);
            return kept->redo(*document);
        });
        QVERIFY(document->removeStop(pm.project().routes.at(1).id, 0, 0, 0));
        const QUuid id = pm.project().routes.at(1).id;
        pm.document()->records().routes.removeAt(1);
        const cProject without = pm.project();
        QVERIFY(!kept->undo(*document));
        QVERIFY(!kept->redo(*document));
        QVERIFY(same(pm.project(), without));
        QVERIFY(findRoute(pm.project(), id) == nullptr);
    }
};

QTEST_GUILESS_MAIN(tst_document)
#include "tst_document.moc"
