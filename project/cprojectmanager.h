#pragma once

#include "records.h"

#include <QObject>

// Owns the one project for the whole run and moves it between memory and files.
class cProjectManager : public QObject
{
    Q_OBJECT

public:
    explicit cProjectManager(QObject *parent = nullptr);

    cProject &project();
    const cProject &project() const;

    // Replaces the project by a fresh, empty one and announces projectCreated().
    void newProject();

    // Writes the project file; the old file stays whole until the new one is
    // complete. False, with nothing announced, when the file could not be
    // written in full.
    bool saveProject(const QString &path);

    // Reads a project file in place of the project; true only when the whole
    // file was read. Once the file has been read, projectOpened() is
    // announced, also when its content was bad (what was read then stays).
    bool openProject(const QString &path);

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
    void importRoutes(const QList<cRoute> &routes);

    // The base texts of the routes that the program creates.
    static cBaseSet defaultBaseText();

signals:
    void projectCreated();
    void projectOpened();
    void projectSaved();
    void routeImported(const QUuid &id);

private:
    void resetProject();

    cProject m_project;
};
