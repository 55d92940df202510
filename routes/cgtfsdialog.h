#pragma once

#include "gtfsimport.h"

#include <QDialog>

#include <functional>
#include <memory>

class cGtfsThread;

namespace Ui {
class cGtfsDialog;
}

// Imports routes from a transit feed: reads the feed's routes, lets the user
// choose some of them in a list with a filter, and makes project routes of
// them. The feed is read on a thread of its own behind a progress dialog
// that can cancel it.
class cGtfsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit cGtfsDialog(QWidget *parent = nullptr);
    ~cGtfsDialog() override;

    // The whole import of `feed`: false when the user cancelled or the feed
    // could not be read (which a message box has then said), else `routes`
    // holds the chosen routes.
    bool importFeed(const QString &feed, QList<cRoute> &routes);
    // What the import changed so that the routes' scripts stay apart.
    QStringList notes() const { return m_notes; }

    void setRoutes(const QList<cGtfsRouteInfo> &routes);
    // The route_id of the chosen routes, in list order; rows hidden by the
    // filter stay chosen.
    QStringList selectedRouteIds() const;

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void filterChanged(const QString &text);
    void selectionChanged();

private:
    // Runs the job that `start` gives the thread, with a progress dialog
    // showing `label`; false, after saying why unless cancelled, when it failed.
    bool runThread(const QString &label, const std::function<void()> &start);
    void showError(const QString &message);

    cGtfsThread *m_thread = nullptr;
    std::unique_ptr<Ui::cGtfsDialog> ui;
    QStringList m_notes;
};
