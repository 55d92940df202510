#pragma once

#include "cprojectdocument.h"
#include "records.h"
#include "textencoding.h"

#include <QObject>

#include <memory>

class cFileLoad;
class cFileSave;

// Owns the one project for the whole run and moves it between memory and files.
class cProjectManager : public QObject
{
    Q_OBJECT

public:
    explicit cProjectManager(QObject *parent = nullptr);

    // The records, for reading; every change of them goes through the
    // document, which alone holds them for writing.
    const cProject &project() const;
    cProjectDocument *document() const { return m_document; }

    // The encoding the project's file is written in: the one it was read in,
    // which a file made on Windows has kept, or after a save the one it was
    // saved in; the local encoding for a new project.
    const textencoding::FileEncoding &fileEncoding() const { return m_fileEncoding; }
    void setFileEncoding(const textencoding::FileEncoding &encoding) { m_fileEncoding = encoding; }

    // Replaces the project by a fresh, empty one and announces projectCreated().
    void newProject();

    // Writes the project file; the old file stays whole until the new one is
    // complete. False, with nothing announced and the reason in `reason`
    // when given, when the file could not be written in full.
    bool saveProject(const QString &path, QString *reason = nullptr);
    // A save of the project to `path`, to run on any thread, as
    // saveProject() runs it; the project's header is mended first.
    std::unique_ptr<cFileSave> beginSave(const QString &path);
    // Takes over what a save did, as saveProject() does after writing: true,
    // with projectSaved() announced, when the file holds the project; false,
    // with the reason in `reason` when given, otherwise. A cancelled save
    // announces nothing and gives no reason.
    bool finishSave(const cFileSave &save, QString *reason = nullptr);

    // Reads a project file in place of the project; true only when the whole
    // file was read. Once the file has been read, projectOpened() is
    // announced, also when its content was bad (what was read then stays).
    // `reason`, when given, says why when the cause was more than the content
    // (a file too long, or one that took too long).
    bool openProject(const QString &path, QString *reason = nullptr);

    // Adds the route of a device route script at the end of the project.
    // False with `error` set, and the project unchanged, when the file cannot
    // be read or holds no route that could be read.
    bool importRouteLua(const QString &path, QString &error);

    // Adds the route of an event-list file at the end of the project.
    // False with `error` set, and the project unchanged, when it holds no
    // route.
    bool importRouteEvt(const QString &path, QString &error);

    // Adds routes made elsewhere (from a transit feed) at the end of the
    // project and announces them as the event-list import does.
    void importRoutes(const QList<cRoute> &routes, const cEditNote &note = {});

    // The base texts of the routes that the program creates.
    static cBaseSet defaultBaseText();
    // Takes over what a load read, as the operation of its kind does after
    // reading (openProject(), importRouteLua(), importRouteEvt()), with the
    // same result, announcements and `error`. A cancelled load changes and
    // announces nothing and returns false with `error` empty. The routes
    // that an import adds are an edit of the document, named by `note`.
    bool finishLoad(cFileLoad &load, QString &error, const cEditNote &note = {});

signals:
    void projectCreated();
    void projectOpened();
    void projectSaved();
    void routeImported(const QUuid &id);

private:
    friend class cProjectDocument;

    void resetProject();
    void mendHeaderForSaving();
    bool finishOpening(cFileLoad &load, QString &error);
    bool finishLuaImport(cFileLoad &load, QString &error, const cEditNote &note);
    bool finishEvtImport(cFileLoad &load, QString &error, const cEditNote &note);
    // Why a load failed beyond its content, or empty.
    static QString loadReason(const cFileLoad &load);
    // Why a project file did not open whole, where that is known.
    static QString openingReason(const cFileLoad &load);

    cProject m_project;
    cProjectDocument *m_document = nullptr;
    textencoding::FileEncoding m_fileEncoding;
};
