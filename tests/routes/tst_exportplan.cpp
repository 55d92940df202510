/*
 * Checks the export planning functions: cleaning names for files, rendering a route as script
 * text, collecting its sounds, spotting clashing output names and writing to disk. Most cases
 * build routes or path lists in memory and compare the result with a literal, so list order is
 * checked as well as content. Only the last test touches the disk, inside a temporary folder that
 * is removed when the test ends. The tests share no state and can run in any order.
 */
#include "exportplan.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Gives each stop a fresh identifier, so a test can look for that identifier in the output. An
// empty sound is allowed and stands for a stop without one.
cStop stopWith(const QString &sound, const QStringList &others = {})
{
    cStop stop;
    stop.id = QUuid::createUuid();
    stop.sound = sound;
    stop.other_sounds = others;
    return stop;
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data supplies the rows
// for the slot of the same name without that ending.
class tst_exportplan : public QObject
{
    Q_OBJECT

private slots:
    void cleanBaseName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("clean");
        QTest::newRow("plain") << "Route 5"
                               << "Route 5";
        QTest::newRow("reserved") << "A/B: C?"
                                  << "A_B_ C_";
        // Nine reserved characters give nine underscores: replacement is one for one, and runs are
        // not collapsed.
        QTest::newRow("all reserved") << "\\/><:*|?\""
                                      << "_________";
        QTest::newRow("cyrillic and dots kept") << "Маршрут 5.1"
                                                << "Маршрут 5.1";
    }

    void cleanBaseName()
    {
        QFETCH(QString, name);
        QFETCH(QString, clean);
        QCOMPARE(exportplan::cleanBaseName(name), clean);
    }

    void baseNamePrefersShortName()
    {
        cRoute route;
        route.name = QStringLiteral("Long name");
        // The short name is still empty here, so the long name is the fallback.
        QCOMPARE(exportplan::baseName(route), QStringLiteral("Long name"));
        route.short_name = QStringLiteral("5");
        QCOMPARE(exportplan::baseName(route), QStringLiteral("5"));
    }

    void scriptTextIsDeviceForm()
    {
        cRoute route;
        route.id = QUuid::createUuid();
        route.direct.stops << stopWith(QStringLiteral("/s/Stop 1.mp3"));
        const QString text = exportplan::scriptText(route);
        QVERIFY(text.startsWith(QStringLiteral("route =\n{\n")));
        // The source folder is dropped and the extension becomes .wav, while the space in the name
        // stays.
        QVERIFY(text.contains(QStringLiteral("'/sdmmc/stopcast/Stop 1.wav'")));
        // Stop identifiers must not reach the script.
        QVERIFY(!text.contains(route.direct.stops.first().id.toString()));
    }

    void soundFilesInScriptOrderOnce()
    {
        cRoute a;
        a.base_sound.current = QStringLiteral("base.mp3");
        a.base_sound.last = QStringLiteral("end.mp3");
        // The empty entry here and the empty sound of the next stop must be skipped, and the
        // second base.mp3 must not be listed again.
        a.direct.stops << stopWith(QStringLiteral("d1.mp3"), { QStringLiteral("ad.mp3"), QString() })
                       << stopWith(QString(), { QStringLiteral("base.mp3") });
        a.reverse.stops << stopWith(QStringLiteral("r1.mp3"));
        cRoute b;
        b.direct.stops << stopWith(QStringLiteral("d1.mp3")) << stopWith(QStringLiteral("b.mp3"));
        // Both base sounds come first, then direct stops, then reverse stops, each stop's own
        // sound before its others. Duplicates are dropped across routes too, so b adds only b.mp3.
        // The parentheses keep the macro from splitting the list at its commas.
        QCOMPARE(exportplan::soundFiles({ &a, &b }),
            (QStringList { QStringLiteral("base.mp3"), QStringLiteral("end.mp3"), QStringLiteral("d1.mp3"),
                QStringLiteral("ad.mp3"), QStringLiteral("r1.mp3"), QStringLiteral("b.mp3") }));
    }

    void deviceNameCollisions()
    {
        const QStringList sounds = { QStringLiteral("/x/a.mp3"), QStringLiteral("/y/a.mp3"), QStringLiteral("/x/b.mp3"),
            QStringLiteral("/x/a.wav"), QStringLiteral("/x/B.ogg"), QStringLiteral("/x/c.mp3") };
        // Files clash when their names match without folder, extension or letter case, so b.mp3
        // meets B.ogg. Groups follow the first appearance of their name, and c.mp3, having no
        // partner, is left out.
        const QList<QStringList> expected
            = { { QStringLiteral("/x/a.mp3"), QStringLiteral("/y/a.mp3"), QStringLiteral("/x/a.wav") },
                  { QStringLiteral("/x/b.mp3"), QStringLiteral("/x/B.ogg") } };
        QCOMPARE(exportplan::deviceNameCollisions(sounds), expected);
        QVERIFY(exportplan::deviceNameCollisions({ QStringLiteral("/x/a.mp3"), QStringLiteral("/x/b.mp3") }).isEmpty());
    }

    void routeIndexCountsSharedIdentifiers()
    {
        cProject project;
        const QUuid shared = QUuid::createUuid();
        cRoute r;
        r.id = QUuid::createUuid();
        project.routes << r;
        // The list holds copies, so changing r leaves the first route's identifier alone. The
        // shared one ends up at indexes 1 and 2.
        r.id = shared;
        project.routes << r << r;
        QCOMPARE(exportplan::routeIndex(project, shared, 0), 1);
        QCOMPARE(exportplan::routeIndex(project, shared, 1), 2);
        // The last argument is a zero-based occurrence among equal identifiers; with two matches,
        // occurrence 2 does not exist and gives -1.
        QCOMPARE(exportplan::routeIndex(project, shared, 2), -1);
        QCOMPARE(exportplan::routeIndex(project, QUuid(), 0), -1);
    }

    void sharedScriptFiles_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QList<QList<int>>>("shared");
        // Results are positions in the input list. The third path reduces to the first once ".."
        // is resolved, giving { 0, 2 }.
        QTest::newRow("one file by two names") << QStringList { QStringLiteral("/o/route/a.lua"),
            QStringLiteral("/o/route/b.lua"), QStringLiteral("/o/route/../route/a.lua") }
                                               << QList<QList<int>> { { 0, 2 } };
        // The device's card takes them for one, on every platform.
        QTest::newRow("letter case") << QStringList { QStringLiteral("/o/route/Fifth.lua"),
            QStringLiteral("/o/route/fifth.lua"), QStringLiteral("/o/route/FIFTH.LUA"),
            QStringLiteral("/o/route/Пятый.lua"), QStringLiteral("/o/route/пятый.lua") }
                                     << QList<QList<int>> { { 0, 1, 2 }, { 3, 4 } };
        QTest::newRow("all distinct") << QStringList { QStringLiteral("/o/route/a.lua"),
            QStringLiteral("/o/route/b.lua") }
                                      << QList<QList<int>>();
    }

    void sharedScriptFiles()
    {
        QFETCH(QStringList, paths);
        QFETCH(QList<QList<int>>, shared);
        QCOMPARE(exportplan::sharedScriptFiles(paths), shared);
    }

    void foldersAndAtomicScripts()
    {
        QTemporaryDir dir;
        QString failed;
        QVERIFY(exportplan::makeFolders(dir.path(), &failed));
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("route"))).isDir());
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("stopcast"))).isDir());
        QCOMPARE(exportplan::scriptFolder(dir.path()), QDir::cleanPath(dir.filePath(QStringLiteral("route"))));

        // A plain file used as the export root makes folder creation fail, and the first folder
        // tried, route, is the one reported.
        QFile blocker(dir.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!exportplan::makeFolders(blocker.fileName(), &failed));
        QCOMPARE(failed, blocker.fileName() + QStringLiteral("/route"));

        const QString script = dir.filePath(QStringLiteral("route/r.lua"));
        QString error;
        QVERIFY(exportplan::writeScript(script, QStringLiteral("route =\n{}\n"), &error));
        // The parent folder does not exist: writing must fail with a message, not create it.
        QVERIFY(!exportplan::writeScript(dir.filePath(QStringLiteral("nowhere/r.lua")), QStringLiteral("x"), &error));
        QVERIFY(!error.isEmpty());
        // Opened without text mode, so the comparison sees raw bytes and would catch converted
        // line endings.
        QFile f(script);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("route =\n{}\n"));
    }
};

// Runs without a GUI application, so no display is needed. The moc include below is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_exportplan)
#include "tst_exportplan.moc"
