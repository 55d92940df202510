#include "projectfile.h"

#include "luafield.h"
#include "routescript.h"

#include <QDebug>

#include <lua.hpp>

QString projectToLua(const cProject &project)
{
    QString routes;
    for (const cRoute &route : project.routes)
        routes += routeToLua(route, false) + QLatin1String(",\n\n");
    return QStringLiteral("project =\n{\n  id = '%1',\n  version = %2,\n\n  routes =\n  {\n\n%3  }\n}\n")
        .arg(project.id.toString(), QString::number(project.version), routes);
}

bool projectFromLua(cProject &project, lua_State *L)
{
    {
        const cLuaField id(L, "id");
        project.id = id.isString() ? QUuid(id.toString()) : QUuid();
    }
    if (project.id.isNull()) {
        qDebug() << "Project ID is NULL";
        return false;
    }

    project.version = -1;
    takeInt(L, "version", project.version, nullptr);
    if (project.version < 0) {
        qDebug() << "Invalid project version";
        return false;
    }

    const cLuaField routes(L, "routes");
    if (!routes.isTable()) {
        qDebug() << "No routes table in project file";
        return false;
    }
    return walkTable(L, [&]() {
        if (!lua_istable(L, -1))
            return true;
        project.routes.append(cRoute());
        return routeFromLua(project.routes.last(), L, false);
    });
}
