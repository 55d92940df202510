#include "crouteeditor.h"

#include "cprojectmanager.h"

cRouteEditor::cRouteEditor(cProjectManager *pm, QWidget *parent)
    : QWidget(parent)
    , m_pm(pm)
{
    setObjectName(QStringLiteral("cRouteEditor"));
    setAutoFillBackground(true);
    clear();
}

void cRouteEditor::routeSelected(const QUuid &id)
{
    if (id.isNull()) {
        clear();
        return;
    }
    if (findRoute(m_pm->project(), id))
        m_currentRoute = id;
}

void cRouteEditor::routeChangedSlot(const QUuid &id)
{
    Q_UNUSED(id)
}

void cRouteEditor::clear()
{
    m_currentRoute = QUuid();
}
