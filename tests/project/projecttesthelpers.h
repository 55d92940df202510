#pragma once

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
