#include "cprojectmanager.h"

#include "cluastate.h"
#include "evtimport.h"
#include "projectfile.h"
#include "routescript.h"

#include <QDebug>
#include <QFile>
#include <QMetaType>
#include <QSaveFile>
#include <QTextStream>

#include <lua.hpp>

namespace {

// The whole file, or false when it cannot be opened or read to its end.
bool readFile(const QString &path, QIODevice::OpenMode mode, QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | mode))
        return false;
    bytes = file.readAll();
    return file.error() == QFileDevice::NoError;
}

} // namespace

cProjectManager::cProjectManager(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<QUuid>("QUuid");
    resetProject();
    emit projectCreated();
}

cProject &cProjectManager::project()
{
    return m_project;
}

void cProjectManager::newProject()
{
    resetProject();
    emit projectCreated();
}

void cProjectManager::resetProject()
{
    m_project.id = QUuid::createUuid();
    m_project.version = 1;
    m_project.routes.clear();
}

bool cProjectManager::saveProject(const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream stream(&file);
    stream << projectToLua(m_project);
    stream.flush();
    if (stream.status() != QTextStream::Ok) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return false;
    emit projectSaved();
    return true;
}

bool cProjectManager::openProject(const QString &path)
{
    QByteArray text;
    if (!readFile(path, QIODevice::Text, text))
        return false;

    bool result = false;
    {
        cLuaState lua;
        if (lua.run(text, "project")) {
            const int type = lua.pushGlobal("project");
            if (type == LUA_TTABLE) {
                resetProject();
                emit projectCreated();
                result = projectFromLua(m_project, lua.state());
            } else {
                qDebug() << "No project table in Lua-state..." << lua_typename(lua.state(), type);
            }
            lua.pop();
        }
    }
    emit projectOpened();
    return result;
}

bool cProjectManager::importRouteLua(const QString &path, QString &error)
{
    QByteArray text;
    if (!readFile(path, QIODevice::Text, text)) {
        error = tr("Failed to open file");
        return false;
    }

    cRoute route;
    {
        cLuaState lua;
        if (!lua.run(text, "route")) {
            error = tr("Failed to run route script");
            return false;
        }
        const int type = lua.pushGlobal("route");
        const bool read = type == LUA_TTABLE && routeFromLua(route, lua.state(), true);
        if (type != LUA_TTABLE)
            qDebug() << "No route table in Lua-state..." << lua_typename(lua.state(), type);
        lua.pop();
        if (!read) {
            error = tr("Route script holds no valid route");
            return false;
        }
    }
    m_project.routes.append(route);
    emit projectOpened();
    return true;
}

bool cProjectManager::importRouteEvt(const QString &path, QString &error)
{
    QByteArray bytes;
    if (!readFile(path, {}, bytes)) {
        error = tr("Failed to open file");
        return false;
    }
    const QString text = QString::fromLocal8Bit(bytes.constData(), int(qstrnlen(bytes.constData(), uint(bytes.size()))));
    qDebug() << text;

    const QStringList branches = eventListsOf(text);
    if (branches.size() != 1 && branches.size() != 2) {
        error = tr("Route should have 1 or 2 branches, but found %1 branches.").arg(branches.size());
        return false;
    }

    cRoute route;
    route.id = QUuid::createUuid();
    if (routeNameOf(branches.at(0), route.name)) {
        route.short_name = route.name;
        route.type = QStringLiteral("bidir");
        route.play_sound = true;
        route.display_text = true;
        route.base_text = {tr("Stop: "), tr("Next: "), tr(". Last")};
    }
    cBranch *targets[] = {&route.direct, &route.reverse};
    for (int i = 0; i < branches.size(); ++i) {
        for (const QString &event : eventsOf(branches.at(i))) {
            cStop stop;
            if (stopFromEvent(event, stop))
                targets[i]->stops.append(stop);
        }
    }

    m_project.id = QUuid::createUuid();
    m_project.version = 1;
    m_project.routes.append(route);
    emit projectOpened();
    emit routeImported(route.id);
    return true;
}
