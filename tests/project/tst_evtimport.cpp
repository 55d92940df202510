#include "cluastate.h"
#include "cprojectmanager.h"
#include "evtimport.h"
#include "evtpatterns.h"
#include "projecttesthelpers.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

using namespace projecttest;

namespace {

// One event with the given pieces; the defaults make a complete one.
QString evtEvent(const QString &name = QStringLiteral("Stop A"),
    const QString &zone = QStringLiteral("<zone shape=circle><radius> 40 </radius>"
                                         "<point lat=55.75 lon=37.62></point></zone>"),
    const QString &reaction = QStringLiteral("<reaction logic=rise>"
                                             "<play file=sounds/a.wav volume=1></play></reaction>"))
{
    return QStringLiteral("  <event>\n    <name>%1</name>\n    %2\n    %3\n  </event>\n").arg(name, zone, reaction);
}

QString eventList(const QString &events, const QString &name = QStringLiteral("Route 7"))
{
    const QString nameElement = name.isNull() ? QString() : QStringLiteral("  <name>%1</name>\n").arg(name);
    return QStringLiteral("<eventlist id=1>\n%1%2</eventlist>\n").arg(nameElement, events);
}

QString zone(const QString &tag, const QString &inside)
{
    return tag + inside + QStringLiteral("</zone>");
}

QString stopText(const cStop &stop)
{
    QString text = QStringLiteral("%1@%2,%3 r%4 %5")
                       .arg(stop.name, QString::number(stop.lat, 'g', 10), QString::number(stop.lon, 'g', 10))
                       .arg(stop.radius)
                       .arg(stop.sound);
    for (const QString &other : stop.other_sounds)
        text += QLatin1Char('+') + other;
    return text;
}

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

const char *const kTexts = "[Stop: |Next: |. Last]";

} // namespace

class tst_evtimport : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString write(const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("route.evt"));
        return writeFile(path, bytes) ? path : QString();
    }

private slots:
    void import_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // the route as routeText() gives it, or the error text

        const QString a = QStringLiteral("Stop A@55.75,37.62 r40 /sdmmc/sounds/a.wav");
        const QString route = QStringLiteral("Route 7/Route 7 %1 D: ").arg(QLatin1String(kTexts));

        QTest::newRow("one branch") << eventList(evtEvent()) << route + a + " R: ";
        QTest::newRow("two branches, the second name unused")
            << eventList(evtEvent()) + eventList(evtEvent(QStringLiteral("Stop B")), QStringLiteral("Back"))
            << route + a + " R: " + QString(a).replace(QLatin1String("Stop A"), QLatin1String("Stop B"));
        QTest::newRow("three branches") << eventList(evtEvent()) + eventList(evtEvent()) + eventList(evtEvent())
                                        << "Route should have 1 or 2 branches, but found 3 branches.";
        QTest::newRow("no branch") << evtEvent() << "Route should have 1 or 2 branches, but found 0 branches.";
        QTest::newRow("no name of its own: the first event's")
            << eventList(evtEvent(), QString()) << "Stop A/Stop A " + QString::fromLatin1(kTexts) + " D: " + a + " R: ";
        QTest::newRow("no name at all: no names nor texts")
            << QStringLiteral("<eventlist>\n<event><name>x</event>\n</eventlist>") << "/ [||] D:  R: ";
        QTest::newRow("events in order, incomplete ones dropped")
            << eventList(evtEvent(QStringLiteral("1")) + evtEvent(QStringLiteral("2"), QStringLiteral("<zone>"))
                   + evtEvent(QStringLiteral("3")))
            << route + "1@55.75,37.62 r40 /sdmmc/sounds/a.wav; 3@55.75,37.62 r40 /sdmmc/sounds/a.wav R: ";
        QTest::newRow("apostrophe kept") << eventList(evtEvent(QStringLiteral("O'Hara")))
                                         << route + "O'Hara@55.75,37.62 r40 /sdmmc/sounds/a.wav R: ";

        const QString inside = QStringLiteral("<radius>40</radius><point lat=55.75 lon=37.62></point>");
        QTest::newRow("shape in capitals")
            << eventList(evtEvent(QStringLiteral("S"), zone(QStringLiteral("<zone shape=Circle>"), inside)))
            << route + " R: ";
        QTest::newRow("another shape") << eventList(
            evtEvent(QStringLiteral("S"), zone(QStringLiteral("<zone shape=polygon>"), inside)))
                                       << route + " R: ";
        QTest::newRow("attribute after the shape")
            << eventList(evtEvent(QStringLiteral("S"), zone(QStringLiteral("<zone shape=circle id=3>"), inside)))
            << route + " R: ";
        QTest::newRow("blanks around the shape")
            << eventList(evtEvent(QStringLiteral("S"), zone(QStringLiteral("<zone  shape = circle >"), inside)))
            << route + "S@55.75,37.62 r40 /sdmmc/sounds/a.wav R: ";
        QTest::newRow("negative latitude") << eventList(evtEvent(QStringLiteral("S"),
            zone(QStringLiteral("<zone shape=circle>"),
                QStringLiteral("<radius>40</radius><point lat=-55.75 lon=37.62></point>"))))
                                           << route + " R: ";
        QTest::newRow("no radius") << eventList(evtEvent(QStringLiteral("S"),
            zone(QStringLiteral("<zone shape=circle>"), QStringLiteral("<point lat=1 lon=2></point>"))))
                                   << route + " R: ";
        QTest::newRow("radius too large gives 0, bad latitude gives 0") << eventList(evtEvent(QStringLiteral("S"),
            zone(QStringLiteral("<zone shape=circle>"),
                QStringLiteral("<radius>99999999999</radius><point lat=55.7.1 lon=37></point>"))))
                                                                        << route + "S@0,37 r0 /sdmmc/sounds/a.wav R: ";
        QTest::newRow("last point wins") << eventList(evtEvent(QStringLiteral("S"),
            zone(QStringLiteral("<zone shape=circle>"),
                QStringLiteral("<radius>5</radius><point lat=1 lon=2></point>"
                               "<point lat=3 lon=4></point>"))))
                                         << route + "S@3,4 r5 /sdmmc/sounds/a.wav R: ";
        QTest::newRow("plays in order, device paths, hyphen skipped")
            << eventList(evtEvent(QStringLiteral("S"),
                   QStringLiteral("<zone shape=circle><radius>5</radius>"
                                  "<point lat=1 lon=2></point></zone>"),
                   QStringLiteral("<reaction logic=rise><play file=sounds/a.wav v=1></play>"
                                  "<play file=a-b.wav v=1></play><play file=/x//y.wav v=1></play>"
                                  "<play file=c.wav v=1>\n</play></reaction>")))
            << route + "S@1,2 r5 /sdmmc/sounds/a.wav+/sdmmc/x/y.wav+/sdmmc/c.wav R: ";
        QTest::newRow("play without a further attribute skipped") << eventList(evtEvent(QStringLiteral("S"),
            QStringLiteral("<zone shape=circle><radius>5</radius>"
                           "<point lat=1 lon=2></point></zone>"),
            QStringLiteral("<reaction logic=rise><play file=a.wav></play></reaction>")))
                                                                  << route + "S@1,2 r5  R: ";
        QTest::newRow("reaction on fall") << eventList(evtEvent(QStringLiteral("S"),
            QStringLiteral("<zone shape=circle>"
                           "<radius>5</radius><point lat=1 lon=2></point></zone>"),
            QStringLiteral("<reaction logic=fall></reaction>")))
                                          << route + " R: ";
        QTest::newRow("NUL byte ends the text")
            << eventList(evtEvent()) + QChar(0) + eventList(evtEvent()) + eventList(evtEvent()) << route + a + " R: ";

        // Malformed files that the patterns, tried again from every opening
        // tag, would take hours to read.
        const QString zoneHead = QStringLiteral("<zone shape=circle><radius>5</radius>");
        QTest::newRow("event list opened 100,000 times") << QStringLiteral("<eventlist>").repeated(100000)
                                                         << "Route should have 1 or 2 branches, but found 0 branches.";
        QTest::newRow("point without lat 150,000 times") << eventList(
            evtEvent(QStringLiteral("S"), zoneHead + QStringLiteral("<point ").repeated(150000) + "</zone>"))
                                                         << route + " R: ";
        QTest::newRow("event opened 150,000 times")
            << eventList(QStringLiteral("<event>").repeated(150000)) << route + " R: ";
        QTest::newRow("play without a closing tag 100,000 times") << eventList(
            evtEvent(QStringLiteral("S"), zoneHead + QStringLiteral("<point lat=1 lon=2></point></zone>"),
                QStringLiteral("<reaction logic=rise>") + QStringLiteral("<play file=a b>").repeated(100000)
                    + QStringLiteral("</reaction>"))) << route + "S@1,2 r5  R: ";
        QTest::newRow("30,000 events closed in capitals")
            << eventList(evtEvent().replace(QLatin1String("</event>"), QLatin1String("</Event>")).repeated(30000))
            << route + " R: ";
    }

    void import()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // The whole text is logged; long ones would flood the test's output.
        const cLogCapture log;
        cProjectManager pm;
        pm.project().routes << sampleRoute();
        const QUuid before = pm.project().id;
        pm.project().version = 5;
        QSignalSpy opened(&pm, &cProjectManager::projectOpened);
        QSignalSpy imported(&pm, &cProjectManager::routeImported);
        QString error;
        const bool ok = pm.importRouteEvt(write(text.toLocal8Bit()), error);

        if (expected.startsWith(QLatin1String("Route should"))) {
            QVERIFY(!ok);
            QCOMPARE(error, expected);
            QCOMPARE(pm.project().id, before);
            QCOMPARE(pm.project().version, 5);
            QCOMPARE(pm.project().routes.size(), 1);
            QCOMPARE(opened.count() + imported.count(), 0);
            return;
        }
        QVERIFY(ok);
        QCOMPARE(pm.project().routes.size(), 2);
        const cRoute &route = pm.project().routes.last();
        QCOMPARE(routeText(route), expected);
        QVERIFY(!route.id.isNull());
        QCOMPARE(route.type, QStringLiteral("bidir"));
        QVERIFY(route.play_sound && route.display_text);
        for (const cStop &stop : route.direct.stops + route.reverse.stops) {
            QVERIFY(!stop.id.isNull());
            QVERIFY(!stop.has_course && !stop.is_key_stop);
            QCOMPARE(stop.course_diff, 35);
        }
        QVERIFY(pm.project().id != before && !pm.project().id.isNull());
        QCOMPARE(pm.project().version, 1);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(imported.count(), 1);
        QCOMPARE(imported.at(0).at(0).value<QUuid>(), route.id);
    }

    // Texts where the patterns could be read more than one way: the import
    // finds what they find.
    void agreesWithThePatterns_data()
    {
        QTest::addColumn<QString>("text");
        const QString nbsp(QChar(0x00a0));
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
        for (int i = 0; i < lists.size(); ++i)
            QTest::addRow("list %d", i) << lists.at(i);

        const QString reaction = QStringLiteral("<reaction logic=rise><play file=a.wav v></play></reaction>");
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

        const QString zone = QStringLiteral("<zone shape=circle><radius>5</radius><point lat=1 lon=2></zone>");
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
        QCOMPARE(evtpatterns::readingByImport(text), evtpatterns::readingByPatterns(text));
    }

    void fileLargerThanAnyTextIsNotRead()
    {
        const QString file = write(eventList(evtEvent()).toLocal8Bit());
        const cLuaState::Limits limits = cLuaState::limits();
        cLuaState::Limits lowered = limits;
        lowered.textBytes = 100;
        cLuaState::setLimits(lowered);
        cProjectManager pm;
        QSignalSpy opened(&pm, &cProjectManager::projectOpened);
        cLogCapture log;
        QString error;
        const bool imported = pm.importRouteEvt(file, error);
        cLuaState::setLimits(limits);
        QVERIFY(!imported);
        QCOMPARE(error, QStringLiteral("The file is larger than 0 MiB."));
        QCOMPARE(opened.count(), 0);
        QVERIFY(pm.project().routes.isEmpty());
        // Nothing of the text was read, so none of it is logged.
        QVERIFY(!log.messages().join(QLatin1Char('\n')).contains(QLatin1String("eventlist")));
        QVERIFY(pm.importRouteEvt(file, error));
    }

    void signalsComeInOrder()
    {
        cProjectManager pm;
        QStringList order;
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
        QCOMPARE(log.messages().value(0),
            QString(QLatin1Char('"') + QString(text).replace(QLatin1String("\n"), QLatin1String("\\n"))
                + QLatin1Char('"')));
    }

    void apostropheSurvivesSaveAndOpen()
    {
        cProjectManager pm;
        QString error;
        QVERIFY(pm.importRouteEvt(write(eventList(evtEvent(QStringLiteral("O'Hara \\ Sq."))).toLocal8Bit()), error));
        const QString project = m_dir.filePath(QStringLiteral("p.stcr"));
        QVERIFY(pm.saveProject(project));
        cProjectManager other;
        QVERIFY(other.openProject(project));
        QCOMPARE(other.project().routes.at(0).direct.stops.at(0).name, QStringLiteral("O'Hara \\ Sq."));
    }

    void textsAreTranslated()
    {
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/tr/stcr.qm")));
        QCoreApplication::installTranslator(&translator);
        cProjectManager pm;
        QString error;
        const bool imported = pm.importRouteEvt(write(eventList(evtEvent()).toLocal8Bit()), error);
        const bool failed = !pm.importRouteEvt(write(QByteArray("nothing")), error);
        QString missing;
        pm.importRouteEvt(m_dir.filePath(QStringLiteral("none.evt")), missing);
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

QTEST_GUILESS_MAIN(tst_evtimport)
#include "tst_evtimport.moc"
