/*
 * Tests how stop names become spoken sound files, from naming a file to storing its path in the
 * project. The central path is a plan: missingSounds() lists one entry per stop to be voiced,
 * jobsOf() reduces that list to one job per file, and apply() or applyFile() writes the file's
 * path into the stops' sound fields. A plan refers to routes and stops by identifier, so the
 * project may change between planning and applying. Projects are built in memory, and temporary
 * folders are used where files on disk affect the result.
 */
#include "speech.h"
#include "speechplan.h"
#include "testhelpers.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Each call creates a new identifier, so two stops with the same name are still different stops.
// An empty sound marks a stop that has no recording yet, which is what missingSounds() looks for.
cStop stop(const QString &name, const QString &sound = QString())
{
    cStop s;
    s.id = QUuid::createUuid();
    s.name = name;
    s.sound = sound;
    return s;
}

QStringList fileNames(const QList<speechplan::cSpeech> &speeches)
{
    QStringList names;
    for (const speechplan::cSpeech &s : speeches)
        names << QFileInfo(s.file).fileName();
    return names;
}

} // namespace

class tst_speechplan : public QObject
{
    Q_OBJECT

private slots:
    void deviceSafeName_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::newRow("Cyrillic") << "Площадь Ленина"
                                  << "Ploshchad_Lenina";
        QTest::newRow("letters of two Latin letters") << "Щёлковская, Жуковка-2"
                                                      << "Shchelkovskaya_Zhukovka-2";
        QTest::newRow("hard and soft signs") << "Подъезд Гоголя"
                                             << "Podezd_Gogolya";
        QTest::newRow("Ukrainian") << "Київ, Ґрунтова"
                                   << "Kiyiv_Gruntova";
        QTest::newRow("accents") << "Café «Wien»"
                                 << "Cafe_Wien";
        // A run of refused characters and spaces becomes a single underscore, and one at the end
        // is dropped: ": " gives one "_" between B and C, and everything after x disappears.
        QTest::newRow("characters a card refuses") << "A/B: C? <\"x\"> *|\\"
                                                   << "A_B_C_x";
        QTest::newRow("abbreviation and number") << "ул. Мира, 5"
                                                 << "ul_Mira_5";
        QTest::newRow("nothing sayable in Latin") << "東京"
                                                  << "stop";
        QTest::newRow("empty") << ""
                               << "stop";
        // Sixty letters of four Latin letters each would make 240 characters. The expected name
        // has 48, which is twelve whole "shch" groups, so the cut does not split a letter's
        // transliteration.
        QTest::newRow("long") << QString(60, QChar(0x0449)) << QString("shch").repeated(12);
    }

    void deviceSafeName()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QCOMPARE(speechplan::deviceSafeName(text), name);
    }

    // Names are unique on the device, which does not tell case apart, among
    // the project's sounds and the files already in the folder.
    void uniqueFile()
    {
        QTemporaryDir folder;
        // Three sources of taken names are set up: this file in the folder, a stop's sound and a
        // route's base sound. The last two lie in another folder and have other extensions or case
        // than the result, yet they still block "Vokzal" and "Rynok", because only the base name
        // counts.
        QVERIFY(testhelpers::writeFile(folder.filePath(QStringLiteral("park.MP3")), "x"));
        cProject project;
        cRoute route;
        route.id = QUuid::createUuid();
        route.direct.stops << stop(QStringLiteral("Вокзал"), QStringLiteral("/elsewhere/VOKZAL.ogg"));
        route.base_sound.current = QStringLiteral("/elsewhere/Rynok.wav");
        project.routes << route;
        QSet<QString> taken = speechplan::takenDeviceNames(project, folder.path());
        const QDir dir(folder.path());
        QCOMPARE(speechplan::uniqueFile(folder.path(), QStringLiteral("Вокзал"), taken), dir.filePath("Vokzal_2.wav"));
        // No file was created since the call before, so this result depends on uniqueFile() adding
        // each name it hands out to the taken set. Without that, two different texts planned in
        // one go could receive the same file.
        QCOMPARE(speechplan::uniqueFile(folder.path(), QStringLiteral("Вокзал"), taken), dir.filePath("Vokzal_3.wav"));
        QCOMPARE(speechplan::uniqueFile(folder.path(), QStringLiteral("Рынок"), taken), dir.filePath("Rynok_2.wav"));
        QCOMPARE(speechplan::uniqueFile(folder.path(), QStringLiteral("Парк"), taken), dir.filePath("Park_2.wav"));
        QCOMPARE(speechplan::uniqueFile(folder.path(), QStringLiteral("Сад"), taken), dir.filePath("Sad.wav"));
    }

    void missingSounds_data()
    {
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<bool>("fullNames");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("missing only") << false << false << QStringList { "Вокзал", "Парк", "Вокзал" }
                                      << QStringList { "Vokzal.wav", "Park.wav", "Vokzal.wav" };
        QTest::newRow("full names") << false << true << QStringList { "Железнодорожный вокзал", "Парк", "Вокзал" }
                                    << QStringList { "Zheleznodorozhnyy_vokzal.wav", "Park.wav", "Vokzal.wav" };
        // With overwrite, Рынок is planned as Rynok_2.wav because Rynok.wav holds a recording,
        // while Школа keeps Shkola.wav because that file is a draft. The blank stop is absent from
        // all three rows, and stops of the direct branch come before those of the reverse.
        QTest::newRow("every stop") << true << false << QStringList { "Рынок", "Вокзал", "Школа", "Парк", "Вокзал" }
                                    << QStringList { "Rynok_2.wav", "Vokzal.wav", "Shkola.wav", "Park.wav",
                                           "Vokzal.wav" };
    }

    // Stops with a sound keep it unless every stop is asked for; a recording
    // is never chosen to be spoken over, a draft is spoken again in place;
    // stops that say the same share one file.
    void missingSounds()
    {
        QFETCH(bool, overwrite);
        QFETCH(bool, fullNames);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, files);
        QTemporaryDir folder;
        const QString recording = folder.filePath(QStringLiteral("Rynok.wav"));
        QVERIFY(testhelpers::writeFile(recording, "RIFF recorded"));
        QByteArray draftBytes;
        QString error;
        // The draft has to be real synthesizer output. Both existing files lie in the same folder
        // and are used by a stop, so their contents are what distinguishes a draft from the
        // recording above.
        QVERIFY(speech::synthesize(QStringLiteral("Школа"), speech::defaultVoice(), &draftBytes, &error));
        const QString draft = folder.filePath(QStringLiteral("Shkola.wav"));
        QVERIFY(testhelpers::writeFile(draft, draftBytes));

        cProject project;
        cRoute other;
        other.id = QUuid::createUuid();
        cRoute route;
        route.id = QUuid::createUuid();
        cStop station = stop(QStringLiteral("Вокзал"));
        station.full_name = QStringLiteral("Железнодорожный вокзал");
        route.direct.stops << stop(QStringLiteral("Рынок"), recording) << station << stop(QStringLiteral("  "))
                           << stop(QStringLiteral("Школа"), draft);
        route.reverse.stops << stop(QStringLiteral("Парк")) << stop(QStringLiteral("Вокзал"));
        // The route under test is placed second, so that its index 1 differs from the default 0
        // and a plan that mixed up route positions would be noticed.
        project.routes << other << route;

        const QList<speechplan::cSpeech> plan
            = speechplan::missingSounds(project, { 1 }, folder.path(), fullNames, overwrite);
        QStringList planned;
        for (const speechplan::cSpeech &s : plan) {
            planned << s.text;
            QCOMPARE(s.route, 1);
            QCOMPARE(s.routeId, route.id);
            // Stop numbers count within one branch, so they mean nothing without the reverse flag:
            // Парк is stop 0 of the reverse branch, while stop 0 of the direct one is Рынок.
            const cBranch &branch = s.reverse ? route.reverse : route.direct;
            QCOMPARE(branch.stops.at(s.stop).id, s.stopId);
            QVERIFY(QFileInfo(s.file).isAbsolute());
        }
        QCOMPARE(planned, texts);
        QCOMPARE(fileNames(plan), files);
        QCOMPARE(testhelpers::readFile(recording), QByteArray("RIFF recorded"));

        // Each file is spoken once.
        QStringList jobFiles;
        // Jobs keep the order in which files first appear in the plan. For the first row, Vokzal,
        // Park, Vokzal becomes two jobs, Vokzal and Park.
        for (const cSpeaker::cJob &job : speechplan::jobsOf(plan))
            jobFiles << QFileInfo(job.path).fileName();
        QStringList distinct = files;
        distinct.removeDuplicates();
        QCOMPARE(jobFiles, distinct);
    }

    // The stops are found again by their identifiers, wherever they moved;
    // one that went gets nothing.
    void longNamesAreCut_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("shortened");
        // The limit is inclusive: 500 characters pass whole, and 501 are cut to the first 500 with
        // the shortened flag set, so that the loss can be reported.
        QTest::newRow("a stop name's worth") << 500 << false;
        QTest::newRow("one more") << 501 << true;
        QTest::newRow("1.3 million") << 1300000 << true;
    }

    void longNamesAreCut()
    {
        QFETCH(int, length);
        QFETCH(bool, shortened);
        cProject project;
        cRoute route;
        route.id = QUuid::createUuid();
        // This local variable hides the stop() helper for the rest of the function, so the fields
        // are filled in by hand.
        cStop stop;
        stop.id = QUuid::createUuid();
        stop.name = QString(length, QLatin1Char('a'));
        route.direct.stops << stop;
        project.routes << route;
        const QList<speechplan::cSpeech> plan
            = speechplan::missingSounds(project, { 0 }, QStringLiteral("/s"), false, false);
        QCOMPARE(plan.size(), 1);
        QCOMPARE(plan.first().text, stop.name.left(500));
        QCOMPARE(plan.first().shortened, shortened);
    }

    void applyFindsStopsByIdentifier()
    {
        cProject project;
        cRoute route;
        route.id = QUuid::createUuid();
        route.direct.stops << stop(QStringLiteral("A")) << stop(QStringLiteral("B")) << stop(QStringLiteral("A"));
        project.routes << route;
        const QList<speechplan::cSpeech> plan
            = speechplan::missingSounds(project, { 0 }, QStringLiteral("/s"), false, false);
        QCOMPARE(plan.size(), 3);

        // The plan holds A, B and the second A, with both A entries sharing one file. After the
        // move and the removal the branch is B, then the first A. Positions recorded in the plan
        // are now wrong for both remaining stops.
        project.routes[0].direct.stops.move(0, 2); // B A(3rd) A(1st)
        project.routes[0].direct.stops.removeAt(1);
        // Two plan entries name this file, but the stop of one was removed, so only one stop is
        // changed and the count is 1.
        QCOMPARE(speechplan::applyFile(project, plan, plan.at(0).file), 1);
        QVERIFY(speechplan::apply(project, plan.at(1)));
        QCOMPARE(project.routes.at(0).direct.stops.at(0).sound, plan.at(1).file);
        QCOMPARE(project.routes.at(0).direct.stops.at(1).sound, plan.at(0).file);

        // The stop is still there with its old identifier. Giving its route a new one is enough
        // for apply() to refuse and return false.
        project.routes[0].id = QUuid::createUuid();
        QVERIFY(!speechplan::apply(project, plan.at(1)));
    }

    void defaultFolderBesideTheProject()
    {
        // From the root of the platform's own paths ("C:/" on Windows).
        const QString root = QDir::rootPath();
        QCOMPARE(speechplan::defaultFolder(root + QStringLiteral("data/city/lines.stcr")),
            root + QStringLiteral("data/city/sounds"));
    }
};

QTEST_GUILESS_MAIN(tst_speechplan)
#include "tst_speechplan.moc"
