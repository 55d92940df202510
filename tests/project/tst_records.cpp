#include "cprojectmanager.h"

#include <QSignalSpy>
#include <QtTest>

class tst_records : public QObject
{
    Q_OBJECT

private slots:
    void freshProjectHasOwnIdentifier()
    {
        cProjectManager a;
        cProjectManager b;
        QVERIFY(!a.project().id.isNull());
        QCOMPARE(a.project().version, 1);
        QVERIFY(a.project().routes.isEmpty());
        QVERIFY(a.project().id != b.project().id);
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
        for (const cBaseSet &set : {route.base_text, route.base_sound})
            QVERIFY(set.current.isEmpty() && set.next.isEmpty() && set.last.isEmpty());
        QVERIFY(route.direct.stops.isEmpty() && route.reverse.stops.isEmpty());
        QVERIFY(route.direct.first.isEmpty() && route.direct.last.isEmpty());
    }

    void stopDefaults()
    {
        const cStop stop;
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
        const QUuid before = pm.project().id;
        cRoute route;
        route.id = QUuid::createUuid();
        pm.project().routes << route << route;
        pm.project().version = 7;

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
        b.id = c.id = QUuid::createUuid();
        b.name = QStringLiteral("first");
        c.name = QStringLiteral("second");
        project.routes << a << b << c;
        QCOMPARE(findRoute(project, b.id)->name, QStringLiteral("first"));
        QCOMPARE(findRoute(project, QUuid::createUuid()), nullptr);
        QCOMPARE(findRoute(project, QUuid()), nullptr);
    }
};

QTEST_GUILESS_MAIN(tst_records)
#include "tst_records.moc"
