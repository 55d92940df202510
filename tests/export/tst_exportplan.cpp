/*
 * Checks how routes become the files a device reads: the script's text and bytes in either
 * encoding, its file name, the sounds it needs, and the folders it is written to. The functions of
 * exportplan are called directly, mostly on routes built in memory. Only the tests of the encoding
 * setting and of writing scripts touch stored settings or the disk. Much of it concerns what must
 * be refused or reported: characters that cannot be encoded, names that would fall together on the
 * device, and folders that cannot be made.
 */
#include "exportplan.h"
#include "testhelpers.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The stop has no name; tests that need one set it. An empty sound or an empty entry in `others`
// means that nothing is chosen there.
cStop stopWith(const QString &sound, const QStringList &others = {})
{
    cStop stop;
    stop.id = QUuid::createUuid();
    stop.sound = sound;
    stop.other_sounds = others;
    return stop;
}

// A route whose every text the device shows is Cyrillic.
cRoute cyrillicRoute()
{
    cRoute route;
    route.id = QUuid::createUuid();
    route.name = QString::fromUtf8("Остановка");
    route.base_text
        = { QString::fromUtf8("Остановка: "), QString::fromUtf8("Следующая: "), QString::fromUtf8(". Конечная") };
    // The path is Cyrillic as well, so sound names in the script pass through the encoding just
    // like the texts.
    cStop stop = stopWith(QString::fromUtf8("C:/звуки/Центр.mp3"));
    stop.name = QString::fromUtf8("Центр");
    // In Windows-1251 the letter Ё and the quotes « » lie outside the run from А to я, so a
    // conversion that only shifts that run would fail here.
    stop.other_text = QString::fromUtf8("Реклама «Ёлка»");
    route.direct.stops << stop;
    return route;
}

} // namespace

// There is no shared fixture: a test builds the routes it needs. What outlasts a row is the stored
// setting that deviceEncodingSetting() writes.
class tst_exportplan : public QObject
{
    Q_OBJECT

private slots:
    // The script's bytes in each encoding: its Cyrillic as that encoding
    // writes it, everything else as it stands.
    void scriptBytes_data()
    {
        // Carried as an int and cast back in the test, so the enum need not be known to the
        // meta-type system.
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QByteArray>("name"); // the line of the route's name
        QTest::addColumn<QByteArray>("text"); // the stop's other text
        QTest::newRow("Windows-1251") << int(textencoding::Encoding::Windows1251)
                                      << QByteArray("  name = '\xce\xf1\xf2\xe0\xed\xee\xe2\xea\xe0',\n")
                                      << QByteArray(
                                             "other_text = '\xd0\xe5\xea\xeb\xe0\xec\xe0 \xab\xa8\xeb\xea\xe0\xbb',");
        QTest::newRow("UTF-8") << int(textencoding::Encoding::Utf8)
                               << QString::fromUtf8("  name = 'Остановка',\n").toUtf8()
                               << QString::fromUtf8("other_text = 'Реклама «Ёлка»',").toUtf8();
    }

    void scriptBytes()
    {
        QFETCH(int, encoding);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, text);
        const cRoute route = cyrillicRoute();
        QByteArray bytes;
        QString problem;
        QVERIFY(exportplan::scriptBytes(route, textencoding::Encoding(encoding), bytes, problem));
        QVERIFY(problem.isEmpty());
        QVERIFY2(bytes.contains(name), bytes.constData());
        QVERIFY2(bytes.contains(text), bytes.constData());
        // The frame of the script is plain ASCII and so has the same bytes in both encodings. As
        // it must come first, no byte order mark may stand before it.
        QVERIFY(bytes.startsWith("route =\n{\n  version = 1,\n"));
        // Comparing with the whole encoded text shows that nothing was dropped or added outside
        // the two lines looked for above.
        QCOMPARE(
            bytes.size(), textencoding::encode(exportplan::scriptText(route), textencoding::Encoding(encoding)).size());
    }

    // A character Windows-1251 lacks is an error naming the route and the
    // field, in the script's own names; UTF-8 holds it.
    void textsWindows1251Lacks_data()
    {
        // The place and the field as the user sees them on the pages.
        QTest::addColumn<QString>("field");
        // Usually one character to be refused; the row for the branch name puts one before it that
        // can be encoded.
        QTest::addColumn<QString>("character");
        QTest::addColumn<QString>("where");
        // The %1 is filled in by the test, because this row changes the route's name and the
        // message shows the changed one.
        QTest::newRow("route name") << "name" << QString::fromUtf8("✓") << "Route \"%1\": the field \"Name\"";
        QTest::newRow("base text") << "base_text.next" << QString::fromUtf8("ő")
                                   << "Route \"%1\": the field \"Base text (Next)\"";
        QTest::newRow("base sound") << "base_sound.last" << QString::fromUtf8("中")
                                    << "Route \"%1\": the field \"Base sound (Last)\"";
        // The message must name the first character that cannot be encoded, not the first unusual
        // one.
        QTest::newRow("branch name") << "stops.reverse.first" << QString::fromUtf8("€") + QString::fromUtf8("ß")
                                     << "Route \"%1\", reverse branch: the field \"Alternate first stop name\"";
        // The number in this column counts stops from 1, like the message: direct[2] is stops[1]
        // in the code below.
        QTest::newRow("stop full name") << "stops.direct[2].full_name" << QString::fromUtf8("ă")
                                        << QString::fromUtf8("Route \"%1\", direct branch, stop 2 \"Центр\": the field \"Full name\"");
        // Further sounds are counted from 0 in this column but from 1 in the message, so
        // other_sounds[2] is "Other sound 3".
        QTest::newRow("further sound") << "stops.direct[1].other_sounds[2]" << QString::fromUtf8("ğ")
                                       << QString::fromUtf8("Route \"%1\", direct branch, stop 1 \"Центр\": the field \"Other sound 3\"");
        // In a QString this character is a surrogate pair, and the message has to quote both
        // halves together.
        QTest::newRow("outside the BMP") << "stops.direct[1].other_text" << QString::fromUtf8("🚌")
                                         << QString::fromUtf8("Route \"%1\", direct branch, stop 1 \"Центр\": the field \"Additional text\"");
    }

    void textsWindows1251Lacks()
    {
        QFETCH(QString, field);
        QFETCH(QString, character);
        QFETCH(QString, where);
        cRoute route = cyrillicRoute();
        // Gives the route a second stop. Being a copy, it has the same name, so only the number in
        // the message tells the two apart.
        route.direct.stops << route.direct.stops.first();
        // The empty entry in the middle still counts: the last one must be reported as sound 3,
        // not 2.
        route.direct.stops[0].other_sounds
            = QStringList { QStringLiteral("a.mp3"), QString(), QStringLiteral("b.mp3") };
        // The Ж in front can be encoded, so the check has to get past a good character to the bad
        // one.
        const QString text = QString::fromUtf8("Ж") + character;
        if (field == QLatin1String("name"))
            route.name += character;
        else if (field == QLatin1String("base_text.next"))
            route.base_text.next = text;
        else if (field == QLatin1String("base_sound.last"))
            route.base_sound.last = QStringLiteral("C:/") + text + QStringLiteral(".mp3");
        else if (field == QLatin1String("stops.reverse.first"))
            route.reverse.first = text;
        else if (field == QLatin1String("stops.direct[2].full_name"))
            route.direct.stops[1].full_name = text;
        else if (field == QLatin1String("stops.direct[1].other_sounds[2]"))
            route.direct.stops[0].other_sounds[2] = text + QStringLiteral(".ogg");
        else
            route.direct.stops[0].other_text = text;

        QByteArray bytes;
        QString problem;
        QVERIFY(!exportplan::scriptBytes(route, textencoding::Encoding::Windows1251, bytes, problem));
        // The euro sign is in Windows-1251; what follows it is not.
        const QString lacking = character.endsWith(QString::fromUtf8("ß")) ? QString::fromUtf8("ß") : character;
        // The second arg() belongs to the literal before it alone, so the two %1 are filled
        // separately and a route name holding a percent sign cannot disturb the other.
        QCOMPARE(problem, where.arg(route.name) + QStringLiteral(" holds \"%1\", which Windows-1251 cannot encode.").arg(lacking));
        // A refused script leaves no partial bytes that a caller could write by mistake.
        QVERIFY(bytes.isEmpty());
        QVERIFY(exportplan::scriptBytes(route, textencoding::Encoding::Utf8, bytes, problem));
        QCOMPARE(bytes, exportplan::scriptText(route).toUtf8());
    }

    // An invalid QVariant stands for a setting that does not exist.
    void deviceEncodingSetting_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<bool>("warned");
        QTest::newRow("not set") << QVariant() << int(textencoding::Encoding::Windows1251) << false;
        QTest::newRow("Windows-1251") << QVariant(QStringLiteral("Windows-1251"))
                                      << int(textencoding::Encoding::Windows1251) << false;
        QTest::newRow("UTF-8") << QVariant(QStringLiteral("UTF-8")) << int(textencoding::Encoding::Utf8) << false;
        QTest::newRow("another case") << QVariant(QStringLiteral("utf-8")) << int(textencoding::Encoding::Utf8)
                                      << false;
        // An unknown name falls back to Windows-1251, like a missing one, but with a warning that
        // quotes it.
        QTest::newRow("unknown") << QVariant(QStringLiteral("KOI8-R")) << int(textencoding::Encoding::Windows1251)
                                 << true;
    }

    void deviceEncodingSetting()
    {
        QFETCH(QVariant, value);
        QFETCH(int, encoding);
        QFETCH(bool, warned);
        QSettings settings;
        // Settings last beyond a row and even a run, so the row without a value has to delete the
        // entry instead of merely not writing it.
        if (value.isValid())
            settings.setValue(QStringLiteral("Export/DeviceEncoding"), value);
        else
            settings.remove(QStringLiteral("Export/DeviceEncoding"));
        settings.sync();
        // Also demands the warning: an announced message that never comes fails the test.
        if (warned)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Export/DeviceEncoding.*KOI8-R")));
        QCOMPARE(int(exportplan::deviceEncoding()), encoding);
    }

    void cleanBaseName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("clean");
        QTest::newRow("plain") << "Route 5"
                               << "Route 5";
        // One underscore for each reserved character, while the space stays: the slash, the colon
        // and the question mark each become one.
        QTest::newRow("reserved") << "A/B: C?"
                                  << "A_B_ C_";
        // Nine reserved characters give nine underscores; a run of them is not drawn together.
        QTest::newRow("all reserved") << "\\/><:*|?\""
                                      << "_________";
        QTest::newRow("cyrillic and dots kept") << "Маршрут 5.1"
                                                << "Маршрут 5.1";
        // Not the hidden file ".lua".
        QTest::newRow("empty") << ""
                               << "_";
    }

    void cleanBaseName()
    {
        QFETCH(QString, name);
        QFETCH(QString, clean);
        QCOMPARE(exportplan::cleanBaseName(name), clean);
    }

    // The long name serves only while the short one is empty.
    void baseNamePrefersShortName()
    {
        cRoute route;
        route.name = QStringLiteral("Long name");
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
        // The folder is replaced by the device's own and the ending becomes .wav, while the space
        // in the name is kept.
        QVERIFY(text.contains(QStringLiteral("'/sdmmc/stopcast/Stop 1.wav'")));
        // Identifiers serve the project only and must not reach the device.
        QVERIFY(!text.contains(route.direct.stops.first().id.toString()));
    }

    void soundFilesInScriptOrderOnce()
    {
        cRoute a;
        a.base_sound.current = QStringLiteral("base.mp3");
        a.base_sound.last = QStringLiteral("end.mp3");
        // The empty entry, and the empty sound of the stop after it, must be skipped, not listed
        // as files.
        a.direct.stops << stopWith(QStringLiteral("d1.mp3"), { QStringLiteral("ad.mp3"), QString() })
                       << stopWith(QString(), { QStringLiteral("base.mp3") });
        a.reverse.stops << stopWith(QStringLiteral("r1.mp3"));
        cRoute b;
        b.direct.stops << stopWith(QStringLiteral("d1.mp3")) << stopWith(QStringLiteral("b.mp3"));
        // Per route the order is base sounds, direct stops, reverse stops, with a stop's own sound
        // before its further ones. A file keeps its first position: base.mp3 in the second stop
        // and d1.mp3 in the second route add nothing.
        QCOMPARE(exportplan::soundFiles({ &a, &b }),
            (QStringList { QStringLiteral("base.mp3"), QStringLiteral("end.mp3"), QStringLiteral("d1.mp3"),
                QStringLiteral("ad.mp3"), QStringLiteral("r1.mp3"), QStringLiteral("b.mp3") }));
    }

    void deviceNameCollisions()
    {
        // On the device only the base name with .wav is left, and letter case does not count. So
        // three of these become a.wav, b.mp3 and B.ogg fall together, and c.mp3 stands alone.
        const QStringList sounds = { QStringLiteral("/x/a.mp3"), QStringLiteral("/y/a.mp3"), QStringLiteral("/x/b.mp3"),
            QStringLiteral("/x/a.wav"), QStringLiteral("/x/B.ogg"), QStringLiteral("/x/c.mp3") };
        // Groups follow their first file and keep the order of the input, so /x/a.wav belongs to
        // the first group although it comes after b.mp3. The lone c.mp3 is left out.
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
        // The same object is appended again under the other identifier, which gives routes 1 and 2
        // the shared one.
        r.id = shared;
        project.routes << r << r;
        QCOMPARE(exportplan::routeIndex(project, shared, 0), 1);
        QCOMPARE(exportplan::routeIndex(project, shared, 1), 2);
        // Only occurrences 0 and 1 exist, so a third is not found; neither is an identifier that
        // no route has.
        QCOMPARE(exportplan::routeIndex(project, shared, 2), -1);
        QCOMPARE(exportplan::routeIndex(project, QUuid(), 0), -1);
    }

    void sharedScriptFiles_data()
    {
        QTest::addColumn<QStringList>("paths");
        // Groups of indexes into `paths`, not the paths themselves.
        QTest::addColumn<QList<QList<int>>>("shared");
        // Paths are compared once ".." is resolved, which makes the third the same file as the
        // first.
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

        // A plain file in place of the parent folder makes the creation fail without any need to
        // change permissions.
        QFile blocker(dir.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!exportplan::makeFolders(blocker.fileName(), &failed));
        // The first folder that could not be made is reported, with its full path.
        QCOMPARE(failed, blocker.fileName() + QStringLiteral("/route"));

        const QString script = dir.filePath(QStringLiteral("route/r.lua"));
        QString error;
        QVERIFY(exportplan::writeScript(script, QByteArray("route =\n{}\n"), &error));
        // The folder "nowhere" does not exist, and writeScript() must fail with a message instead
        // of creating it.
        QVERIFY(!exportplan::writeScript(dir.filePath(QStringLiteral("nowhere/r.lua")), QByteArray("x"), &error));
        QVERIFY(!error.isEmpty());
        QFile f(script);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file is read back in binary mode, so the expected text needs the line ends of the
        // platform.
        QCOMPARE(f.readAll(), testhelpers::platformLineEnds("route =\n{}\n"));
    }
};

// Nothing here shows a widget, so the test runs without a display.
QTEST_GUILESS_MAIN(tst_exportplan)
#include "tst_exportplan.moc"
