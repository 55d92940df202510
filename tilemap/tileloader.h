#pragma once

#include <QCache>
#include <QHash>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QUrl>

class QDir;
class QNetworkReply;

namespace tilemap {

// Fetches tiles asynchronously and keeps them: decoded in memory for drawing,
// and (once a persistent cache is set) as downloaded on disk, so that tiles
// seen before show without the network. Requests go through the
// application's proxy and name the program and its version, which tile
// services ask of their clients.
class TileLoader : public QObject
{
    Q_OBJECT

public:
    explicit TileLoader(QObject *parent = nullptr);
    ~TileLoader() override;

    void setPersistentCache(const QDir &path, qint64 maximumBytes);

    // The tile when it is in memory, otherwise a null pixmap.
    QPixmap tile(const QUrl &url) const;
    bool contains(const QUrl &url) const;
    // Starts a download unless the tile is in memory, being fetched, or
    // failed a short while ago.
    void request(const QUrl &url);
    // Drops the downloads of tiles no longer wanted (the view has moved on).
    void retainOnly(const QSet<QUrl> &wanted);
    // Lets tiles that failed be asked for again at once.
    void forgetFailures();
    int pendingCount() const { return m_pending.size(); }

    // "name/version" of the running program.
    static QByteArray userAgent();

signals:
    void tileReady(const QUrl &url);

private:
    // With `networkError` given, asks the disk cache only, after the network
    // failed with that error.
    void fetch(const QUrl &url, const QString *networkError);
    void finished(QNetworkReply *reply);

    QNetworkAccessManager m_network;
    QCache<QUrl, QPixmap> m_memory;
    QHash<QUrl, QNetworkReply *> m_pending;
    QHash<QUrl, qint64> m_failedAt;
};

} // namespace tilemap
