#pragma once

#include <QDockWidget>
#include <QUuid>

class QListWidget;
class cProjectManager;

// The dock with the project commands and the list of the project's routes.
class cRouteSelector : public QDockWidget
{
    Q_OBJECT

public:
    cRouteSelector(cProjectManager *pm, QWidget *parent = nullptr);

signals:
    void routeChanged(const QUuid &id);
    void routeSelected(const QUuid &id);
    void routeAdded(const QUuid &id);
    void routeDeleted(const QUuid &id);
    void fileNameChanged(const QString &fileName);

public slots:
    void routeChangedSlot(const QUuid &id);

private:
    QListWidget *m_routeList = nullptr;
    cProjectManager *m_pm = nullptr;
};
