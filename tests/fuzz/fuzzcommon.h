#pragma once

#include "cluastate.h"
#include "cprojectmanager.h"
#include "projectfile.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace fuzz {

// The reader logs at every missing key; that is not what is being tested.
inline void dropMessage(QtMsgType, const QMessageLogContext &, const QString &) { }

inline const QTemporaryDir &folder()
{
    static const QTemporaryDir dir;
    return dir;
}

inline QString file(const char *name)
{
    return folder().filePath(QString::fromLatin1(name));
}

inline QString writeInput(const uint8_t *data, size_t size)
{
    const QString path = file("input");
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || out.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        std::abort();
    return path;
}

inline QByteArray readAll(const QString &path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        std::abort();
    return in.readAll();
}

// Whatever a reader produced must save, open again cleanly, and save to the
// same text: what the writer writes, the reader reads back unchanged.
inline void checkRoundTrip(cProjectManager &manager)
{
    int records = manager.project().routes.size();
    for (const cRoute &route : manager.project().routes)
        records += route.direct.stops.size() + route.reverse.stops.size();
    // Inputs that build large projects by loops only cost time here.
    if (records > 2000)
        return;
    const QString first = file("first.stcr");
    const QString second = file("second.stcr");
    if (!manager.saveProject(first))
        std::abort();
    cProjectManager reopened;
    if (!reopened.openProject(first) || !reopened.saveProject(second))
        std::abort();
    if (readAll(first) != readAll(second))
        std::abort();
}

} // namespace fuzz

// Each fuzz target includes this once.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(fuzz::dropMessage);
    // Far lower bounds than the editor's, so that every input stays quick;
    // the mechanism is the same.
    cLuaState::setLimits({ 2'000'000, 32u * 1024 * 1024, 2000, 32 * 1024 * 1024 });
    return 0;
}
