/*
 * Exercises a GTFS CSV reader on raw bytes and the importer built around such feeds on complete
 * sample feeds. The CSV cases go through readAll, which flattens the parsed records into strings
 * and hands back the reader's error. The import cases edit an in-memory feed, let store() write it
 * to disk as an archive or a folder, and give the resulting path to cGtfsImport. Slots with a
 * partner ending in _data run once for each row of that table. Importer options are set before the
 * import call they affect, and refused imports are checked to leave the caller's route list as it
 * was.
 */
#include "gtfscsv.h"
#include "exportplan.h"
#include "gtfsimport.h"
#include "gtfstesthelpers.h"
#include "projecttesthelpers.h"
#include "testhelpers.h"

#include <QBuffer>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace gtfstest;

namespace {

// The records after the header as "LINE:field|field|...".
QStringList readAll(const QByteArray &bytes, int chunk, QString *error)
{
    // Declared before the reader that gets its address, so it is destroyed after the reader.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    cGtfsCsvReader reader(&buffer, QStringLiteral("test.txt"), chunk);
    QStringList records;
    // next() returns false both at the end of the input and at a broken record, so records read
    // before an error are kept and only the error text tells the two endings apart.
    if (reader.readHeader()) {
        while (reader.next()) {
            QStringList fields;
            for (int column = 0; column < reader.fieldCount(); ++column)
                fields << reader.text(column);
            // The line number goes in first and the field text last, so a percent sign and digit
            // inside a field cannot be taken for a placeholder.
            records << QStringLiteral("%1:%2").arg(reader.line()).arg(fields.join(QLatin1Char('|')));
        }
    }
    *error = reader.error();
    return records;
}

// Keeps the branch order and repeated names, so a loop shows its first stop again at the end.
QStringList stopNames(const cBranch &branch)
{
    QStringList names;
    for (const cStop &stop : branch.stops)
        names << stop.name;
    return names;
}

// Read sizes given to the reader. Size 1 splits CR LF pairs, doubled quotes, the byte-order mark
// and two-byte Cyrillic letters between reads; 1 << 20 takes each of the short table inputs in one
// read.
const int kChunks[] = { 1, 2, 3, 7, 1 << 20 };

} // namespace

class tst_gtfs : public QObject
{
    Q_OBJECT

private:
    // One test object runs every slot, so the feeds of all rows gather here until the directory is
    // removed with the object.
    QTemporaryDir m_dir;

    // The feed stored as `kind` says: "zip", "folder", or "routes.txt" (a
    // folder named by one of its files, as the file dialog picks it).
    QString store(const cFeedFiles &files, const QString &kind)
    {
        // Keeps counting across calls, so each stored feed gets a base name of its own (feed1,
        // feed2 and so on) and no row meets files left by an earlier one.
        static int count = 0;
        const QString base = m_dir.filePath(QStringLiteral("feed%1").arg(++count));
        if (kind == QLatin1String("zip")) {
            // QVERIFY leaves its function with a plain return, which would not compile in a
            // function that returns a QString; the lambda takes that return. A failed write is
            // therefore recorded as a test failure, but store() still goes on and returns the
            // path.
            [&] { QVERIFY(writeZip(base + QStringLiteral(".zip"), files)); }();
            return base + QStringLiteral(".zip");
        }
        [&] { QVERIFY(writeFolder(base, files)); }();
        // A kind other than "zip" or "folder" is used as a file name inside the folder, so
        // "routes.txt" gives a path such as feed3/routes.txt.
        return kind == QLatin1String("folder") ? base : QDir(base).filePath(kind);
    }

private slots:
    void csvRecords_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("records");
        QTest::newRow("LF") << QByteArray("a,b\n1,2\n3,4\n") << QStringList { "2:1|2", "3:3|4" };
        QTest::newRow("CR LF") << QByteArray("a,b\r\n1,2\r\n3,4\r\n") << QStringList { "2:1|2", "3:3|4" };
        QTest::newRow("no line end at the end") << QByteArray("a,b\n1,2") << QStringList { "2:1|2" };
        // A CR that ends the input without its LF is still dropped from the last field.
        QTest::newRow("CR at the end") << QByteArray("a\r\n1\r") << QStringList { "2:1" };
        QTest::newRow("comma in quotes") << QByteArray("a,b\n\"x,y\",z\n") << QStringList { "2:x,y|z" };
        // Inside quotes two quotes stand for one, so the field written as four quotes is a single
        // quote character.
        QTest::newRow("doubled quotes") << QByteArray("a,b\n\"say \"\"hi\"\"\",\"\"\"\"\n")
                                        << QStringList { "2:say \"hi\"|\"" };
        QTest::newRow("line break in quotes")
            << QByteArray("a,b\n\"one\ntwo\",3\n4,5\n") << QStringList { "2:one\ntwo|3", "4:4|5" };
        QTest::newRow("CR LF in quotes becomes LF")
            << QByteArray("a,b\r\n\"one\r\ntwo\",3\r\n4,5\r\n") << QStringList { "2:one\ntwo|3", "4:4|5" };
        QTest::newRow("lone CR in quotes kept") << QByteArray("a\n\"x\ry\"\n") << QStringList { "2:x\ry" };
        QTest::newRow("empty fields") << QByteArray("a,b,c\n,,x\n\"\",\"\",y\n") << QStringList { "2:||x", "3:||y" };
        QTest::newRow("blank lines") << QByteArray("a\n\n1\r\n\r\n2\n\n") << QStringList { "3:1", "5:2" };
        // A quote opens a quoted field only at the start of the field. Later it is an ordinary
        // character, and text after a closing quote is added to the field, so "x"y reads as xy.
        QTest::newRow("quote inside a field") << QByteArray("a\nab\"c\n\"x\"y\n") << QStringList { "2:ab\"c", "3:xy" };
        QTest::newRow("Cyrillic") << QByteArray("a,b\n\"Улица, дом 1\",Ёж\n") << QStringList { "2:Улица, дом 1|Ёж" };
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF\"a\",b\n1,2\n") << QStringList { "2:1|2" };
        // A header without records is valid input: no records and no error, unlike the empty file
        // in csvErrors_data.
        QTest::newRow("header only") << QByteArray("a,b\n") << QStringList();
    }

    void csvRecords()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, records);
        // Small reads make every record cross the end of the buffer somewhere.
        for (int chunk : kChunks) {
            QString error;
            QCOMPARE(readAll(bytes, chunk, &error), records);
            QCOMPARE(error, QString());
        }
    }

    void csvErrors_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty file") << QByteArray() << QStringList() << "test.txt is empty";
        // Blank lines before the header are skipped too, so a file of nothing else counts as
        // empty.
        QTest::newRow("blank file") << QByteArray("\r\n\n") << QStringList() << "test.txt is empty";
        QTest::newRow("quote not closed") << QByteArray("a,b\n1,2\n\"open,3\n4,5\n") << QStringList { "2:1|2" }
                                          << "test.txt, line 3: a quoted field is not closed";
        QTest::newRow("quote not closed after a line break") << QByteArray(
            "a\n\"x\ny\"\n\"z\n") << QStringList { "2:x\ny" } << "test.txt, line 4: a quoted field is not closed";
    }

    void csvErrors()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, records);
        QFETCH(QString, error);
        for (int chunk : kChunks) {
            QString got;
            QCOMPARE(readAll(bytes, chunk, &got), records);
            QCOMPARE(got, error);
        }
    }

    void csvRefusesEndlessRecord()
    {
        // A quote left open must not take the whole file into memory.
        QByteArray bytes("a\n\"");
        // The input passes the limit and also ends with the quote still open. Without the limit
        // the error would be the one for an unclosed quote, so the exact message below shows which
        // check stopped the reading.
        bytes.append(QByteArray(int(cGtfsCsvReader::kMaxRecord) + 1024, 'x'));
        QString error;
        QCOMPARE(readAll(bytes, 1 << 20, &error), QStringList());
        QCOMPARE(error, QStringLiteral("test.txt, line 2: a record is longer than 64 MB"));
    }

    void csvColumnsByName()
    {
        QBuffer buffer;
        // The hex escape for the last byte of the mark ends at the "s" because that is no hex
        // digit; a header starting with a letter from a to f would be drawn into the escape. The
        // spaces around stop_id check that header names are trimmed.
        buffer.setData("\xEF\xBB\xBFstop_name, stop_id ,zone\n\"Вокзал, 1\",S1\n");
        buffer.open(QIODevice::ReadOnly);
        cGtfsCsvReader reader(&buffer, QStringLiteral("stops.txt"));
        QVERIFY(reader.readHeader());
        // Starts at a value that is no column, so the 1 expected below must have been written by
        // requireColumn.
        int id = -1;
        QVERIFY(reader.requireColumn("stop_id", id));
        QCOMPARE(id, 1);
        QCOMPARE(reader.column("stop_name"), 0);
        QVERIFY(reader.next());
        QCOMPARE(reader.text(id), QStringLiteral("S1"));
        QCOMPARE(reader.text(reader.column("stop_name")), QStringLiteral("Вокзал, 1"));
        // A column the record lacks, and one the file lacks, are empty.
        QVERIFY(reader.field(2).empty());
        // requireColumn leaves -1 for a missing name, and field() accepts that index, so an
        // optional column can be read without a test at each use.
        QVERIFY(reader.field(-1).empty());
        // Starts at 0, a valid column index, so the -1 below proves that a failed lookup
        // overwrites the variable.
        int lat = 0;
        QVERIFY(!reader.requireColumn("stop_lat", lat));
        QCOMPARE(lat, -1);
        QCOMPARE(reader.error(), QStringLiteral("stops.txt, line 2: the column stop_lat is missing"));
    }

    void listsRoutes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("zip") << "zip";
        QTest::newRow("folder") << "folder";
        QTest::newRow("folder by its routes.txt") << "routes.txt";
    }

    void listsRoutes()
    {
        QFETCH(QString, kind);
        cGtfsImport importer(store(sampleFeed(), kind));
        QList<cGtfsRouteInfo> routes;
        QVERIFY2(importer.listRoutes(routes), qPrintable(importer.error()));
        QStringList seen;
        for (const cGtfsRouteInfo &route : routes) {
            // The three strings fill the first three places in one pass, then the trip counts fill
            // the rest in order.
            seen << QStringLiteral("%1|%2|%3|%4 %5 %6")
                        .arg(route.id, route.shortName, route.longName)
                        .arg(route.trips[0])
                        .arg(route.trips[1])
                        .arg(route.trips[2]);
        }
        // The counts are trips in direction 0, in direction 1 and without a direction_id. R1 has 3
        // and 2, while the six trips of R2 all fall into the third count. R4 is listed with no
        // trips, although importing it is refused.
        QCOMPARE(seen,
            (QStringList { "R1|7|Вокзал — Конечная, через рынок|3 2 0", "R2|К|Кольцевой \"Малый\"|0 0 6",
                "R3|15||1 0 0", "R4|99|Без рейсов|0 0 0" }));
    }

    // Imports must give the same result for each way of storing the feed, so the rows are shared
    // with listsRoutes.
    void importsRoutes_data() { listsRoutes_data(); }

    // Two routes of one short name, one direction each: joined, the first
    // gives the direct branch and the second the reverse one; not joined,
    // the export would write them to one file, so the second is renamed.
    void routesOfOneShortNameJoined()
    {
        const QString feed = store(gtfstest::joinableFeed(), QStringLiteral("folder"));
        // Outlives the importer that fills it; the static hasJoinablePairs then works on this list
        // and the chosen ids alone.
        QList<cGtfsRouteInfo> infos;
        {
            cGtfsImport lister(feed);
            QVERIFY2(lister.listRoutes(infos), qPrintable(lister.error()));
        }
        QVERIFY(cGtfsImport::hasJoinablePairs(infos, { "R3", "R4" }));
        QVERIFY(!cGtfsImport::hasJoinablePairs(infos, { "R1", "R4" }));

        for (bool join : { true, false }) {
            cGtfsImport importer(feed);
            // Must come before importRoutes, which decides there whether two routes become one.
            importer.setJoin(join);
            QList<cRoute> routes;
            QVERIFY2(importer.importRoutes({ "R3", "R4" }, routes), qPrintable(importer.error()));
            // One joined route has nothing to clash with, so no note is expected; two routes with
            // the short name 15 give one note.
            const QStringList notes = exportplan::keepScriptFilesApart(routes);
            if (join) {
                QCOMPARE(routes.size(), 1);
                QCOMPARE(routes.at(0).name, QStringLiteral("15"));
                QCOMPARE(routes.at(0).type, QStringLiteral("bidir"));
                QCOMPARE(routes.at(0).direct.stops.size(), 2);
                QCOMPARE(routes.at(0).reverse.stops.size(), 2);
                // The direct branch starts where the reverse one ends, which shows that the two
                // routes landed in opposite branches.
                QCOMPARE(routes.at(0).direct.stops.at(0).name, routes.at(0).reverse.stops.at(1).name);
                QVERIFY(notes.isEmpty());
            } else {
                QCOMPARE(routes.size(), 2);
                QCOMPARE(routes.at(0).short_name, QStringLiteral("15"));
                QCOMPARE(routes.at(1).short_name, QStringLiteral("15-2"));
                // Only the short name carries the suffix 15-2; the full name stays as the feed
                // gives it.
                QCOMPARE(routes.at(1).name, QStringLiteral("15 Обратно"));
                QCOMPARE(notes.size(), 1);
                QVERIFY2(notes.at(0).contains(QStringLiteral("15-2")), qPrintable(notes.at(0)));
            }
        }
    }

    void importsRoutes()
    {
        QFETCH(QString, kind);
        cGtfsImport importer(store(sampleFeed(), kind));
        QList<cRoute> routes;
        QVERIFY2(importer.importRoutes({ "R1", "R2", "R3" }, routes), qPrintable(importer.error()));
        QCOMPARE(routes.size(), 3);

        const cRoute &r1 = routes.at(0);
        // Both names, the short one first.
        QCOMPARE(r1.name, QStringLiteral("7 Вокзал — Конечная, через рынок"));
        QCOMPARE(r1.short_name, QStringLiteral("7"));
        QCOMPARE(r1.type, QStringLiteral("bidir"));
        const QString a = QStringLiteral("Вокзал, платформа 1");
        const QString b = QStringLiteral("Школа \"Лицей\"");
        // The short turn in direction 0 runs once, the full route twice; in
        // direction 1 each runs once, and the longer wins.
        QCOMPARE(stopNames(r1.direct), (QStringList { a, b, "Рынок", "Конечная" }));
        QCOMPARE(stopNames(r1.reverse), (QStringList { "Конечная", "Рынок", b, a }));
        const cStop &first = r1.direct.stops.at(0);
        QCOMPARE(first.full_name, QStringLiteral("Выход к поездам,\nу табло"));
        // QCOMPARE compares doubles with a small relative tolerance, not bit for bit. Latitude and
        // longitude differ widely at both stops checked, so swapped columns would show.
        QCOMPARE(first.lat, 55.7702);
        QCOMPARE(first.lon, 37.6202);
        // Compared with a default stop instead of a number, so the test still holds if the default
        // radius changes.
        QCOMPARE(first.radius, cStop().radius);
        QVERIFY(!first.has_course);
        const cStop &last = r1.direct.stops.at(3);
        QCOMPARE(last.full_name, QStringLiteral("Конечная остановка"));
        QCOMPARE(last.lon, -0.1275);
        QCOMPARE(last.lat, 51.5072);
        // A stop without a description keeps an empty full name; its short name is not copied
        // there.
        QVERIFY(r1.direct.stops.at(1).full_name.isEmpty());
        QCOMPARE(r1.base_text.current, QStringLiteral("Stop: "));
        QCOMPARE(r1.base_text.next, QStringLiteral("Next: "));
        QCOMPARE(r1.base_text.last, QStringLiteral(". Last"));
        QVERIFY(r1.base_sound.current.isEmpty() && r1.base_sound.next.isEmpty() && r1.base_sound.last.isEmpty());

        // Without direction_id, the most common loop and the next one.
        const cRoute &r2 = routes.at(1);
        QCOMPARE(r2.name, QStringLiteral("К Кольцевой \"Малый\""));
        // A loop holds its first stop twice, so importing must not drop repeated stops from a
        // branch.
        QCOMPARE(stopNames(r2.direct), (QStringList { "Е1", "Е2", "Е3", "Е1" }));
        QCOMPARE(stopNames(r2.reverse), (QStringList { "Е1", "Е3", "Е2", "Е1" }));
        QCOMPARE(r2.type, QStringLiteral("bidir"));

        // One direction: no two-way type; the short name stands in for the long one.
        const cRoute &r3 = routes.at(2);
        QCOMPARE(r3.name, QStringLiteral("15"));
        QCOMPARE(r3.short_name, QStringLiteral("15"));
        QCOMPARE(stopNames(r3.direct), (QStringList { "Х1", "Х2" }));
        QVERIFY(r3.reverse.stops.isEmpty());
        QCOMPARE(r3.type, QStringLiteral("line"));

        // Every route and every stop gets an identifier of its own, also a
        // stop that two branches share.
        QSet<QUuid> ids;
        // Counts routes and stops as they are visited. The set has the same size only if no
        // identifier repeats: 9 for R1, 9 for R2 and 3 for R3 make 21.
        int records = 0;
        for (const cRoute &route : routes) {
            ids << route.id;
            ++records;
            for (const cBranch *branch : { &route.direct, &route.reverse }) {
                for (const cStop &stop : branch->stops) {
                    ids << stop.id;
                    ++records;
                }
            }
        }
        QCOMPARE(ids.size(), records);
        // A single null identifier would still pass the size check above, so it is looked for
        // separately.
        QVERIFY(!ids.contains(QUuid()));
    }

    void importsInTheOrderAsked()
    {
        cGtfsImport importer(store(sampleFeed(), QStringLiteral("zip")));
        QList<cRoute> routes;
        // The feed lists R1 before R3, but the order of the request wins. The second R3 is
        // ignored, and the route keeps its first place.
        QVERIFY(importer.importRoutes({ "R3", "R1", "R3" }, routes));
        QCOMPARE(routes.size(), 2);
        QCOMPARE(routes.at(0).short_name, QStringLiteral("15"));
        QCOMPARE(routes.at(1).short_name, QStringLiteral("7"));
    }

    void readsFeedInsideAFolderOfTheArchive()
    {
        cFeedFiles nested;
        const cFeedFiles files = sampleFeed();
        for (auto file = files.begin(); file != files.end(); ++file)
            nested[QStringLiteral("gtfs/") + file.key()] = file.value();
        // A decoy whose path contains routes.txt but whose file name is longer; the feed's folder
        // must be found by the exact name.
        nested[QStringLiteral("readme/routes.txt.bak")] = "not a feed";
        cGtfsImport importer(store(nested, QStringLiteral("zip")));
        QList<cRoute> routes;
        QVERIFY2(importer.importRoutes({ "R1" }, routes), qPrintable(importer.error()));
        QCOMPARE(routes.at(0).direct.stops.size(), 4);
    }

    // Each row replaces `from` with `to` in one file of the sample feed; an empty file name leaves
    // the feed unchanged, for rows where only the requested routes are at fault.
    void badInput_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QStringList>("routes");
        QTest::addColumn<QString>("message");
        const QStringList r1 { "R1" };
        QTest::newRow("no stop_id column")
            << "stop_times.txt" << QByteArray("stop_sequence,stop_id,") << QByteArray("stop_sequence,stop_code,") << r1
            << "stop_times.txt, line 1: the column stop_id is missing";
        QTest::newRow("no route_id column in routes.txt")
            << "routes.txt" << QByteArray("route_id") << QByteArray("route") << r1
            << "routes.txt, line 1: the column route_id is missing";
        QTest::newRow("no trip_id column in trips.txt") << "trips.txt" << QByteArray("trip_id") << QByteArray("trip")
                                                        << r1 << "trips.txt, line 1: the column trip_id is missing";
        QTest::newRow("no stop_lat column") << "stops.txt" << QByteArray("stop_lat") << QByteArray("lat") << r1
                                            << "stops.txt, line 1: the column stop_lat is missing";
        QTest::newRow("stop that stops.txt lacks") << "stop_times.txt" << QByteArray("2,B,T01") << QByteArray("2,Q,T01")
                                                   << r1 << "stop_times.txt, line 6: stop_id \"Q\" is not in stops.txt";
        QTest::newRow("non-numeric latitude")
            << "stops.txt" << QByteArray("55.7803") << QByteArray("55.78x") << r1
            << "stops.txt, line 5: stop_lat \"55.78x\" is not a number from -90 to 90";
        QTest::newRow("longitude out of range")
            << "stops.txt" << QByteArray("-0.1275") << QByteArray("-180.1275") << r1
            << "stops.txt, line 7: stop_lon \"-180.1275\" is not a number from -180 to 180";
        QTest::newRow("empty longitude") << "stops.txt" << QByteArray("30.2,F") << QByteArray(",F")
                                         << QStringList { "R2" }
                                         << "stops.txt, line 9: stop_lon \"\" is not a number from -180 to 180";
        QTest::newRow("non-numeric stop_sequence")
            << "stop_times.txt" << QByteArray("3,C,T01") << QByteArray("third,C,T01") << r1
            << "stop_times.txt, line 8: stop_sequence \"third\" is not a whole number";
        // The message for text that is no number also covers negative numbers.
        QTest::newRow("negative stop_sequence")
            << "stop_times.txt" << QByteArray("1,A,T02") << QByteArray("-1,A,T02") << r1
            << "stop_times.txt, line 9: stop_sequence \"-1\" is not a whole number";
        QByteArray longTrip("3,C,T01,07:10:00,07:10:00,0\n");
        const QByteArray lastCall = longTrip;
        for (int i = 0; i < 9997; ++i)
            longTrip += "5,A,T01,07:20:00,07:20:00,0\n";
        QTest::newRow("trip of more than 10,000 stops")
            << "stop_times.txt" << lastCall << longTrip << r1
            << "stop_times.txt, line 10005: the trip \"T01\" has more than 10000 stops";
        QTest::newRow("direction neither 0 nor 1") << "trips.txt" << QByteArray("0,T02") << QByteArray("2,T02") << r1
                                                   << "trips.txt, line 4: direction_id \"2\" is neither 0 nor 1";
        // Three quotes are an escaped quote and the closing one. A fourth makes two escaped pairs,
        // so the field stays open to the end of the file.
        QTest::newRow("quote not closed") << "routes.txt" << QByteArray("Малый\"\"\"") << QByteArray("Малый\"\"\"\"")
                                          << r1 << "routes.txt, line 3: a quoted field is not closed";
        QTest::newRow("no stop_times.txt")
            << "stop_times.txt" << QByteArray() << QByteArray() << r1 << "the feed has no stop_times.txt";
        QTest::newRow("no such route") << "" << QByteArray() << QByteArray("") << QStringList { "R1", "R9" }
                                       << "the feed has no route \"R9\"";
        // R1 is valid and comes first, yet the whole request fails; badInput checks that no part
        // of it is delivered.
        QTest::newRow("route without trips") << "" << QByteArray() << QByteArray("") << QStringList { "R1", "R4" }
                                             << "the route \"R4\" has no trips in stop_times.txt";
    }

    void badInput()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QStringList, routes);
        QFETCH(QString, message);
        const cFeedFiles files = file.isEmpty() ? sampleFeed() : changed(sampleFeed(), file, from, to);
        // Guards the table itself: if `from` no longer occurred in the sample, the row would test
        // an unchanged feed.
        QVERIFY(file.isEmpty() || files != sampleFeed());
        cGtfsImport importer(store(files, QStringLiteral("zip")));
        // Starts with one route so that the size check below catches both a cleared list and a
        // partly filled one.
        QList<cRoute> imported { cRoute() };
        QVERIFY(!importer.importRoutes(routes, imported));
        QCOMPARE(importer.error(), message);
        QVERIFY(!importer.cancelled());
        QCOMPARE(imported.size(), 1);
    }

    // A feed's file, or the feed itself, that is a FIFO or a device is
    // refused at once; opening it would wait for a writer.
    void feedsThatAreNoFileAreRefused_data()
    {
        QTest::addColumn<QString>("fifo"); // a file of the feed, or "" for the archive
        QTest::addColumn<QString>("message");
        QTest::newRow("stop_times.txt") << "stop_times.txt" << "stop_times.txt cannot be read: not a regular file";
        QTest::newRow("the archive") << "" << "cannot be read: not a regular file";
    }

    void feedsThatAreNoFileAreRefused()
    {
#ifdef Q_OS_WIN
        QSKIP("FIFOs and POSIX devices");
#else
        QFETCH(QString, fifo);
        QFETCH(QString, message);
        QString feed = store(sampleFeed(), QStringLiteral("folder"));
        // store() made only the folder, so the name with .zip added is still free for the FIFO.
        if (fifo.isEmpty())
            feed += QStringLiteral(".zip");
        const QString path = fifo.isEmpty() ? feed : QDir(feed).filePath(fifo);
        // mkfifo fails if the path exists, so the feed's regular file has to go first.
        QFile::remove(path);
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        cGtfsImport importer(feed);
        QList<cRoute> imported;
        QVERIFY(!importer.importRoutes({ QStringLiteral("R1") }, imported));
        // Only the end is compared, because the text before it may differ between the two rows.
        QVERIFY2(importer.error().endsWith(message), qPrintable(importer.error()));
        QVERIFY(imported.isEmpty());
#endif
    }

    // A trip of 80,000 stops, more than any project file could hold in one
    // route, is refused while its rows are read, and the other route alone
    // is made.
    void routeTooLongIsRefused()
    {
        cFeedFiles files = sampleFeed();
        QByteArray stops;
        QByteArray times;
        // The counter is placed after the decimal point, so coordinates stay between 20 and 21 and
        // between 50 and 51 for all 80,000 stops, and none is refused for its range.
        for (int i = 0; i < 80000; ++i) {
            const QByteArray n = QByteArray::number(i);
            stops += "20." + n + ",X" + n + ",Stop " + n + ",50." + n + ",,,\r\n";
            times += "\n" + n + ",X" + n + ",T31,11:00:00,11:00:00,0";
        }
        files[QStringLiteral("stops.txt")] += stops;
        files[QStringLiteral("stop_times.txt")] += times;
        cGtfsImport importer(store(files, QStringLiteral("zip")));
        QList<cRoute> imported { cRoute() };
        QVERIFY(!importer.importRoutes({ QStringLiteral("R1"), QStringLiteral("R3") }, imported));
        // T31 has two stops of its own, so the 9999th added row is its stop number 10001. Reading
        // ends there, long before the 80,000th row.
        QCOMPARE(importer.error(), QStringLiteral("stop_times.txt, line 10042: the trip \"T31\" has more than 10000 stops"));
        QCOMPARE(imported.size(), 1);
        // The other route alone is made.
        QVERIFY(importer.importRoutes({ QStringLiteral("R1") }, imported));
        QCOMPARE(imported.size(), 2);
    }

    // A route that no project file could hold is refused by name before it
    // reaches a project. A caller that saves the routes at once leaves the
    // check to its save, which refuses the whole text.
    void routeThatWouldNotLoadAgainIsRefused()
    {
        cGtfsImport importer(store(sampleFeed(), QStringLiteral("zip")));
        QList<cRoute> imported { cRoute() };
        // Stays in scope through both imports, so the second one succeeds under the same 2000-byte
        // limit only because the check is switched off.
        const projecttest::cLuaLimits limits([](cLuaState::Limits &l) { l.textBytes = 2000; });
        QVERIFY(!importer.importRoutes({ QStringLiteral("R3"), QStringLiteral("R1") }, imported));
        QCOMPARE(importer.error(),
            QStringLiteral("the route \"R1\" is too large for a project file: Lua could not load it again (more than "
                           "2000 bytes of text)"));
        // R3 comes first in the request but is not delivered either: one oversized route refuses
        // the whole import.
        QCOMPARE(imported.size(), 1);

        importer.setLoadCheck(false);
        QVERIFY2(importer.importRoutes({ QStringLiteral("R1") }, imported), qPrintable(importer.error()));
        QCOMPARE(imported.size(), 2);
    }

    void badFeed_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        // The %1 is replaced by the feed's path in badFeed, and the text after the final colon is
        // left open.
        QTest::newRow("not an archive") << QByteArray("route_id\nR1\n") << "%1 is neither a zip archive nor a folder: ";
        QTest::newRow("missing") << QByteArray() << "%1 does not exist";
    }

    void badFeed()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        // A fresh directory for each row, so the "missing" row, which writes nothing, cannot find
        // a feed.zip from another row.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("feed.zip"));
        if (!content.isEmpty())
            QVERIFY(testhelpers::writeFile(path, content));
        cGtfsImport importer(path);
        QList<cGtfsRouteInfo> routes;
        QVERIFY(!importer.listRoutes(routes));
        QVERIFY2(importer.error().startsWith(message.arg(path)), qPrintable(importer.error()));
    }

    void progressAndCancel()
    {
        const QString feed = store(sampleFeed(), QStringLiteral("zip"));
        cGtfsImport importer(feed);
        QList<QPair<qint64, qint64>> calls;
        // The return value tells the importer whether to go on; false cancels the import.
        importer.setProgress([&calls](qint64 done, qint64 total) {
            calls << qMakePair(done, total);
            return true;
        });
        QList<cRoute> routes;
        QVERIFY(importer.importRoutes({ "R1" }, routes));
        // The total is the unpacked size of the four files an import reads, not the size of the
        // archive.
        qint64 total = 0;
        for (const char *name : { "routes.txt", "trips.txt", "stops.txt", "stop_times.txt" })
            total += sampleFeed().value(QLatin1String(name)).size();
        QVERIFY(!calls.isEmpty());
        QCOMPARE(calls.last(), qMakePair(total, total));
        // Progress may repeat a value but must not go back.
        for (int i = 1; i < calls.size(); ++i)
            QVERIFY(calls.at(i).first >= calls.at(i - 1).first);

        // Cancelled at the last read, everything read is dropped.
        const int last = calls.size();
        int call = 0;
        importer.setProgress([&call, last](qint64, qint64) { return ++call < last; });
        // The first import left a route here; without clearing it, the check for an empty list
        // would fail.
        routes.clear();
        QVERIFY(!importer.importRoutes({ "R1" }, routes));
        QVERIFY(importer.cancelled());
        QVERIFY(routes.isEmpty());
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc file is included after
// the class because Q_OBJECT stands in a source file and not in a header.
QTEST_GUILESS_MAIN(tst_gtfs)
#include "tst_gtfs.moc"
