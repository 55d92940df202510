#pragma once

// Both readers of project files and route scripts on one text: the Lua
// interpreter as a file's reading runs it, and the program's own reader.
// Used by the reader test and the fuzzer.

#include "canonicalreader.h"
#include "cluastate.h"
#include "projectfile.h"
#include "records.h"
#include "routescript.h"

#include <QStringList>

#include <lua.hpp>

namespace readercompare {

struct cReading
{
    // The text ran and left its table.
    bool read = false;
    // ... and every record of it was read.
    bool complete = false;
    cProject project;
    cRoute route;
    QStringList messages;
};

// Collects the messages while it lives.
class cMessages
{
public:
    cMessages()
        : m_outer(s_current)
        , m_previous(qInstallMessageHandler(&cMessages::handler))
    {
        s_current = this;
    }
    ~cMessages()
    {
        qInstallMessageHandler(m_previous);
        s_current = m_outer;
    }
    cMessages(const cMessages &) = delete;
    cMessages &operator=(const cMessages &) = delete;

    QStringList taken;

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        s_current->taken << message;
    }

    static inline cMessages *s_current = nullptr;
    cMessages *m_outer;
    QtMessageHandler m_previous;
};

// A stop's identifier in the device form is made anew by each reading.
inline void forgetStopIds(cRoute &route)
{
    for (cBranch *branch : { &route.direct, &route.reverse }) {
        for (cStop &stop : branch->stops)
            stop.id = QUuid();
    }
}

inline cReading byLua(const QByteArray &text, bool project)
{
    cReading reading;
    cMessages messages;
    {
        cLuaState lua;
        if (lua.run(text, project ? "project" : "route") && lua.pushGlobal(project ? "project" : "route") == LUA_TTABLE) {
            reading.read = true;
            reading.complete
                = project ? projectFromLua(reading.project, lua.state()) : routeFromLua(reading.route, lua.state(), true);
            lua.pop();
        }
    }
    reading.messages = messages.taken;
    forgetStopIds(reading.route);
    return reading;
}

inline canonical::Result byOwnReader(const QByteArray &text, bool project, cReading &reading)
{
    cMessages messages;
    const canonical::Result result
        = project ? canonical::readProject(text, reading.project) : canonical::readRouteScript(text, reading.route);
    reading.read = reading.complete = result == canonical::Result::Read;
    reading.messages = messages.taken;
    forgetStopIds(reading.route);
    return result;
}

inline bool sameProject(const cProject &a, const cProject &b)
{
    return a.id == b.id && a.version == b.version && a.routes == b.routes;
}

// Empty when the two readers agree on `text`: the program's own reader
// either leaves the text to Lua, having read nothing and said nothing, or
// reads what Lua reads whole, with the same messages. `ownRead` tells
// which.
inline QString disagreement(const QByteArray &text, bool project, bool *ownRead = nullptr)
{
    cReading own;
    const canonical::Result result = byOwnReader(text, project, own);
    if (ownRead)
        *ownRead = result == canonical::Result::Read;
    if (result != canonical::Result::Read) {
        if (!own.messages.isEmpty())
            return QStringLiteral("a text left to Lua said: ") + own.messages.join(QLatin1Char('|'));
        if (!own.project.routes.isEmpty() || !own.route.direct.stops.isEmpty() || !own.route.reverse.stops.isEmpty()
            || !own.route.id.isNull())
            return QStringLiteral("a text left to Lua left records");
        return QString();
    }
    const cReading lua = byLua(text, project);
    if (!lua.complete)
        return QStringLiteral("read a text that Lua does not read whole");
    if (project ? !sameProject(own.project, lua.project) : own.route != lua.route)
        return QStringLiteral("other records than Lua's");
    if (own.messages != lua.messages)
        return QStringLiteral("other messages than Lua's: ") + own.messages.join(QLatin1Char('|')) + QStringLiteral(" / ")
            + lua.messages.join(QLatin1Char('|'));
    return QString();
}

} // namespace readercompare
