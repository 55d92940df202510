/*
 * Builds small transit feeds in memory, as maps from file name to file bytes, and stores them on
 * disk as a zip archive or a folder. The base feed is literal text, and variants come from
 * replacing text in a copy of it, so a variant depends on the exact bytes of the rows it searches
 * for. The maps are passed by value and nothing is kept between calls, so a test can alter its
 * feed without touching another's. Both writers take such a map and report failure through their
 * return value.
 */
#include "gtfstesthelpers.h"

#include "testhelpers.h"

#include <QDir>
#include <QFile>

#include <zip.h>

namespace gtfstest {

namespace {

// Expects text with bare LF line ends; a CR LF already there would become CR CR LF. Line breaks
// inside quoted fields are converted too, so the two-line description of stop A also holds a CR
// LF.
QByteArray crlf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

} // namespace

// The trips are chosen so that each route has a known result. R1 in direction 0 runs A-B-C-D twice
// (T01, T02) against A-B-C once (T03); in direction 1, C-B-A (T11) and D-C-B-A (T12) run once
// each. R2 runs E-F-G-E three times, E-G-F-E twice and E-F once, with the single E-F trip both
// listed first and departing earliest. Adding or removing a trip shifts these counts.
cFeedFiles sampleFeed()
{
    cFeedFiles files;
    files[QStringLiteral("agency.txt")] = "agency_id,agency_name,agency_url,agency_timezone\n"
                                          "A1,Городской транспорт,https://example.org,Europe/Moscow\n";
    // The mark stands directly before route_long_name, so a reader that keeps it as part of the
    // text does not find that column. The R2 row must read as Кольцевой "Малый", its doubled
    // quotes made single, and R3 has an empty long name.
    files[QStringLiteral("routes.txt")] = "\xEF\xBB\xBF"
        + crlf("route_long_name,route_type,route_id,agency_id,route_short_name,route_color\n"
               "\"Вокзал — Конечная, через рынок\",3,R1,A1,7,FF0000\n"
               "\"Кольцевой \"\"Малый\"\"\",3,R2,A1,К,\n"
               ",3,R3,A1,15,\n"
               "Без рейсов,3,R4,A1,99,\n");
    // The short-turn trips come first, so that only counting and length
    // can put them behind.
    files[QStringLiteral("trips.txt")] = "service_id,trip_headsign,direction_id,trip_id,route_id,shape_id\n"
                                         "WD,Рынок,0,T03,R1,\n"
                                         "WD,Конечная,0,T01,R1,\n"
                                         "WD,Конечная,0,T02,R1,\n"
                                         "WD,\"Вокзал, платформа 1\",1,T11,R1,\n"
                                         "WD,\"Вокзал, платформа 1\",1,T12,R1,\n"
                                         "WD,,,T26,R2,\n"
                                         "WD,,,T24,R2,\n"
                                         "WD,,,T21,R2,\n"
                                         "WD,,,T22,R2,\n"
                                         "WD,,,T25,R2,\n"
                                         "WD,,,T23,R2,\n"
                                         "WD,,0,T31,R3,\n";
    // The station is the parent of stop A and is never a stop of a route; a
    // node without coordinates is no stop of a route either.
    files[QStringLiteral("stops.txt")]
        = crlf("stop_lon,stop_id,stop_name,stop_lat,stop_desc,parent_station,location_type\n"
               "37.6201,STN,Вокзальная площадь,55.7701,,,1\n"
               "37.6202,A,\"Вокзал, платформа 1\",55.7702,\"Выход к поездам,\nу табло\",STN,0\n"
               "37.6303,B,\"Школа \"\"Лицей\"\"\",55.7803,,,0\n"
               "37.6404,C,Рынок,55.7904,,,\n"
               "-0.1275,D,Конечная,51.5072,Конечная остановка,,\n"
               "30.1,E,Е1,59.1,,,\n"
               "30.2,F,Е2,59.2,,,\n"
               "30.3,G,Е3,59.3,,,\n"
               "20.1,H,Х1,50.1,,,\n"
               "20.2,I,Х2,50.2,,,\n"
               ",N,Node,,,,3\n");
    // Rows of a trip out of their order, gaps in stop_sequence, and no line
    // end after the last row.
    files[QStringLiteral("stop_times.txt")] = "stop_sequence,stop_id,trip_id,arrival_time,departure_time,pickup_type\n"
                                              "30,C,T03,06:10:00,06:10:00,0\n"
                                              "10,A,T03,06:00:00,06:00:00,0\n"
                                              "20,B,T03,06:05:00,06:05:00,0\n"
                                              "1,A,T01,07:00:00,07:00:00,0\n"
                                              "2,B,T01,07:05:00,07:05:00,0\n"
                                              "4,D,T01,07:15:00,07:15:00,0\n"
                                              "3,C,T01,07:10:00,07:10:00,0\n"
                                              "1,A,T02,08:00:00,08:00:00,0\n"
                                              "2,B,T02,08:05:00,08:05:00,0\n"
                                              "3,C,T02,08:10:00,08:10:00,0\n"
                                              "4,D,T02,08:15:00,08:15:00,0\n"
                                              "1,C,T11,09:00:00,09:00:00,0\n"
                                              "2,B,T11,09:05:00,09:05:00,0\n"
                                              "3,A,T11,09:10:00,09:10:00,0\n"
                                              "1,D,T12,10:00:00,10:00:00,0\n"
                                              "2,C,T12,10:05:00,10:05:00,0\n"
                                              "3,B,T12,10:10:00,10:10:00,0\n"
                                              "4,A,T12,10:15:00,10:15:00,0\n"
                                              "1,E,T21,06:00:00,06:00:00,0\n"
                                              "2,F,T21,06:01:00,06:01:00,0\n"
                                              "3,G,T21,06:02:00,06:02:00,0\n"
                                              "4,E,T21,06:03:00,06:03:00,0\n"
                                              "1,E,T22,07:00:00,07:00:00,0\n"
                                              "2,F,T22,07:01:00,07:01:00,0\n"
                                              "3,G,T22,07:02:00,07:02:00,0\n"
                                              "4,E,T22,07:03:00,07:03:00,0\n"
                                              "1,E,T23,08:00:00,08:00:00,0\n"
                                              "2,F,T23,08:01:00,08:01:00,0\n"
                                              "3,G,T23,08:02:00,08:02:00,0\n"
                                              "4,E,T23,08:03:00,08:03:00,0\n"
                                              "1,E,T24,06:30:00,06:30:00,0\n"
                                              "2,G,T24,06:31:00,06:31:00,0\n"
                                              "3,F,T24,06:32:00,06:32:00,0\n"
                                              "4,E,T24,06:33:00,06:33:00,0\n"
                                              "1,E,T25,07:30:00,07:30:00,0\n"
                                              "2,G,T25,07:31:00,07:31:00,0\n"
                                              "3,F,T25,07:32:00,07:32:00,0\n"
                                              "4,E,T25,07:33:00,07:33:00,0\n"
                                              "1,E,T26,05:00:00,05:00:00,0\n"
                                              "2,F,T26,05:01:00,05:01:00,0\n"
                                              "1,H,T31,05:00:00,05:00:00,0\n"
                                              "2,I,T31,05:10:00,05:10:00,0";
    return files;
}

// The searched rows must match sampleFeed() byte for byte: a row that is not found leaves its file
// as it was, without an error.
cFeedFiles joinableFeed()
{
    // This text stops short of the line end because routes.txt has CR LF there, while the
    // replacements below can include a plain "\n".
    cFeedFiles files = changed(
        sampleFeed(), QStringLiteral("routes.txt"), "Без рейсов,3,R4,A1,99,", "Обратно,3,R4,A1,15,");
    files = changed(files, QStringLiteral("trips.txt"), "WD,,0,T31,R3,\n", "WD,,0,T31,R3,\nWD,,1,T41,R4,\n");
    return changed(files, QStringLiteral("stop_times.txt"), "1,H,T31,05:00:00,05:00:00,0\n",
        "1,H,T31,05:00:00,05:00:00,0\n1,I,T41,06:00:00,06:00:00,0\n2,H,T41,06:10:00,06:10:00,0\n");
}

cFeedFiles changed(cFeedFiles files, const QString &name, const QByteArray &from, const QByteArray &to)
{
    // Null and empty differ here: an empty but non-null `to`, such as "", goes on to delete the
    // found text and keeps the file. `from` plays no part when the file is removed.
    if (to.isNull()) {
        files.remove(name);
        return files;
    }
    // A name that is not in the map gets an empty entry here, so the feed gains a file of that
    // name even when nothing is replaced.
    QByteArray &bytes = files[name];
    // An empty `from` is found at position 0, which puts `to` in front of the file's text.
    const int at = bytes.indexOf(from);
    if (at >= 0)
        bytes.replace(at, from.size(), to);
    return files;
}

bool writeZip(const QString &path, const cFeedFiles &files)
{
    // ZIP_EXCL makes zip_open fail on an existing file, so an archive from an earlier call has to
    // go first. If it cannot be removed, the open fails and the function returns false.
    QFile::remove(path);
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!archive)
        return false;
    // libzip reads the sources when the archive is closed, so the bytes must
    // live until then.
    const cFeedFiles kept = files;
    bool ok = true;
    // The map iterates in name order, so stop_times.txt enters the archive before stops.txt and
    // trips.txt, whose identifiers it refers to.
    for (auto file = kept.begin(); ok && file != kept.end(); ++file) {
        // The final 0 leaves the buffer in the caller's ownership: libzip neither copies nor frees
        // the bytes.
        zip_source_t *source
            = zip_source_buffer(archive, file.value().constData(), zip_uint64_t(file.value().size()), 0);
        // Once zip_file_add succeeds the archive owns the source; after a failure it still belongs
        // to the caller, hence the free below.
        ok = source && zip_file_add(archive, file.key().toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) >= 0;
        if (!ok && source)
            zip_source_free(source);
    }
    if (!ok) {
        // Releases the archive without writing anything to `path`.
        zip_discard(archive);
        return false;
    }
    // Compression and writing happen in this call, so errors such as a full disk show only here.
    return zip_close(archive) == 0;
}

// Unlike writeZip(), this does not clear what was there: a file left out by changed() is still
// found if an earlier call wrote it to the same folder. Use a fresh folder for a feed that lacks a
// file.
bool writeFolder(const QString &path, const cFeedFiles &files)
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(path))
        return false;
    for (auto file = files.begin(); file != files.end(); ++file) {
        // The first failure ends the writing, and files written before it stay in the folder.
        if (!testhelpers::writeFile(QDir(path).filePath(file.key()), file.value()))
            return false;
    }
    return true;
}

} // namespace gtfstest
