#include "commands.h"

#include "cconverter.h"
#include "cprojectmanager.h"
#include "exportplan.h"

#include <QDir>
#include <QEventLoop>

namespace commands {

namespace {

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
        cCommandLine::error(
            cCommandLine::tr("converting %1 of %2: %3").arg(QString::number(number), QString::number(total), fn));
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
    if (!chooseRoutes(project, arguments.all(QStringLiteral("route")), chosen)
        || !checkBeforeExport(project, chosen, arguments.options.contains(QStringLiteral("force"))))
        return cCommandLine::Failure;

    const QString output = arguments.options.value(QStringLiteral("output"));
    const QDir scriptDir(exportplan::scriptFolder(output));
    QStringList paths;
    QList<const cRoute *> routes;
    for (int index : chosen) {
        routes << &project.routes.at(index);
        paths << scriptDir.absoluteFilePath(exportplan::scriptFileName(*routes.last()));
    }

    // Nothing is written while two routes would share a script file: the
    // later would replace the earlier.
    const QList<QList<int>> shared = exportplan::sharedScriptFiles(paths);
    for (const QList<int> &group : shared) {
        QStringList names;
        for (int i : group)
            names << routes.at(i)->name;
        cCommandLine::error(
            cCommandLine::tr("routes %1 would all be written to %2")
                .arg(names.join(QStringLiteral(", ")), QDir::toNativeSeparators(paths.at(group.first()))));
    }
    if (!shared.isEmpty())
        return cCommandLine::Failure;

    const QStringList sounds = exportplan::soundFiles(routes);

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
