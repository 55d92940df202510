#include "cfileload.h"

#include "cluastate.h"
#include "evtimport.h"
#include "projectfile.h"
#include "routescript.h"
#include "textencoding.h"

#include <QDebug>
#include <QFile>

#include <lua.hpp>

cFileLoad::cFileLoad(Kind kind, const QString &path)
    : m_kind(kind)
    , m_path(path)
{
}

void cFileLoad::cancel()
{
    m_cancel.store(true);
}

void cFileLoad::run()
{
    const bool lua = m_kind != Kind::RouteEvt;
    QByteArray bytes;
    if (!readBytes(bytes, lua)) {
        if (m_outcome == Outcome::TooLarge)
            qDebug() << "File longer than" << largestFile() << "bytes, not read:" << m_path;
        return;
    }
    if (lua) {
        QByteArray text = textencoding::localFileText(bytes, m_path);
        // Only one copy of the text, which the interpreter drops once it is compiled.
        bytes = QByteArray();
        runLua(std::move(text));
    } else {
        readEventLists(bytes);
    }
    if (m_cancel.load())
        m_outcome = Outcome::Cancelled;
}

// A file longer than any text may be is refused before it is read whole, so
// that it cannot take the editor's memory.
bool cFileLoad::readBytes(QByteArray &bytes, bool textMode)
{
    QFile file(m_path);
    if (!file.open(textMode ? QIODevice::ReadOnly | QIODevice::Text : QIODevice::ReadOnly)) {
        m_readError = file.errorString();
        return false;
    }
    const qint64 most = largestFile();
    bytes.clear();
    if (!file.isSequential()) {
        if (file.size() > most) {
            m_outcome = Outcome::TooLarge;
            return false;
        }
        bytes.reserve(int(file.size()));
    }
    while (bytes.size() <= most) {
        const QByteArray chunk = file.read(qMin<qint64>(1 << 20, most + 1 - bytes.size()));
        if (chunk.isEmpty())
            break;
        bytes += chunk;
    }
    if (file.error() != QFileDevice::NoError) {
        m_readError = file.errorString();
        return false;
    }
    if (bytes.size() > most) {
        m_outcome = Outcome::TooLarge;
        return false;
    }
    return true;
}

qint64 cFileLoad::largestFile()
{
    return cLuaState::limits().textBytes;
}

void cFileLoad::runLua(QByteArray text)
{
    const bool project = m_kind == Kind::Project;
    const char *const name = project ? "project" : "route";
    cLuaState lua(&m_cancel);
    m_outcome = Outcome::NotRun;
    if (!lua.run(std::move(text), name)) {
        if (lua.stop() == cLuaState::Stop::Deadline)
            m_missedDeadlineMs = lua.activeLimits().deadlineMs;
        m_luaError = lua.errorMessage();
        return;
    }
    const int type = lua.pushGlobal(name);
    if (type != LUA_TTABLE) {
        qDebug() << (project ? "No project table in Lua-state..." : "No route table in Lua-state...")
                 << lua_typename(lua.state(), type);
        m_outcome = Outcome::NoTable;
    } else {
        m_outcome = Outcome::Read;
        m_complete = project ? projectFromLua(m_project, lua.state()) : routeFromLua(m_route, lua.state(), true);
    }
    lua.pop();
}

void cFileLoad::readEventLists(const QByteArray &bytes)
{
    // The text ends at the first zero byte.
    const int length = int(qstrnlen(bytes.constData(), uint(bytes.size())));
    const QString text = textencoding::fileText(QByteArray::fromRawData(bytes.constData(), length), m_path);
    qDebug() << text;

    m_outcome = Outcome::Read;
    const QStringList branches = eventListsOf(text);
    m_branchCount = branches.size();
    if (m_branchCount != 1 && m_branchCount != 2)
        return;

    m_route.id = QUuid::createUuid();
    m_routeNamed = routeNameOf(branches.at(0), m_route.name);
    if (m_routeNamed) {
        m_route.short_name = m_route.name;
        m_route.type = QStringLiteral("bidir");
        m_route.play_sound = true;
        m_route.display_text = true;
    }
    cBranch *targets[] = { &m_route.direct, &m_route.reverse };
    for (int i = 0; i < branches.size(); ++i) {
        for (const QString &event : eventsOf(branches.at(i))) {
            if (m_cancel.load())
                return;
            cStop stop;
            if (stopFromEvent(event, stop))
                targets[i]->stops.append(stop);
        }
    }
    m_complete = true;
}
