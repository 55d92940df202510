#include "commands.h"

#include "cprojectmanager.h"
#include "gtfsimport.h"

namespace commands {

namespace {

int listRoutes(cGtfsImport &importer, const QString &feed)
{
    QList<cGtfsRouteInfo> routes;
    if (!importer.listRoutes(routes)) {
        cCommandLine::error(QStringLiteral("%1: %2").arg(feed, importer.error()));
        return cCommandLine::Failure;
    }
    QString text;
    for (const cGtfsRouteInfo &route : routes) {
        // A quoted name may hold tabs and line breaks, which would split its line.
        text += QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\n")
                    .arg(route.id.simplified(), route.shortName.simplified(), route.longName.simplified(),
                        QString::number(route.trips[0]), QString::number(route.trips[1]),
                        QString::number(route.trips[2]));
    }
    cCommandLine::print(text);
    return cCommandLine::Success;
}

// Every route of the feed that has trips; those without are named on
// standard error, since they would give routes without stops.
bool routesWithTrips(cGtfsImport &importer, const QString &feed, QStringList &ids)
{
    QList<cGtfsRouteInfo> routes;
    if (!importer.listRoutes(routes)) {
        cCommandLine::error(QStringLiteral("%1: %2").arg(feed, importer.error()));
        return false;
    }
    for (const cGtfsRouteInfo &route : routes) {
        if (route.trips[0] + route.trips[1] + route.trips[2] > 0)
            ids << route.id;
        else
            cCommandLine::error(cCommandLine::tr("route %1 has no trips and is left out").arg(route.id));
    }
    if (ids.isEmpty())
        cCommandLine::error(cCommandLine::tr("%1 has no route with trips").arg(feed));
    return !ids.isEmpty();
}

} // namespace

int importGtfs(const cCommandLine::cArguments &arguments)
{
    const QString feed = arguments.positional.at(0);
    const QString output = arguments.options.value(QStringLiteral("output"));
    const QString into = arguments.options.value(QStringLiteral("into"));
    QStringList ids = arguments.all(QStringLiteral("route"));
    cGtfsImport importer(feed);

    if (arguments.options.contains(QStringLiteral("list"))) {
        if (arguments.options.size() > 1) {
            cCommandLine::error(cCommandLine::tr("--list writes nothing and takes no other option"));
            return cCommandLine::UsageError;
        }
        return listRoutes(importer, feed);
    }
    if (!arguments.options.contains(QStringLiteral("output"))) {
        cCommandLine::error(cCommandLine::tr("option --%1 is required").arg(QStringLiteral("output")));
        return cCommandLine::UsageError;
    }

    cProjectManager manager;
    if (!into.isEmpty() && !openCleanly(manager, into))
        return cCommandLine::Failure;
    if (ids.isEmpty() && !routesWithTrips(importer, feed, ids))
        return cCommandLine::Failure;
    QList<cRoute> routes;
    if (!importer.importRoutes(ids, routes)) {
        cCommandLine::error(QStringLiteral("%1: %2").arg(feed, importer.error()));
        return cCommandLine::Failure;
    }
    manager.importRoutes(routes);
    return saveTo(manager, output) ? cCommandLine::Success : cCommandLine::Failure;
}

} // namespace commands
