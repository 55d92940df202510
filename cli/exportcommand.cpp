#include "commands.h"

#include "cconverter.h"
#include "cprojectmanager.h"
#include "exportplan.h"

#include <QDir>
#include <QEventLoop>
#include <QSet>

namespace commands {

namespace {

// The project's indexes of the routes named by `keys` (names or identifiers),
// each once, in project order; all routes when there are no keys.
bool chooseRoutes(const cProject &project, const QStringList &keys, QList<int> &chosen)
{
    if (keys.isEmpty()) {
        for (int i = 0; i < project.routes.size(); ++i)
            chosen << i;
        return true;
    }
    QSet<int> picked;
    for (const QString &key : keys) {
        bool found = false;
        for (int i = 0; i < project.routes.size(); ++i) {
            if (routeIs(project.routes.at(i), key)) {
                picked.insert(i);
                found = true;
            }
        }
        if (!found) {
            cCommandLine::error(cCommandLine::tr("no route named %1").arg(key));
            return false;
        }
    }
    for (int i = 0; i < project.routes.size(); ++i) {
        if (picked.contains(i))
            chosen << i;
    }
    return true;
}

QtMessageHandler g_previousHandler = nullptr;

// The converter logs every ffmpeg run in full for the editor's log file; on a
// terminal that would bury the progress lines, so only its warnings and
// errors pass.
void withoutDebug(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && g_previousHandler)
        g_previousHandler(type, context, message);
}

// Converts `sounds` into `folder` and tells which failed.
QStringList convert(const QStringList &sounds, const QString &folder)
{
    QStringList failed;
    if (sounds.isEmpty())
        return failed;
    g_previousHandler = qInstallMessageHandler(withoutDebug);
    cConverter converter;
    converter.setFileSaveType(cConverter::Overwrite);
    converter.setFileNameType(cConverter::ReplaceExtension);
    converter.setOutputDir(folder);
    QEventLoop loop;
    QObject::connect(&converter, &cConverter::fileStarted, [](const QString &fn, int number, int total) {
        cCommandLine::error(cCommandLine::tr("converting %1 of %2: %3").arg(QString::number(number), QString::number(total), fn));
    });
    QObject::connect(&converter, &cConverter::fileProcessed, [&failed](const QString &fn, bool ok) {
        if (!ok)
            failed << fn;
    });
    QObject::connect(&converter, &cConverter::convertFinished, &loop, &QEventLoop::quit);
    converter.convertFiles(sounds);
    loop.exec();
    converter.wait();
    qInstallMessageHandler(g_previousHandler);
    return failed;
}

} // namespace

int exportRoutes(const cCommandLine::cArguments &arguments)
{
    cProjectManager manager;
    if (!openCleanly(manager, arguments.positional.at(0)))
        return cCommandLine::Failure;
    const cProject &project = manager.project();
    QList<int> chosen;
    if (!chooseRoutes(project, arguments.all(QStringLiteral("route")), chosen))
        return cCommandLine::Failure;

    const QString output = arguments.options.value(QStringLiteral("output"));
    const QDir scriptDir(exportplan::scriptFolder(output));
    QStringList paths;
    QList<const cRoute *> routes;
    for (int index : chosen) {
        routes << &project.routes.at(index);
        paths << scriptDir.absoluteFilePath(exportplan::cleanBaseName(exportplan::baseName(*routes.last())) + QStringLiteral(".lua"));
    }

    // Nothing is written while two routes would share a script file: the
    // later would replace the earlier.
    const QList<QList<int>> shared = exportplan::sharedScriptFiles(paths);
    for (const QList<int> &group : shared) {
        QStringList names;
        for (int i : group)
            names << routes.at(i)->name;
        cCommandLine::error(cCommandLine::tr("routes %1 would all be written to %2")
                                .arg(names.join(QStringLiteral(", ")), QDir::toNativeSeparators(paths.at(group.first()))));
    }
    if (!shared.isEmpty())
        return cCommandLine::Failure;

    const QStringList sounds = exportplan::soundFiles(routes);
    for (const QStringList &group : exportplan::deviceNameCollisions(sounds))
        cCommandLine::error(cCommandLine::tr("warning: these sound files get one name on the device: %1")
                                .arg(group.join(QStringLiteral(", "))));

    QString failedFolder;
    if (!exportplan::makeFolders(output, &failedFolder)) {
        cCommandLine::error(cCommandLine::tr("cannot create %1").arg(failedFolder));
        return cCommandLine::Failure;
    }

    bool success = true;
    for (int i = 0; i < routes.size(); ++i) {
        QString error;
        if (!exportplan::writeScript(paths.at(i), exportplan::scriptText(*routes.at(i)), &error)) {
            cCommandLine::error(cCommandLine::tr("cannot write %1: %2").arg(paths.at(i), error));
            success = false;
        }
    }

    const QStringList failed = convert(sounds, exportplan::soundFolder(output));
    for (const QString &file : failed)
        cCommandLine::error(cCommandLine::tr("failed to convert %1").arg(file));
    return failed.isEmpty() && success ? cCommandLine::Success : cCommandLine::Failure;
}

} // namespace commands
