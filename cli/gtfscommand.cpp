#include "commands.h"

#include "cprojectmanager.h"
#include "exportplan.h"
#include "gtfsimport.h"

#include <QMap>

namespace commands {

namespace {

bool feedRoutes(cGtfsImport &importer, const QString &feed, QList<cGtfsRouteInfo> &routes)
{
    if (importer.listRoutes(routes))
        return true;
    cCommandLine::error(QStringLiteral("%1: %2").arg(feed, importer.error()));
    return false;
}

// The routes that share each short name, for the short names that more than one route has.
QMap<QString, QStringList> sharedShortNames(const QList<cGtfsRouteInfo> &routes)
{
    QMap<QString, QStringList> byName;
    for (const cGtfsRouteInfo &route : routes) {
        if (!route.shortName.isEmpty())
            byName[route.shortName] << route.id;
    }
    for (auto it = byName.begin(); it != byName.end();) {
        if (it.value().size() < 2)
            it = byName.erase(it);
        else
            ++it;
    }
    return byName;
}

int listRoutes(cGtfsImport &importer, const QString &feed)
{
    QList<cGtfsRouteInfo> routes;
    if (!feedRoutes(importer, feed, routes))
        return cCommandLine::Failure;
    // On standard error, so that the list stays one route a line.
    const QMap<QString, QStringList> shared = sharedShortNames(routes);
    for (auto it = shared.cbegin(); it != shared.cend(); ++it)
        cCommandLine::error(cCommandLine::tr("the short name %1 is shared by the routes %2: --route %1 imports them all")
                                .arg(it.key(), it.value().join(QStringLiteral(", "))));
    QString text;
    for (const cGtfsRouteInfo &route : routes) {
        // A quoted name may hold tabs and line breaks, which would split its
        // line, and other control characters, which would act on the terminal.
        const auto field = [](const QString &value) { return cCommandLine::oneLine(value.simplified()); };
        text += QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\n")
                    .arg(field(route.id), field(route.shortName), field(route.longName),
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
    if (!feedRoutes(importer, feed, routes))
        return false;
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

// The route_ids that the --route keys name: a key is a route_id, or else
// the short name of every route that has it. Each route once, in the order
// of the keys.
bool chosenRoutes(cGtfsImport &importer, const QString &feed, const QStringList &keys, QStringList &ids)
{
    QList<cGtfsRouteInfo> routes;
    if (!feedRoutes(importer, feed, routes))
        return false;
    for (const QString &key : keys) {
        QStringList named;
        for (const cGtfsRouteInfo &route : routes) {
            if (route.id == key)
                named = QStringList { route.id };
        }
        if (named.isEmpty()) {
            for (const cGtfsRouteInfo &route : routes) {
                if (route.shortName == key)
                    named << route.id;
            }
        }
        if (named.isEmpty()) {
            cCommandLine::error(
                QStringLiteral("%1: %2").arg(feed, cCommandLine::tr("the feed has no route whose route_id or short name is \"%1\"").arg(key)));
            return false;
        }
        for (const QString &id : named) {
            if (!ids.contains(id))
                ids << id;
        }
    }
    return true;
}

} // namespace

int importGtfs(const cCommandLine::cArguments &arguments)
{
    const QString feed = arguments.positional.at(0);
    const QString output = arguments.options.value(QStringLiteral("output"));
    const QString into = arguments.options.value(QStringLiteral("into"));
    const QStringList keys = arguments.all(QStringLiteral("route"));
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
    QStringList ids;
    if (keys.isEmpty() ? !routesWithTrips(importer, feed, ids) : !chosenRoutes(importer, feed, keys, ids))
        return cCommandLine::Failure;
    QList<cRoute> routes;
    importer.setJoin(arguments.options.contains(QStringLiteral("join")));
    // The save below checks that the project's text loads again, routes and all.
    importer.setLoadCheck(false);
    if (!importer.importRoutes(ids, routes)) {
        cCommandLine::error(QStringLiteral("%1: %2").arg(feed, importer.error()));
        return cCommandLine::Failure;
    }
    for (const QString &note : exportplan::keepScriptFilesApart(routes))
        cCommandLine::error(note);
    manager.importRoutes(routes);
    return saveTo(manager, output) ? cCommandLine::Success : cCommandLine::Failure;
}

} // namespace commands
