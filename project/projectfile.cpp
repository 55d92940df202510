#include "projectfile.h"

#include "cluastate.h"
#include "luafield.h"
#include "routescript.h"

#include <lua.hpp>

QString projectToLua(const cProject &project, bool routeFunctions, const cStopCheck &stopCheck)
{
    QString text = QStringLiteral("project =\n{\n  id = '%1',\n  version = %2,\n\n  routes =\n  {\n\n")
                       .arg(project.id.toString(), QString::number(project.version));
    for (const cRoute &route : project.routes) {
        if (routeFunctions)
            text += QLatin1String("(function() return ");
        appendRouteToLua(text, route, false, stopCheck);
        text += routeFunctions ? QLatin1String("end)(),\n\n") : QLatin1String(",\n\n");
    }
    text += QLatin1String("  }\n}\n");
    return text;
}

bool loadsAgain(const QByteArray &text, cReloadFailure *failure, const std::atomic<bool> *cancel)
{
    cLuaState lua(cancel);
    if (lua.compiles(text, "project", nullptr))
        return true;
    if (failure)
        *failure = { lua.failureText(true), lua.failureText(false) };
    return false;
}

QByteArray projectFileBytes(const cProject &project, cReloadFailure *failure, const std::atomic<bool> *cancel)
{
    const auto cancelled = [cancel]() { return cancel && cancel->load(); };
    // The local 8-bit encoding, as a text stream without a codec writes it.
    QByteArray bytes = projectToLua(project).toLocal8Bit();
    if (loadsAgain(bytes, nullptr, cancel))
        return bytes;
    if (cancelled())
        return QByteArray();
    // Only one text at a time: a large project's text is large.
    bytes = QByteArray();
    bytes = projectToLua(project, true).toLocal8Bit();
    if (loadsAgain(bytes, failure, cancel) && !cancelled())
        return bytes;
    return QByteArray();
}

bool routeLoadsAgain(
    const cRoute &route, cReloadFailure *failure, const std::atomic<bool> *cancel, const cStopCheck &stopCheck)
{
    cProject holder;
    holder.id = QUuid::createUuid();
    holder.routes << route;
    // A stopped text is incomplete and not converted; the text is dropped
    // before Lua compiles its bytes, as a large route's text is large.
    QString text = projectToLua(holder, true, stopCheck);
    if (mustStop(stopCheck))
        return false;
    const QByteArray bytes = text.toLocal8Bit();
    text = QString();
    return !mustStop(stopCheck) && loadsAgain(bytes, failure, cancel);
}

bool projectFromLua(cProject &project, lua_State *L)
{
    {
        const cLuaField id(L, "id");
        project.id = id.isString() ? QUuid(id.toString()) : QUuid();
    }
    if (project.id.isNull()) {
        logDebug("Project ID is NULL");
        return false;
    }

    project.version = -1;
    takeInt(L, "version", project.version, nullptr);
    if (project.version < 0) {
        logDebug("Invalid project version");
        return false;
    }

    const cLuaField routes(L, "routes");
    if (!routes.isTable()) {
        logDebug("No routes table in project file");
        return false;
    }
    // The interpreter's copy of a route is dropped once the route is read,
    // and one collection early on frees the compiled chunk and the first
    // routes, so that the records of the later routes take the memory that
    // their tables leave: the two copies of a large project do not add up.
    const int routesIndex = lua_gettop(L);
    const std::size_t collectAfter = lua_objlen(L, routesIndex) / 8 + 1;
    std::size_t read = 0;
    return walkTable(L, [&]() {
        if (!lua_istable(L, -1))
            return true;
        project.routes.append(cRoute());
        const bool ok = routeFromLua(project.routes.last(), L, false);
        lua_pushvalue(L, -2);
        lua_pushnil(L);
        lua_rawset(L, routesIndex);
        if (++read == collectAfter)
            lua_gc(L, LUA_GCCOLLECT, 0);
        return ok;
    });
}
