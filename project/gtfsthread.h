#pragma once

#include "gtfsimport.h"

#include <QThread>

#include <atomic>

// Reads a transit feed on a thread of its own, started again for every job:
// listing the feed's routes, or making project routes of some of them. The
// results are read once finished() has been delivered.
class cGtfsThread : public QThread
{
    Q_OBJECT

public:
    explicit cGtfsThread(QObject *parent = nullptr);
    // Cancels a job that still runs and waits for its end.
    ~cGtfsThread() override;

    void listRoutes(const QString &feed);
    void importRoutes(const QString &feed, const QStringList &routeIds, bool join = false);
    // Asks a running job to stop; callable from any thread.
    void cancel();

    bool succeeded() const { return m_succeeded; }
    bool cancelled() const { return m_cancelled; }
    QString error() const { return m_error; }
    const QList<cGtfsRouteInfo> &routeInfos() const { return m_infos; }
    const QList<cRoute> &routes() const { return m_routes; }

signals:
    // `done` of `total` bytes read; a total of -1 or below `done` is unknown.
    void progress(qint64 done, qint64 total);

protected:
    void run() override;

private:
    void begin(const QString &feed, const QStringList &routeIds, bool importing);

    QString m_feed;
    QStringList m_routeIds;
    bool m_import = false;
    bool m_join = false;
    std::atomic<bool> m_cancel { false };
    bool m_succeeded = false;
    bool m_cancelled = false;
    QString m_error;
    QList<cGtfsRouteInfo> m_infos;
    QList<cRoute> m_routes;
};
