/*
 * Settles where an export puts its files, keeps their names apart and words the failure to use
 * ffmpeg. Both folders come from folderBelow(), so makeFolders() creates the very paths that
 * scriptFolder() and soundFolder() return.
 */
#include "exportplan.h"

#include <QSet>

#include "routescript.h"
#include "safefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace exportplan {

QString scriptText(const cRoute &route)
{
    return QStringLiteral("route =\n") + routeToLua(route, true);
}

int routeIndex(const cProject &project, const QUuid &id, int occurrence)
{
    // The leading :: picks the global function; without it this one would call itself without end.
    return ::routeIndex(project, id, occurrence);
}

namespace {
QString folderBelow(const QString &output, const QString &name)
{
    // A relative `output` is resolved against the current folder, and "/out/x/.." gives
    // "/out/route" for the name "route".
    return QDir::cleanPath(QDir(output.isEmpty() ? QStringLiteral(".") : output).absoluteFilePath(name));
}
} // namespace

QString scriptFolder(const QString &output)
{
    return folderBelow(output, QStringLiteral("route"));
}

QString soundFolder(const QString &output)
{
    return folderBelow(output, QStringLiteral("stopcast"));
}

bool makeFolders(const QString &output, QString *failed)
{
    for (const QString &dir : { scriptFolder(output), soundFolder(output) }) {
        // Stops at the first folder that fails, so the script folder may already exist when the
        // sound folder is reported.
        if (!QDir().mkpath(dir) || !QFileInfo(dir).isDir()) {
            *failed = dir;
            return false;
        }
    }
    return true;
}

bool writeScript(const QString &path, const QByteArray &bytes, QString *error)
{
    return storage::writeFile(path, bytes, error, true);
}

QString ffmpegProblem(const QString &program, const QString &reason, const QStringList &searched)
{
    if (!program.isEmpty()) {
        return QCoreApplication::translate("exportplan", "ffmpeg could not be started (%1): %2")
            .arg(QDir::toNativeSeparators(program), reason);
    }
    QStringList folders;
    for (const QString &folder : searched)
        folders << QDir::toNativeSeparators(folder);
    return QCoreApplication::translate("exportplan", "ffmpeg was not found. It was looked for in:\n%1")
        .arg(folders.join(QLatin1Char('\n')));
}

QStringList keepScriptFilesApart(QList<cRoute> &routes)
{
    QStringList notes;
    QSet<QString> taken;
    for (cRoute &route : routes) {
        // Compared in lower case, because on file systems that ignore case "A" and "a" would be
        // one file.
        const QString own = scriptFileName(route).toLower();
        if (!taken.contains(own)) {
            taken.insert(own);
            continue;
        }
        const QString base = route.short_name.isEmpty() ? route.name : route.short_name;
        for (int n = 2;; ++n) {
            // Tries each name on a copy, so that scriptFileName() itself decides whether it is
            // free. For the short names "5", "5", "5-2" the second route becomes "5-2", and the
            // third, now finding its own name taken, becomes "5-2-2".
            cRoute renamed = route;
            renamed.short_name = QStringLiteral("%1-%2").arg(base).arg(n);
            const QString file = scriptFileName(renamed).toLower();
            if (taken.contains(file))
                continue;
            taken.insert(file);
            notes << QCoreApplication::translate("exportplan",
                "The route \"%1\" is given the short name %2: another route imported with it has %3, and both "
                "would be exported to one script file.")
                         .arg(route.name, renamed.short_name, base);
            route.short_name = renamed.short_name;
            break;
        }
    }
    return notes;
}

} // namespace exportplan
