/*
 * Carries out the commands that check, save, import and dump a project or print one route's
 * script, with helpers for opening projects, choosing routes and reading options. A command
 * refuses bad argument values first, then opens the project it needs in a cProjectManager of its
 * own, and writes or prints only after that succeeded. The helpers that open, save or read an
 * option print their own message before they return false, so the caller only picks the exit code:
 * UsageError for a refused value, Failure for the rest.
 */
#include "commands.h"

#include "cprojectmanager.h"
#include "exportplan.h"
#include "projectjson.h"
#include "routescript.h"
#include "safefile.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QSet>

namespace commands {

// Opens `path` as the editor does and tells the user when it did not open
// cleanly: either the file could not be read or its content was bad.
bool openCleanly(cProjectManager &manager, const QString &path)
{
    // Two results tell the failures apart: the signal says that the file was read, the return
    // value that its content was good. No signal gives "cannot read"; a signal with a false return
    // gives "has errors".
    bool read = false;
    const QMetaObject::Connection connection
        = QObject::connect(&manager, &cProjectManager::projectOpened, [&read]() { read = true; });
    QString reason;
    const bool opened = manager.openProject(path, &reason);
    // The lambda holds a reference to the local variable read, while the manager lives on in the
    // caller. Left connected, a later opening would write to a variable that is gone.
    QObject::disconnect(connection);
    if (!read)
        cCommandLine::error(cCommandLine::tr("cannot read %1: %2").arg(path, reason));
    else if (!opened && reason.isEmpty())
        cCommandLine::error(cCommandLine::tr("%1 has errors").arg(path));
    else if (!opened)
        cCommandLine::error(cCommandLine::tr("%1 has errors: %2").arg(path, reason));
    return opened;
}

bool routeIs(const cRoute &route, const QString &key)
{
    if (route.name == key)
        return true;
    // Text that is not a UUID gives a null QUuid. Without the isNull() test such a key would match
    // every route whose own id is null.
    const QUuid id(key);
    return !id.isNull() && route.id == id;
}

// Appends indexes into project.routes, so chosen should come in empty. Without keys it takes all
// routes; when a key matches none it returns false and leaves chosen as it was.
bool chooseRoutes(const cProject &project, const QStringList &keys, QList<int> &chosen)
{
    if (keys.isEmpty()) {
        for (int i = 0; i < project.routes.size(); ++i)
            chosen << i;
        return true;
    }
    // A key may match several routes and several keys the same one. The set drops the repeats and
    // the last loop restores project order: with routes A, B the keys B, A, B give 0, 1.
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

bool openWithRoutes(cProjectManager &manager, const cCommandLine::cArguments &arguments, QList<int> &chosen)
{
    // Routes are looked up only in a project that opened cleanly. The indexes hold as long as the
    // manager's route list is not changed.
    return openCleanly(manager, arguments.positional.at(0))
        && chooseRoutes(manager.project(), arguments.all(QStringLiteral("route")), chosen);
}

void cannotWrite(const QString &path, const QString &reason)
{
    cCommandLine::error(cCommandLine::tr("cannot write %1: %2").arg(path, reason));
}

bool saveTo(cProjectManager &manager, const QString &path)
{
    QString reason;
    if (manager.saveProject(path, &reason))
        return true;
    cannotWrite(path, reason);
    return false;
}

// Tells before any long work whether the result could be written. The later save can still fail,
// so its own result has to be checked too.
bool canSaveTo(const QString &path)
{
    // As the save opens it; not committed, the file is not written.
    storage::cOutput file(path, true);
    if (file.open())
        return true;
    cannotWrite(path, file.errorString());
    return false;
}

namespace {

int exitCode(bool success)
{
    return success ? cCommandLine::Success : cCommandLine::Failure;
}

} // namespace

int check(const cCommandLine::cArguments &arguments)
{
    cProjectManager manager;
    return exitCode(openCleanly(manager, arguments.positional.at(0)));
}

int save(const cCommandLine::cArguments &arguments)
{
    textencoding::Encoding encoding = textencoding::Encoding::Utf8;
    bool given = false;
    // Checked before the project is opened, so that a bad value ends as a usage error whatever the
    // state of the file.
    if (!encodingOption(arguments, encoding, given))
        return cCommandLine::UsageError;
    cProjectManager manager;
    if (!openCleanly(manager, arguments.positional.at(0)))
        return cCommandLine::Failure;
    // The initial Utf8 is never applied by itself; without --encoding the manager's own choice
    // stands.
    if (given)
        manager.setFileEncoding(encoding);
    return exitCode(saveTo(manager, arguments.positional.at(1)));
}

int import(const cCommandLine::cArguments &arguments)
{
    const QString file = arguments.positional.at(0);
    // Lower case makes "ROUTE.EVT" acceptable; only the part after the last dot counts.
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix != QLatin1String("evt") && suffix != QLatin1String("lua")) {
        cCommandLine::error(
            cCommandLine::tr("%1 is neither an event-list file (.evt) nor a route script (.lua)").arg(file));
        return cCommandLine::UsageError;
    }

    cProjectManager manager;
    const QString into = arguments.options.value(QStringLiteral("into"));
    // Without --into the route goes into the empty project of the new manager.
    if (!into.isEmpty() && !openCleanly(manager, into))
        return cCommandLine::Failure;

    QString error;
    const bool imported
        = suffix == QLatin1String("evt") ? manager.importRouteEvt(file, error) : manager.importRouteLua(file, error);
    if (!imported) {
        cCommandLine::error(QStringLiteral("%1: %2").arg(file, error));
        return cCommandLine::Failure;
    }
    return exitCode(saveTo(manager, arguments.options.value(QStringLiteral("output"))));
}

// Leaves jobs at 0 when the option is absent. "0", "-2", "4x" and an empty value are refused, and
// jobs must not be used then.
bool jobsOption(const cCommandLine::cArguments &arguments, int &jobs)
{
    jobs = 0;
    const QString option = QStringLiteral("jobs");
    if (!arguments.options.contains(option))
        return true;
    const QString value = arguments.options.value(option);
    bool ok = false;
    jobs = value.toInt(&ok);
    if (ok && jobs >= 1)
        return true;
    cCommandLine::error(cCommandLine::tr("--jobs needs a whole number of at least 1, not \"%1\"").arg(value));
    return false;
}

// True with given unset means that the option is absent and encoding was not touched, so the
// caller has to supply its own default.
bool encodingOption(const cCommandLine::cArguments &arguments, textencoding::Encoding &encoding, bool &given)
{
    const QString option = QStringLiteral("encoding");
    given = arguments.options.contains(option);
    if (!given)
        return true;
    const QString value = arguments.options.value(option);
    if (textencoding::fromName(value, encoding))
        return true;
    cCommandLine::error(cCommandLine::tr("--encoding is Windows-1251 or UTF-8, not \"%1\"").arg(value));
    return false;
}

bool deviceEncoding(const cCommandLine::cArguments &arguments, textencoding::Encoding &encoding)
{
    bool given = false;
    if (!encodingOption(arguments, encoding, given))
        return false;
    if (!given)
        encoding = exportplan::deviceEncoding();
    return true;
}

bool deviceScript(const cRoute &route, textencoding::Encoding encoding, QByteArray &bytes)
{
    QString problem;
    if (exportplan::scriptBytes(route, encoding, bytes, problem))
        return true;
    cCommandLine::error(problem);
    return false;
}

int script(const cCommandLine::cArguments &arguments)
{
    textencoding::Encoding encoding;
    // The variable has no value until this call returns true.
    if (!deviceEncoding(arguments, encoding))
        return cCommandLine::UsageError;
    cProjectManager manager;
    const QString &key = arguments.positional.at(1);
    if (!openCleanly(manager, arguments.positional.at(0)))
        return cCommandLine::Failure;
    // The first match in project order wins, even when more routes share the name; chooseRoutes()
    // would take them all.
    for (const cRoute &route : manager.project().routes) {
        if (routeIs(route, key)) {
            QByteArray bytes;
            if (!deviceScript(route, encoding, bytes))
                return cCommandLine::Failure;
            // Printed as bytes, because recoding for the console would undo the encoding chosen
            // for the device.
            cCommandLine::printBytes(bytes);
            return cCommandLine::Success;
        }
    }
    cCommandLine::error(cCommandLine::tr("no route named %1").arg(key));
    return cCommandLine::Failure;
}

int dump(const cCommandLine::cArguments &arguments)
{
    cProjectManager manager;
    if (!openCleanly(manager, arguments.positional.at(0)))
        return cCommandLine::Failure;
    // toJson() gives UTF-8, which printBytes() passes on unchanged. A failed write is not seen
    // here but turns the exit code in cCommandLine::finished().
    cCommandLine::printBytes(QJsonDocument(projectToJson(manager.project())).toJson(QJsonDocument::Indented));
    return cCommandLine::Success;
}

} // namespace commands
