#pragma once

#include <QUuid>
#include <QWidget>

class cProjectManager;

// The "Main" page: the properties of the selected route.
class cRouteEditor : public QWidget
{
    Q_OBJECT

public:
    cRouteEditor(cProjectManager *pm, QWidget *parent = nullptr);

signals:
    void routeChanged(const QUuid &id);

public slots:
    void routeSelected(const QUuid &id);
    void routeChangedSlot(const QUuid &id);
    void clear();

private:
    cProjectManager *m_pm = nullptr;
    QUuid m_currentRoute;
};
