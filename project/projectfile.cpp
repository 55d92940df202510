#include "projectfile.h"

#include "canonicalreader.h"
#include "cluastate.h"
#include "luafield.h"
#include "recordfields.h"
#include "routescript.h"
#include "textplaces.h"

#include <QCoreApplication>

#include <algorithm>
#include <future>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include <lua.hpp>

namespace {

// The text around the routes, all in ASCII, which every file encoding
// writes as it stands.
QString projectHead(const cProject &project)
{
    return QStringLiteral("project =\n{\n  id = '%1',\n  version = %2,\n\n  routes =\n  {\n\n")
        .arg(project.id.toString(), QString::number(project.version));
}

QLatin1String routeHead(bool routeFunctions)
{
    return routeFunctions ? QLatin1String("(function() return ") : QLatin1String("");
}

QLatin1String routeTail(bool routeFunctions)
{
    return routeFunctions ? QLatin1String("end)(),\n\n") : QLatin1String(",\n\n");
}

const QLatin1String kProjectTail("  }\n}\n");

} // namespace

QString projectToLua(const cProject &project, bool routeFunctions, const cStopCheck &stopCheck)
{
    QString text = projectHead(project);
    for (const cRoute &route : project.routes) {
        text += routeHead(routeFunctions);
        appendRouteToLua(text, route, false, stopCheck);
        text += routeTail(routeFunctions);
    }
    text += kProjectTail;
    return text;
}

bool loadsAgain(const QByteArray &text, cReloadFailure *failure, const std::atomic<bool> *cancel)
{
    // What the program's own reader reads whole, Lua compiles too, unless
    // the text is longer than Lua takes at all. The reading's messages are
    // not the save's.
    if (text.size() <= cLuaState::limits().textBytes) {
        const cHeldMessages dropped;
        cProject read;
        if (canonical::readProject(text, read, [cancel]() { return cancel && cancel->load(); })
            == canonical::Result::Read)
            return true;
    }
    cLuaState lua(cancel);
    if (lua.compiles(text, "project", nullptr))
        return true;
    if (failure)
        *failure = { lua.failureText(true), lua.failureText(false) };
    return false;
}

namespace {

// `work` on a thread of its own; on this one, when it is asked for, if the
// system will not start another thread now.
template <typename Work> std::future<std::invoke_result_t<Work>> started(Work work)
{
    try {
        return std::async(std::launch::async, work);
    } catch (const std::system_error &) {
        return std::async(std::launch::deferred, std::move(work));
    }
}

bool checked(const QByteArray &bytes, cReloadFailure *failure, const std::atomic<bool> *cancel,
    const cWhileChecked &meanwhile)
{
    if (!meanwhile)
        return loadsAgain(bytes, failure, cancel);
    std::future<bool> loads = started([&bytes, failure, cancel]() { return loadsAgain(bytes, failure, cancel); });
    meanwhile(bytes);
    return loads.get();
}

// A thread builds the text of this many stops in about a millisecond; a
// smaller project is built on the calling thread alone.
constexpr int kStopsPerThread = 5000;
constexpr unsigned kMostThreads = 8;

// The text of each route in the file's encoding. The routes' texts do not
// depend on each other, so a large project's are built on several threads.
// Once `stopCheck` says to end, which only the calling thread asks, the
// texts are incomplete.
std::vector<QByteArray> encodedRoutes(
    const cProject &project, const textencoding::FileEncoding &encoding, const cStopCheck &stopCheck = {})
{
    std::vector<QByteArray> texts(std::size_t(project.routes.size()));
    std::atomic<int> next { 0 };
    std::atomic<bool> stopped { false };
    const cStopCheck seen = [&stopped]() { return stopped.load(); };
    const cStopCheck asked = [&]() {
        if (mustStop(stopCheck))
            stopped.store(true);
        return stopped.load();
    };
    const auto build = [&](const cStopCheck &check) {
        for (int i = next++; i < project.routes.size() && !check(); i = next++) {
            QString text;
            appendRouteToLua(text, project.routes.at(i), false, check);
            texts[std::size_t(i)] = textencoding::encodeFile(text, encoding);
        }
    };
    int stops = 0;
    for (const cRoute &route : project.routes)
        stops += route.direct.stops.size() + route.reverse.stops.size();
    const unsigned threads = std::min({ std::max(1u, std::thread::hardware_concurrency()), kMostThreads,
        unsigned(stops / kStopsPerThread + 1), unsigned(project.routes.size()) });
    std::vector<std::thread> helpers;
    try {
        for (unsigned t = 1; t < threads; ++t)
            helpers.emplace_back(build, seen);
    } catch (const std::system_error &) {
        // Those that started and this one build them all.
    }
    build(stopCheck ? asked : seen);
    for (std::thread &helper : helpers)
        helper.join();
    return texts;
}

// The project's text from its routes' texts, which it takes: each is
// dropped once it is in, so that the text is held about once.
QByteArray joinedText(const cProject &project, std::vector<QByteArray> &routes, bool routeFunctions,
    const textencoding::FileEncoding &encoding)
{
    const QByteArray head = textencoding::encodeFile(projectHead(project), encoding);
    const QLatin1String before = routeHead(routeFunctions);
    const QLatin1String after = routeTail(routeFunctions);
    qint64 size = head.size() + kProjectTail.size();
    for (const QByteArray &route : routes)
        size += before.size() + route.size() + after.size();
    QByteArray bytes;
    bytes.reserve(int(size));
    bytes += head;
    for (QByteArray &route : routes) {
        bytes.append(before.data(), before.size());
        bytes += route;
        route = QByteArray();
        bytes.append(after.data(), after.size());
    }
    bytes.append(kProjectTail.data(), kProjectTail.size());
    return bytes;
}

} // namespace

QByteArray projectFileBytes(const cProject &project, const textencoding::FileEncoding &encoding,
    cReloadFailure *failure, const std::atomic<bool> *cancel, const cWhileChecked &meanwhile)
{
    const auto cancelled = [cancel]() { return cancel && cancel->load(); };
    // The text is built once, in the form that Lua compiles: one table where
    // its constants fit, a function per route past that. They are counted
    // while the routes' texts are built.
    std::future<bool> fits = started([&project]() { return canonical::fitsOneTable(project); });
    std::vector<QByteArray> routes = encodedRoutes(project, encoding);
    const bool oneTable = fits.get();
    QByteArray bytes = joinedText(project, routes, !oneTable, encoding);
    if (checked(bytes, oneTable ? nullptr : failure, cancel, meanwhile))
        return bytes;
    if (cancelled() || !oneTable)
        return QByteArray();
    // Only one text at a time: a large project's text is large.
    bytes = QByteArray();
    routes = encodedRoutes(project, encoding);
    bytes = joinedText(project, routes, true, encoding);
    if (checked(bytes, failure, cancel, meanwhile) && !cancelled())
        return bytes;
    return QByteArray();
}

bool projectEncodable(const cProject &project, const textencoding::FileEncoding &encoding, QString &problem)
{
    // A text in UTF-8 is written as it stands, as it always was.
    if (textencoding::isUtf8(encoding))
        return true;
    for (const cRoute &route : project.routes) {
        const bool encodable
            = visitRouteTexts(route, false, [&](const QString &field, const QString &text, const cStop *stop) {
                  const int at = textencoding::firstUnencodable(text, encoding);
                  if (at < 0)
                      return true;
                  const int length = text.at(at).isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
                  problem = textplaces::unencodableProblem(route, textplaces::textPlace(field, stop, false),
                      text.mid(at, length), textencoding::name(encoding));
                  return false;
              });
        if (!encodable)
            return false;
    }
    return true;
}

bool routeLoadsAgain(
    const cRoute &route, cReloadFailure *failure, const std::atomic<bool> *cancel, const cStopCheck &stopCheck)
{
    return routesLoadAgain({ route }, failure, cancel, stopCheck);
}

bool routesLoadAgain(const QList<cRoute> &routes, cReloadFailure *failure, const std::atomic<bool> *cancel,
    const cStopCheck &stopCheck)
{
    cProject holder;
    holder.id = QUuid::createUuid();
    holder.routes = routes;
    // A stopped text is incomplete and not read. In UTF-8, as the readers take
    // a text whatever the local encoding.
    const textencoding::FileEncoding utf8 = textencoding::Encoding::Utf8;
    std::vector<QByteArray> texts = encodedRoutes(holder, utf8, stopCheck);
    if (mustStop(stopCheck))
        return false;
    const QByteArray bytes = joinedText(holder, texts, true, utf8);
    return !mustStop(stopCheck) && loadsAgain(bytes, failure, cancel);
}

bool projectFromLua(cProject &project, lua_State *L, QString *reason, cRecordBudget *budget)
{
    cProjectFields fields;
    const auto fail = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    {
        const cLuaField id(L, "id");
        if (id.isString())
            fields.id = QUuid(id.toString());
    }
    {
        const cLuaField version(L, "version");
        if (version.isNumber())
            fields.version = version.toNumber();
    }
    const cLuaField routes(L, "routes");
    fields.hasRoutes = routes.isTable();
    if (!projectFromFields(project, std::move(fields), reason))
        return false;
    // The interpreter's copy of a route is dropped once the route is read,
    // and one collection early on frees the compiled chunk and the first
    // routes, so that the records of the later routes take the memory that
    // their tables leave: the two copies of a large project do not add up.
    const int routesIndex = lua_gettop(L);
    const std::size_t collectAfter = lua_objlen(L, routesIndex) / 8 + 1;
    std::size_t read = 0;
    return walkTable(L, [&]() {
        if (!lua_istable(L, -1))
            return !budget || budget->goOn();
        project.routes.append(cRoute());
        const cRoute &route = project.routes.last();
        const bool ok = routeFromLua(project.routes.last(), L, false, budget);
        // A spent budget has a reason of its own.
        if (!ok && !(budget && budget->stop() != cRecordBudget::Stop::None)) {
            if (route.id.isNull())
                fail(QCoreApplication::translate("projectfile", "Route %1 has no valid identifier.")
                         .arg(project.routes.size()));
            else
                fail(QCoreApplication::translate("projectfile", "A stop of route \"%1\" has no valid identifier.")
                         .arg(route.name));
        }
        lua_pushvalue(L, -2);
        lua_pushnil(L);
        lua_rawset(L, routesIndex);
        if (++read == collectAfter)
            lua_gc(L, LUA_GCCOLLECT, 0);
        return ok;
    });
}
