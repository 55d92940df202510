#include "crouteselector.h"

#include "cprojectmanager.h"

#include <QListWidget>
#include <QVBoxLayout>

cRouteSelector::cRouteSelector(cProjectManager *pm, QWidget *parent)
    : QDockWidget(tr("Routes"), parent)
    , m_pm(pm)
{
    setObjectName(QStringLiteral("routeSelector"));
    setFeatures(QDockWidget::DockWidgetMovable);
    setAllowedAreas(Qt::AllDockWidgetAreas);

    auto *content = new QWidget(this);
    auto *layout = new QVBoxLayout(content);
    layout->setSpacing(10);
    m_routeList = new QListWidget(content);
    m_routeList->setObjectName(QStringLiteral("routeList"));
    layout->addWidget(m_routeList);
    setWidget(content);
}

void cRouteSelector::routeChangedSlot(const QUuid &id)
{
    Q_UNUSED(id)
}
