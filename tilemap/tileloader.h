#pragma once

#include <QAuthenticator>
#include <QCache>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QThreadPool>
#include <QUrl>

#include <functional>

class QDir;

class QNetworkReply;

namespace tilemap {

struct TileProblem;

// Fetches tiles asynchronously and keeps them: decoded in memory for drawing,
// and (once a persistent cache is set) as downloaded on disk, so that tiles
// seen before show without the network. Requests go through the
// application's proxy and name the program and its version, which tile
// services ask of their clients.
//
// What a server sends is not trusted: a reply longer than a tile can be, one
// that takes too long, and an image that is not a tile of the map's size all
// count as failed, and tiles are decoded away from the GUI thread.
class TileLoader : public QObject
{
    Q_OBJECT

public:
    // The most bytes a tile may have; a 256 x 256 PNG without any
    // compression is about a quarter of this.
    static constexpr qint64 kMaxTileBytes = 1024 * 1024;
    // How long a request may take from start to end.
    static constexpr int kDefaultTransferTimeoutMs = 30000;
    // A tile that failed is not asked for again before this, so that panning
    // over an unreachable server does not flood it (or the log).
    static constexpr int kRetryAfterMs = 15000;

    explicit TileLoader(QObject *parent = nullptr);
    ~TileLoader() override;

    void setPersistentCache(const QDir &path, qint64 maximumBytes);
    void setTransferTimeout(int milliseconds) { m_transferTimeoutMs = milliseconds; }
    int transferTimeout() const { return m_transferTimeoutMs; }
    // How long a failed tile waits before it is asked for again.
    void setRetryAfter(int milliseconds) { m_retryAfterMs = milliseconds; }
    int retryAfter() const { return m_retryAfterMs; }
    // Milliseconds on a steady clock; the retry rule reads the time here.
    void setClock(std::function<qint64()> now) { m_now = std::move(now); }

    // The tile when it is in memory, otherwise a null pixmap.
    QPixmap tile(const QUrl &url) const;
    bool contains(const QUrl &url) const;
    // Starts a download unless the tile is in memory, being fetched, or
    // failed less than retryAfter() ago.
    void request(const QUrl &url);
    // Drops the downloads of tiles no longer wanted (the view has moved on).
    void retainOnly(const QSet<QUrl> &wanted);
    // Lets tiles that failed be asked for again at once.
    void forgetFailures();
    // Downloads and decodings under way.
    int pendingCount() const { return m_pending.size() + m_decoding.size(); }

    // "name/version" of the running program.
    static QByteArray userAgent();

signals:
    void tileReady(const QUrl &url);
    // `reason` says why in words for the user (translated), where the log
    // has the technical account.
    void tileFailed(const QUrl &url, const QString &reason);
    // The proxy asks for credentials that the application proxy does not
    // hold (or that it refused); an authenticator left empty fails the tile.
    void proxyAuthenticationRequired(const QNetworkProxy &proxy, QAuthenticator *authenticator);

private:
    // With `networkError` given, asks the disk cache only, after the network
    // failed with that error.
    void fetch(const QUrl &url, const TileProblem *networkError);
    void finished(QNetworkReply *reply);
    // Aborts a reply that has grown past what a tile can be.
    void checkSize(QNetworkReply *reply, qint64 received, qint64 total);
    void decoded(const QUrl &url, const QImage &image, const QString &problem);
    void fail(const QUrl &url, const QString &logged, const QString &shown);
    static TileProblem tooLong();

    QNetworkAccessManager m_network;
    QCache<QUrl, QPixmap> m_memory;
    QHash<QUrl, QNetworkReply *> m_pending;
    QSet<QUrl> m_decoding;
    QHash<QUrl, qint64> m_failedAt;
    QThreadPool m_decoders;
    int m_transferTimeoutMs = kDefaultTransferTimeoutMs;
    int m_retryAfterMs = kRetryAfterMs;
    std::function<qint64()> m_now;
};

// Where a tile comes from, as the user knows it: the server's host (and
// port), or the whole address for a tile without one (a local file).
QString tileSource(const QUrl &url);

// A tile address fit for the log: the user information, the query and the
// fragment, where keys and passwords travel, shown as "…".
QString loggableAddress(const QUrl &url);
// `text` (an error message that may quote the address) with every part of
// `url` that loggableAddress() hides replaced as well.
QString loggableText(const QString &text, const QUrl &url);

} // namespace tilemap
