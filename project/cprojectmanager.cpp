/*
 * Holds the current project and carries it between memory and files. Saving and loading are split
 * in two: a work object does the reading or writing, and a finishing method here takes over its
 * result; the blocking calls run both halves in one go. The finishing methods turn a failed
 * outcome into a translated reason, and on success update the project or its encoding and emit the
 * signals. Opening replaces the records directly, while imports append routes through the
 * document, which makes them edits. A load or save has to be run before it is handed to its
 * finishing method.
 */
#include "cprojectmanager.h"

#include "cfileload.h"
#include "cfilesave.h"
#include "cprojectdocument.h"

#include "debuglog.h"

#include <QDebug>
#include <QFileInfo>
#include <QMetaType>
#include <QRegularExpression>

cProjectManager::cProjectManager(QObject *parent)
    : QObject(parent)
{
    // Queued connections need the type registered to carry the QUuid arguments of the signals.
    qRegisterMetaType<QUuid>("QUuid");
    // The manager is both the document's source of records and its QObject parent, so the document
    // is deleted with it.
    m_document = new cProjectDocument(this, this);
    resetProject();
    emit projectCreated();
}

const cProject &cProjectManager::project() const
{
    return m_project;
}

void cProjectManager::newProject()
{
    resetProject();
    emit projectCreated();
}

// Emits nothing itself: newProject() and finishOpening() announce projectCreated() once the reset
// is done, so listeners see an empty project and not a half-cleared one.
void cProjectManager::resetProject()
{
    m_project.id = QUuid::createUuid();
    m_project.version = 1;
    m_project.routes.clear();
    m_fileEncoding.reset();
}

// A file whose identifier or version the reader refuses is read without
// its routes, and it stays loaded to be edited. Written back as it was, every
// route added since would be lost to the next opening; it gets what a new
// project has instead.
void cProjectManager::mendHeaderForSaving()
{
    if (m_project.id.isNull()) {
        m_project.id = QUuid::createUuid();
        stcrDebug() << "Project had no identifier, saved with a new one:" << m_project.id;
    }
    // Version 0 is kept as it is; -1, for example, becomes 1.
    if (m_project.version < 0) {
        stcrDebug() << "Project version" << m_project.version << "saved as 1";
        m_project.version = 1;
    }
}

bool cProjectManager::saveProject(const QString &path, QString *reason)
{
    const std::unique_ptr<cFileSave> save = beginSave(path);
    save->run();
    return finishSave(*save, reason);
}

std::unique_ptr<cFileSave> cProjectManager::beginSave(const QString &path)
{
    // The header is mended before the save object is built, since that object is given the project
    // as it stands here. The mending changes the project itself, so a new identifier stays even if
    // the save then fails.
    mendHeaderForSaving();
    return std::make_unique<cFileSave>(m_project, path, m_fileEncoding);
}

// The encoding is taken over for a completed save alone, so a failed one leaves the next attempt
// with the encoding used before. On success `reason` is left untouched.
bool cProjectManager::finishSave(const cFileSave &save, QString *reason)
{
    QString why;
    switch (save.outcome()) {
    case cFileSave::Outcome::Saved:
        m_fileEncoding = save.encoding();
        emit projectSaved();
        return true;
    case cFileSave::Outcome::NotLoadable:
        why = tr("Lua could not load the project again (%1).").arg(save.error());
        break;
    case cFileSave::Outcome::Unencodable:
    case cFileSave::Outcome::NotWritten:
        why = save.error();
        break;
    // `why` stays empty here, which is how a caller tells a cancelled save from a failed one.
    case cFileSave::Outcome::Cancelled:
        break;
    }
    if (reason)
        *reason = why;
    return false;
}

bool cProjectManager::openProject(const QString &path, QString *reason)
{
    cFileLoad load(cFileLoad::Kind::Project, path);
    load.run();
    QString error;
    const bool opened = finishLoad(load, error);
    // Written on success too, so a text left from an earlier call does not survive.
    if (reason)
        *reason = error;
    return opened;
}

bool cProjectManager::importRouteLua(const QString &path, QString &error)
{
    cFileLoad load(cFileLoad::Kind::RouteLua, path);
    load.run();
    return finishLoad(load, error);
}

// Translated at each call, so the texts follow the language in force when a route is created.
cBaseSet cProjectManager::defaultBaseText()
{
    return { tr("Stop: "), tr("Next: "), tr(". Last") };
}

void cProjectManager::importRoutes(const QList<cRoute> &routes, const cEditNote &note)
{
    // An empty list makes no edit and no announcement; it also must not reach routes.first()
    // below.
    if (routes.isEmpty())
        return;
    m_document->insertRoutes(m_project.routes.size(), routes, note);
    emit projectOpened();
    // Several routes give one signal, which carries the identifier of the first.
    emit routeImported(routes.first().id);
}

bool cProjectManager::importRouteEvt(const QString &path, QString &error)
{
    cFileLoad load(cFileLoad::Kind::RouteEvt, path);
    load.run();
    return finishLoad(load, error);
}

bool cProjectManager::finishLoad(cFileLoad &load, QString &error, const cEditNote &note)
{
    // Cleared before the outcome is looked at, so that a cancelled load returns with no text from
    // an earlier operation.
    error.clear();
    if (load.outcome() == cFileLoad::Outcome::Cancelled)
        return false;
    switch (load.kind()) {
    case cFileLoad::Kind::Project:
        return finishOpening(load, error);
    case cFileLoad::Kind::RouteLua:
        return finishLuaImport(load, error, note);
    case cFileLoad::Kind::RouteEvt:
        return finishEvtImport(load, error, note);
    }
    return false;
}

// The size and reload outcomes are tested first, then the limit that stopped Lua. An empty result
// tells the caller to supply its own wording.
QString cProjectManager::loadReason(const cFileLoad &load)
{
    if (load.outcome() == cFileLoad::Outcome::TooLarge)
        return tr("The file is larger than %1 MiB.").arg(cFileLoad::largestFile() / (1024 * 1024));
    if (load.outcome() == cFileLoad::Outcome::Unsavable)
        return tr("The route is too large for a project file: Lua could not load it again (%1).")
            .arg(load.reloadFailure().reason);
    switch (load.stop()) {
    // Dividing by 1000.0 keeps fractions: 2500 ms is shown as 2.5 s.
    case cLuaState::Stop::Deadline:
        return tr("Reading the file took longer than %1 s.").arg(load.limits().deadlineMs / 1000.0);
    case cLuaState::Stop::Instructions:
        return tr("Running the file took more than %1 Lua instructions.").arg(load.limits().instructions);
    case cLuaState::Stop::Memory:
        return tr("Running the file took more than %1 MiB of memory.")
            .arg(qulonglong(load.limits().memory / (1024 * 1024)));
    default:
        break;
    }
    return QString();
}

QString cProjectManager::openingReason(const cFileLoad &load)
{
    switch (load.outcome()) {
    case cFileLoad::Outcome::Unreadable:
        // Looked up after the read has failed, to tell a file that is absent from one that is
        // there but cannot be read.
        if (!QFileInfo::exists(load.path()))
            return tr("The file was not found.");
        return tr("The file could not be read: %1").arg(load.readError());
    case cFileLoad::Outcome::NotRun: {
        // A limit that stopped the script explains more than Lua's own message, so it goes first:
        // the break leads to loadReason() at the end.
        if (!loadReason(load).isEmpty() || load.luaError().isEmpty())
            break;
        // Lua names the chunk, then the line: [string "project"]:3: message
        static const QRegularExpression where(
            QStringLiteral("^\\[string \"[^\"]*\"\\]:(\\d+): (.*)$"), QRegularExpression::DotMatchesEverythingOption);
        // For `[string "project"]:3: unexpected symbol` the captures are 3 and `unexpected
        // symbol`. The dot also matches line breaks, so a message of several lines is kept whole.
        const QRegularExpressionMatch match = where.match(load.luaError());
        if (match.hasMatch())
            return tr("Lua could not load it, line %1: %2").arg(match.captured(1), match.captured(2));
        return tr("Lua could not load it: %1").arg(load.luaError());
    }
    case cFileLoad::Outcome::Read:
        return load.contentError();
    case cFileLoad::Outcome::NoTable:
        return tr("The file assigns no project table.");
    default:
        break;
    }
    return loadReason(load);
}

bool cProjectManager::finishOpening(cFileLoad &load, QString &error)
{
    // Set for every outcome, a read file included, whose content error then accompanies the
    // result.
    error = openingReason(load);
    switch (load.outcome()) {
    case cFileLoad::Outcome::Unreadable:
    case cFileLoad::Outcome::Cancelled:
    // Not an outcome of a project file.
    case cFileLoad::Outcome::Unsavable:
        return false;
    // The old project stays in place, yet projectOpened() is announced, as for any file that could
    // be read.
    case cFileLoad::Outcome::TooLarge:
    case cFileLoad::Outcome::NotRun:
    case cFileLoad::Outcome::NoTable:
        emit projectOpened();
        return false;
    case cFileLoad::Outcome::Read:
        break;
    }
    // The project is reset and announced as created before what was read
    // takes its place, as when the file is read into the project directly.
    resetProject();
    emit projectCreated();
    // Moved out of the load, so its project must not be used after this; the lines below ask it
    // just for encoding, path and completeness. The assignment does not pass through the document
    // and makes no edit.
    m_project = std::move(load.project());
    m_fileEncoding = load.encoding();
    qDebug().noquote() << "Project read in" << textencoding::name(m_fileEncoding) + ":" << load.path();
    emit projectOpened();
    // False for a file read in part, although that part is by now the current project.
    return load.complete();
}

bool cProjectManager::finishLuaImport(cFileLoad &load, QString &error, const cEditNote &note)
{
    error = loadReason(load);
    switch (load.outcome()) {
    case cFileLoad::Outcome::Unreadable:
        error = tr("Failed to open file");
        return false;
    case cFileLoad::Outcome::Cancelled:
    case cFileLoad::Outcome::TooLarge:
    case cFileLoad::Outcome::Unsavable:
        return false;
    case cFileLoad::Outcome::NotRun:
        // A reason from loadReason(), such as the time limit, is kept in preference to this
        // general one.
        if (error.isEmpty())
            error = tr("Failed to run route script");
        return false;
    // Neither outcome decides the import: complete() below tells whether a route was read.
    case cFileLoad::Outcome::NoTable:
    case cFileLoad::Outcome::Read:
        break;
    }
    if (!load.complete()) {
        error = tr("Route script holds no valid route");
        return false;
    }
    m_document->insertRoutes(m_project.routes.size(), { load.route() }, note);
    emit projectOpened();
    return true;
}

bool cProjectManager::finishEvtImport(cFileLoad &load, QString &error, const cEditNote &note)
{
    error = loadReason(load);
    switch (load.outcome()) {
    case cFileLoad::Outcome::Unreadable:
        error = tr("Failed to open file");
        return false;
    case cFileLoad::Outcome::Read:
        break;
    // Cancelled, too large or stopped: `error` already holds what loadReason() knew, which may be
    // nothing.
    default:
        return false;
    }
    // With 0 or 3 branches, for example, nothing is inserted, since a route has room for a direct
    // and a reverse branch.
    if (load.branchCount() != 1 && load.branchCount() != 2) {
        error = tr("Route should have 1 or 2 branches, but found %1 branches.").arg(load.branchCount());
        return false;
    }
    // A reference into the load, so the base texts set below change the load's own route before it
    // is copied into the list.
    cRoute &route = load.route();
    if (load.routeNamed())
        route.base_text = defaultBaseText();
    // The route list of another file makes a project of its own.
    m_document->insertRoutes(m_project.routes.size(), { route }, QUuid::createUuid(), 1, note);
    emit projectOpened();
    emit routeImported(route.id);
    return true;
}
