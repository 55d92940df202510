#include "cprojectmanager.h"

#include "cluastate.h"
#include "evtimport.h"
#include "projectfile.h"
#include "routescript.h"

#include <QDebug>
#include <QFile>
#include <QMetaType>
#include <QSaveFile>

#include <lua.hpp>

namespace {

// A Lua file; one larger than the interpreter may hold is read only so far
// as to show that, so that it cannot take the editor's memory.
bool readScript(const QString &path, QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const qint64 most = qint64(cLuaState::limits().memory) + 1;
    bytes.clear();
    if (!file.isSequential())
        bytes.reserve(int(qMin(file.size(), most)));
    while (bytes.size() < most) {
        const QByteArray chunk = file.read(qMin<qint64>(1 << 20, most - bytes.size()));
        if (chunk.isEmpty())
            break;
        bytes += chunk;
    }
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

const cProject &cProjectManager::project() const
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
    // The local 8-bit encoding, as a text stream without a codec writes it;
    // the file's text mode gives the platform's line ends.
    const QByteArray bytes = projectToLua(m_project).toLocal8Bit();
    // Lua compiles a file into one function, which holds at most 2^18
    // constants (some 50,000 stops). A larger project would be written
    // without complaint and then never open again, so it is not written.
    QString why;
    if (!cLuaState().compiles(bytes, "project", &why)) {
        qDebug() << "Project would not open again, not saved:" << why;
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    if (file.write(bytes) != bytes.size() || !file.commit())
        return false;
    emit projectSaved();
    return true;
}

bool cProjectManager::openProject(const QString &path)
{
    QByteArray text;
    if (!readScript(path, text))
        return false;

    bool result = false;
    {
        cLuaState lua;
        if (lua.run(std::move(text), "project")) {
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
    if (!readScript(path, text)) {
        error = tr("Failed to open file");
        return false;
    }

    cRoute route;
    {
        cLuaState lua;
        if (!lua.run(std::move(text), "route")) {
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

cBaseSet cProjectManager::defaultBaseText()
{
    return { tr("Stop: "), tr("Next: "), tr(". Last") };
}

void cProjectManager::importRoutes(const QList<cRoute> &routes)
{
    if (routes.isEmpty())
        return;
    m_project.routes += routes;
    emit projectOpened();
    emit routeImported(routes.first().id);
}

bool cProjectManager::importRouteEvt(const QString &path, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = tr("Failed to open file");
        return false;
    }
    const QByteArray bytes = file.readAll();
    const QString text
        = QString::fromLocal8Bit(bytes.constData(), int(qstrnlen(bytes.constData(), uint(bytes.size()))));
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
        route.base_text = defaultBaseText();
    }
    cBranch *targets[] = { &route.direct, &route.reverse };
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
