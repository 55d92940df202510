#pragma once

#include "cluastate.h"
#include "records.h"
#include "testhelpers.h"

#include <QByteArray>
#include <QStringList>

namespace projecttest {

// Collects every Qt message while it lives, in place of the usual output.
class cLogCapture
{
public:
    cLogCapture();
    ~cLogCapture();
    cLogCapture(const cLogCapture &) = delete;
    cLogCapture &operator=(const cLogCapture &) = delete;

    QStringList messages() const;
    bool contains(const QString &message) const { return messages().contains(message); }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);
    QtMessageHandler m_previous;
};

// Changes the bounds of the Lua states created while it lives.
class cLuaLimits
{
public:
    template <typename Change>
    explicit cLuaLimits(Change change)
        : m_saved(cLuaState::limits())
    {
        cLuaState::Limits limits = m_saved;
        change(limits);
        cLuaState::setLimits(limits);
    }
    ~cLuaLimits() { cLuaState::setLimits(m_saved); }
    cLuaLimits(const cLuaLimits &) = delete;
    cLuaLimits &operator=(const cLuaLimits &) = delete;

private:
    const cLuaState::Limits m_saved;
};

// Lua texts that run for hours unless the wall-clock deadline stops them:
// comparing two long strings costs time in proportion to their length, so
// that one instruction is slow; calls that each copy one argument more take
// quadratic time; a long elseif chain compiles in quadratic time.
QByteArray endlessStringComparison();
QByteArray growingArguments();
QByteArray longElseifChain();

// The first field in which two records differ, as "route 1 direct stop 0 name: 'a' != 'b'";
// empty when they are equal.
QString difference(const cProject &a, const cProject &b);
QString difference(const cRoute &a, const cRoute &b);

// The stop of the golden texts with every optional line.
cStop fullStop();
// The route of the golden device-form text: fullStop() in the direct branch
// and a bare stop in the reverse one.
cRoute sampleRoute();

// A string that a writer could break: quotes, backslashes, line ends,
// placeholders from %1 to %11, Cyrillic and a NUL character, prefixed by `tag`
// so that mixed-up fields show.
QString hostile(const QString &tag);
// A route whose every string field is hostile().
cRoute hostileRoute();

// The bytes of tests/fixtures/project/`name`.
QByteArray fixture(const QString &name);
using testhelpers::readFile;
using testhelpers::writeFile;

} // namespace projecttest
