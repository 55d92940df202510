#include "cstopeditor.h"

#include "cprojectmanager.h"

cStopEditor::cStopEditor(cProjectManager *pm, QWidget *parent)
    : QWidget(parent)
    , m_pm(pm)
{
    setObjectName(QStringLiteral("cStopEditor"));
}

void cStopEditor::clear(bool clearRoute)
{
    if (clearRoute)
        m_currentRoute = QUuid();
}

void cStopEditor::clear()
{
    clear(true);
}

void cStopEditor::routeSelected(const QUuid &id)
{
    clear(true);
    if (id.isNull())
        return;
    if (findRoute(m_pm->project(), id))
        m_currentRoute = id;
}
