/*
 * Supplies project tests with recorded Qt messages, a comparison of records that names the first
 * differing field, sample records, and Lua texts that take very long to run. The comparison goes
 * down from project to route, branch and stop, lengthening the `where` text at each level; once
 * `out` holds a difference, later checks leave it alone. The messages are kept outside the capture
 * objects because Qt calls a plain function, so all captures share one list, and starting a second
 * one clears what the first collected.
 */
#include "projecttesthelpers.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

namespace projecttest {

namespace {

// Qt messages may come from any thread, so each access to g_messages takes this lock. It is not
// recursive: code that holds it must not log, or the handler would wait for its own thread.
QMutex g_mutex;
QStringList g_messages;

template <typename T> QString show(const T &value)
{
    return QStringLiteral("%1").arg(value);
}

QString show(const QString &value)
{
    return QLatin1Char('\'') + value + QLatin1Char('\'');
}

QString show(const QStringList &value)
{
    return QLatin1Char('[') + value.join(QLatin1Char('|')) + QLatin1Char(']');
}

QString show(const QUuid &value)
{
    return value.toString();
}

QString show(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Six digits, the default of arg(), would show 37.6199771234 and 37.6199771235 both as 37.62; 17
// digits tell any two different doubles apart.
QString show(double value)
{
    return QString::number(value, 'g', 17);
}

// Appends "where: a != b" to `out` when the values differ and nothing did before.
template <typename T> void check(QString &out, const QString &where, const T &a, const T &b)
{
    // The three-argument arg() fills all places in one pass, so a %1 inside a shown value, as
    // hostile() makes, stays as it is.
    if (out.isEmpty() && !(a == b))
        out = QStringLiteral("%1: %2 != %3").arg(where, show(a), show(b));
}

void compare(QString &out, const QString &where, const cBaseSet &a, const cBaseSet &b)
{
    check(out, where + QLatin1String(" current"), a.current, b.current);
    check(out, where + QLatin1String(" next"), a.next, b.next);
    check(out, where + QLatin1String(" last"), a.last, b.last);
}

void compare(QString &out, const QString &where, const cStop &a, const cStop &b)
{
    check(out, where + QLatin1String(" id"), a.id, b.id);
    check(out, where + QLatin1String(" name"), a.name, b.name);
    check(out, where + QLatin1String(" full_name"), a.full_name, b.full_name);
    check(out, where + QLatin1String(" is_key_stop"), a.is_key_stop, b.is_key_stop);
    check(out, where + QLatin1String(" lon"), a.lon, b.lon);
    check(out, where + QLatin1String(" lat"), a.lat, b.lat);
    check(out, where + QLatin1String(" radius"), a.radius, b.radius);
    check(out, where + QLatin1String(" has_course"), a.has_course, b.has_course);
    check(out, where + QLatin1String(" course_value"), a.course_value, b.course_value);
    check(out, where + QLatin1String(" course_diff"), a.course_diff, b.course_diff);
    check(out, where + QLatin1String(" sound"), a.sound, b.sound);
    check(out, where + QLatin1String(" other_sounds"), a.other_sounds, b.other_sounds);
    check(out, where + QLatin1String(" other_text"), a.other_text, b.other_text);
}

void compare(QString &out, const QString &where, const cBranch &a, const cBranch &b)
{
    check(out, where + QLatin1String(" first"), a.first, b.first);
    check(out, where + QLatin1String(" last"), a.last, b.last);
    check(out, where + QLatin1String(" stop count"), a.stops.size(), b.stops.size());
    // A difference in stop count has already filled `out`, so the loop does not start and b is not
    // indexed past its end.
    for (int i = 0; out.isEmpty() && i < a.stops.size(); ++i)
        compare(out, QStringLiteral("%1 stop %2").arg(where).arg(i), a.stops.at(i), b.stops.at(i));
}

// Fields are listed by hand here and in the other overloads, so a new field of the records needs
// its own line, or a difference in it goes unreported.
void compare(QString &out, const QString &where, const cRoute &a, const cRoute &b)
{
    check(out, where + QLatin1String(" id"), a.id, b.id);
    check(out, where + QLatin1String(" name"), a.name, b.name);
    check(out, where + QLatin1String(" short_name"), a.short_name, b.short_name);
    check(out, where + QLatin1String(" type"), a.type, b.type);
    check(out, where + QLatin1String(" play_sound"), a.play_sound, b.play_sound);
    check(out, where + QLatin1String(" display_text"), a.display_text, b.display_text);
    compare(out, where + QLatin1String(" base_sound"), a.base_sound, b.base_sound);
    compare(out, where + QLatin1String(" base_text"), a.base_text, b.base_text);
    compare(out, where + QLatin1String(" direct"), a.direct, b.direct);
    compare(out, where + QLatin1String(" reverse"), a.reverse, b.reverse);
}

} // namespace

cLogCapture::cLogCapture()
{
    QMutexLocker lock(&g_mutex);
    g_messages.clear();
    // Installed after the clearing and under the lock, so a message from another thread waits and
    // lands in the new, empty list.
    m_previous = qInstallMessageHandler(&cLogCapture::handler);
}

// Puts back the handler found at construction, so nested captures must end in reverse order. The
// collected messages stay in the list until the next capture clears it.
cLogCapture::~cLogCapture()
{
    qInstallMessageHandler(m_previous);
}

QStringList cLogCapture::messages() const
{
    QMutexLocker lock(&g_mutex);
    return g_messages;
}

void cLogCapture::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    Q_UNUSED(type)
    Q_UNUSED(context)
    QMutexLocker lock(&g_mutex);
    g_messages << message;
}

QString difference(const cProject &a, const cProject &b)
{
    QString out;
    check(out, QStringLiteral("project id"), a.id, b.id);
    check(out, QStringLiteral("project version"), a.version, b.version);
    check(out, QStringLiteral("route count"), a.routes.size(), b.routes.size());
    for (int i = 0; out.isEmpty() && i < a.routes.size(); ++i)
        compare(out, QStringLiteral("route %1").arg(i), a.routes.at(i), b.routes.at(i));
    return out;
}

QString difference(const cRoute &a, const cRoute &b)
{
    QString out;
    compare(out, QStringLiteral("route"), a, b);
    return out;
}

cStop fullStop()
{
    cStop stop;
    stop.id = QUuid(QStringLiteral("{aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee}"));
    stop.name = QStringLiteral("Central");
    stop.full_name = QStringLiteral("Central Square");
    stop.is_key_stop = true;
    stop.lon = 37.6199771234;
    stop.lat = 55.753697;
    stop.radius = 40;
    stop.has_course = true;
    stop.course_value = 90;
    stop.course_diff = 45;
    stop.sound = QStringLiteral("C:/sounds/Stop 1.mp3");
    stop.other_sounds = QStringList { QStringLiteral("D:/a/b/Track.01.MP3"), QString() };
    stop.other_text = QStringLiteral("Ad");
    return stop;
}

cRoute sampleRoute()
{
    cRoute route;
    route.id = QUuid(QStringLiteral("{11111111-2222-3333-4444-555555555555}"));
    route.name = QStringLiteral("7");
    route.short_name = QStringLiteral("7A");
    route.type = QStringLiteral("round");
    route.play_sound = false;
    route.base_sound = { QStringLiteral("C:/s/cur.ogg"), QString(), QStringLiteral("C:/s/last") };
    route.base_text = { QStringLiteral("Stop: "), QStringLiteral("Next: "), QStringLiteral(". Last") };
    route.direct.first = QStringLiteral("First alt");
    route.direct.stops << fullStop();
    cStop depot;
    depot.id = QUuid(QStringLiteral("{0d0d0d0d-0000-4000-8000-000000000001}"));
    depot.name = QStringLiteral("Depot");
    // Small enough that the usual %g form writes it with an exponent, 5e-05; the latitude and
    // radius below bring negative numbers.
    depot.lon = 5e-05;
    depot.lat = -33.5;
    depot.radius = -2;
    // The empty slots the stop editor leaves.
    depot.other_sounds = QStringList { QString(), QString(), QString(), QString(), QString() };
    route.reverse.last = QStringLiteral("Last alt");
    route.reverse.stops << depot;
    return route;
}

QString hostile(const QString &tag)
{
    // The line ends are LF, CR LF and CR in turn, and backslashes stand before a quote, before an
    // n and before a space, where escaping could go wrong.
    QString text = tag + QStringLiteral(" 'q' \"d\" \\ \\' \\\\n end\\ \n\r\n\r ");
    // In "%%1 " arg() replaces the %1 and keeps the first percent sign, so the text gains %1 to
    // %11 themselves.
    for (int i = 1; i <= 11; ++i)
        text += QStringLiteral("%%1 ").arg(i);
    text += QString::fromUtf8("Остановка «Центр» ");
    // Text follows the NUL so that a writer or reader that stops there loses something a test can
    // see.
    text += QChar(0);
    text += QStringLiteral("after-nul ]] ]=] -- --[[");
    return text;
}

cRoute hostileRoute()
{
    cRoute route;
    route.id = QUuid::createUuid();
    route.name = hostile(QStringLiteral("name"));
    route.short_name = hostile(QStringLiteral("short"));
    route.type = hostile(QStringLiteral("type"));
    route.base_sound
        = { hostile(QStringLiteral("bs1")), hostile(QStringLiteral("bs2")), hostile(QStringLiteral("bs3")) };
    route.base_text
        = { hostile(QStringLiteral("bt1")), hostile(QStringLiteral("bt2")), hostile(QStringLiteral("bt3")) };
    route.direct.first = hostile(QStringLiteral("first"));
    route.reverse.last = hostile(QStringLiteral("last"));
    cStop stop;
    stop.id = QUuid::createUuid();
    stop.name = hostile(QStringLiteral("stop"));
    stop.full_name = hostile(QStringLiteral("full"));
    stop.sound = hostile(QStringLiteral("sound"));
    stop.other_sounds = QStringList { hostile(QStringLiteral("o1")), QString(), hostile(QStringLiteral("o2")) };
    stop.other_text = hostile(QStringLiteral("text"));
    route.direct.stops << stop;
    stop.id = QUuid::createUuid();
    route.reverse.stops << stop;
    return route;
}

QByteArray endlessStringComparison()
{
    // Doubling 25 times gives s 2^25 = 33,554,432 characters. t is s with one more, so s < t holds
    // for ever, and each test of it has to run through all of s.
    return "local s = 'x' for i = 1, 25 do s = s .. s end local t = s .. 'y' while s < t do end ";
}

QByteArray growingArguments()
{
    // The n-th call hands on n arguments, so 1,000 calls pass about 500,000 in all; as a tail call
    // it adds no stack frame.
    return "local function f(...) return f(1, ...) end f() ";
}

// Each repeat has 14 characters, so the text is about 9.5 million bytes long.
QByteArray longElseifChain()
{
    // Below the size from which the bounds grow with the text.
    return "local x = 1 if x then " + QByteArray("elseif x then ").repeated(680000) + "end ";
}

QByteArray fixture(const QString &name)
{
    return readFile(QStringLiteral(STCR_FIXTURES "/project/") + name);
}

} // namespace projecttest
