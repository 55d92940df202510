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

    // Replaces the project by a fresh, empty one and announces projectCreated().
    void newProject();

signals:
    void projectCreated();
    void projectOpened();
    void projectSaved();
    void routeImported(const QUuid &id);

private:
    void resetProject();

    cProject m_project;
};
