/*
 * Runs one feed job at a time on a worker thread: begin() stores the request and clears the old
 * results, run() fills in the new ones, and an atomic flag carries a cancel across.
 */
#include "gtfsthread.h"

cGtfsThread::cGtfsThread(QObject *parent)
    : QThread(parent)
{
}

cGtfsThread::~cGtfsThread()
{
    cancel();
    wait();
}

void cGtfsThread::listRoutes(const QString &feed)
{
    begin(feed, {}, false);
}

void cGtfsThread::importRoutes(const QString &feed, const QStringList &routeIds, bool join)
{
    m_join = join;
    begin(feed, routeIds, true);
}

void cGtfsThread::begin(const QString &feed, const QStringList &routeIds, bool importing)
{
    // run() uses these fields without a lock, so an earlier job must end before they change.
    wait();
    m_feed = feed;
    m_routeIds = routeIds;
    m_import = importing;
    m_cancel = false;
    m_succeeded = false;
    m_cancelled = false;
    m_error.clear();
    m_infos.clear();
    m_routes.clear();
    start();
}

void cGtfsThread::cancel()
{
    m_cancel = true;
}

void cGtfsThread::run()
{
    cGtfsImport importer(m_feed);
    importer.setJoin(m_join);
    // A signal for every read would flood the receiver: one per thousandth.
    qint64 step = -1;
    importer.setProgress([this, &step](qint64 done, qint64 total) {
        // With a total of 2000000 bytes the step changes every 2000; with none, every 1048576.
        const qint64 now = total > 0 ? done * 1000 / total : done >> 20;
        if (now != step) {
            step = now;
            emit progress(done, total);
        }
        return !m_cancel;
    });
    m_succeeded = m_import ? importer.importRoutes(m_routeIds, m_routes) : importer.listRoutes(m_infos);
    m_cancelled = importer.cancelled();
    m_error = importer.error();
}
