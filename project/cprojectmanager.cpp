#include "cprojectmanager.h"

#include <QMetaType>

cProjectManager::cProjectManager(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<QUuid>("QUuid");
    resetProject();
    emit projectCreated();
}

cProject &cProjectManager::project()
{
    return m_project;
}

void cProjectManager::newProject()
{
    resetProject();
    emit projectCreated();
}

void cProjectManager::resetProject()
{
    m_project.id = QUuid::createUuid();
    m_project.version = 1;
    m_project.routes.clear();
}
