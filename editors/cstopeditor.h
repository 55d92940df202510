#pragma once

#include <QUuid>
#include <QWidget>

class cProjectManager;

// The "Stops" page: the stops of the selected route's two branches.
class cStopEditor : public QWidget
{
    Q_OBJECT

public:
    cStopEditor(cProjectManager *pm, QWidget *parent = nullptr);

signals:
    void stopChanged(const QUuid &id);

public slots:
    void clear(bool clearRoute);
    void clear();
    void routeSelected(const QUuid &id);

private:
    cProjectManager *m_pm = nullptr;
    QUuid m_currentRoute;
};
