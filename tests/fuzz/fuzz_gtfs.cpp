// Transit feeds: the CSV reader on any bytes, which must read them alike in
// small and in large pieces, and the import of a route whose stop_times.txt
// they are, which must either make the route or say why not.
#include "fuzzcommon.h"
#include "gtfscsv.h"
#include "gtfsimport.h"

#include <QBuffer>
#include <QDir>

namespace {

QStringList records(const QByteArray &bytes, int chunk, QString &error)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    cGtfsCsvReader reader(&buffer, QStringLiteral("stop_times.txt"), chunk);
    QStringList read;
    if (reader.readHeader()) {
        while (reader.next()) {
            QStringList fields;
            for (int column = 0; column < reader.fieldCount(); ++column)
                fields << reader.text(column);
            read << QString::number(reader.line()) + QLatin1Char(':') + fields.join(QChar(0));
        }
    }
    error = reader.error();
    return read;
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
        std::abort();
}

// The rest of a feed with one route, two directions and trips without one.
const QString &feed()
{
    static const QString folder = [] {
        const QString path = fuzz::file("feed");
        QDir().mkpath(path);
        write(path + QStringLiteral("/routes.txt"), "route_id,route_short_name,route_long_name\nR1,1,\"One, first\"\n");
        write(path + QStringLiteral("/trips.txt"), "route_id,trip_id,direction_id\nR1,T1,0\nR1,T2,1\nR1,T3,\n");
        write(path + QStringLiteral("/stops.txt"),
            "stop_id,stop_name,stop_lat,stop_lon\nA,a,55.1,37.1\nB,b,55.2,37.2\n"
            "C,c,x,37.3\n");
        return path;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    QString whole, pieces;
    if (records(bytes, 1 << 20, whole) != records(bytes, 3, pieces) || whole != pieces)
        std::abort();

    write(feed() + QStringLiteral("/stop_times.txt"), bytes);
    cGtfsImport importer(feed());
    QList<cRoute> routes;
    if (importer.importRoutes({ QStringLiteral("R1") }, routes)) {
        if (routes.size() != 1 || routes.first().direct.stops.size() + routes.first().reverse.stops.size() == 0)
            std::abort();
    } else if (importer.error().isEmpty() || !routes.isEmpty()) {
        std::abort();
    }
    return 0;
}
