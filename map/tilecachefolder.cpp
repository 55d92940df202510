#include "tilecachefolder.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tilecache {

namespace {

// Whether `path` is a folder that only this user can reach and that leads
// nowhere else: one made here and now, or one that already is so. An
// existing folder is never changed, since it may not be ours to change.
bool privateFolder(const QString &path)
{
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    struct stat info;
    return ::lstat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & 077) == 0;
#else
    // The temporary folder is the user's own on Windows.
    const QFileInfo info(path);
    return (QDir().mkdir(path) || info.isDir()) && !info.isSymLink();
#endif
}

} // namespace

// "stcr_map_cache" in the temporary folder; when that is taken by something
// else, a folder of this user's own beside it; empty (tiles in memory
// only) when that is taken as well. The cache's cleanup deletes files in its
// folder, so it must never be a folder that holds anything else.
QString folder()
{
    const QDir temp(QDir::tempPath());
    const QString first = temp.filePath(QStringLiteral("stcr_map_cache"));
    if (privateFolder(first))
        return first;
#ifdef Q_OS_UNIX
    const QString own = temp.filePath(QStringLiteral("stcr_map_cache-%1").arg(::geteuid()));
#else
    const QString own = temp.filePath(QStringLiteral("stcr_map_cache-") + qEnvironmentVariable("USERNAME"));
#endif
    if (privateFolder(own)) {
        qWarning() << "The map tile cache cannot use" << first << "(not a private folder of this user); it uses" << own;
        return own;
    }
    qWarning() << "Neither" << first << "nor" << own
               << "is a private folder of this user; map tiles are kept in memory only";
    return QString();
}

} // namespace tilecache
