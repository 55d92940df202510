#include "tileloader.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QImage>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace tilemap {

namespace {

// Decoded tiles kept for drawing, in kilobytes: some 400 tiles of 256 x 256.
const int kMemoryKilobytes = 100 * 1024;
// A tile that failed is not asked for again before this, so that panning
// over an unreachable server does not flood it (or the log).
const qint64 kRetryAfterMs = 15000;
// Set on a request to the disk cache made after the network failed: the
// network's error, which is what a failure should report.
const char *const kNetworkError = "tilemapNetworkError";

} // namespace

TileLoader::TileLoader(QObject *parent)
    : QObject(parent)
    , m_memory(kMemoryKilobytes)
{
    connect(&m_network, &QNetworkAccessManager::finished, this, &TileLoader::finished);
}

TileLoader::~TileLoader()
{
    const QList<QNetworkReply *> replies = m_pending.values();
    m_pending.clear();
    for (QNetworkReply *reply : replies) {
        reply->disconnect(this);
        reply->abort();
        delete reply;
    }
}

void TileLoader::setPersistentCache(const QDir &path, qint64 maximumBytes)
{
    auto *cache = new QNetworkDiskCache(&m_network);
    cache->setCacheDirectory(path.absolutePath());
    cache->setMaximumCacheSize(maximumBytes);
    m_network.setCache(cache);
}

QByteArray TileLoader::userAgent()
{
    QString name = QCoreApplication::applicationName();
    if (name.isEmpty())
        name = QStringLiteral("tilemap");
    const QString version = QCoreApplication::applicationVersion();
    return (version.isEmpty() ? name : name + QLatin1Char('/') + version).toUtf8();
}

QPixmap TileLoader::tile(const QUrl &url) const
{
    const QPixmap *pixmap = m_memory.object(url);
    return pixmap ? *pixmap : QPixmap();
}

bool TileLoader::contains(const QUrl &url) const
{
    return m_memory.contains(url);
}

void TileLoader::request(const QUrl &url)
{
    if (m_memory.contains(url) || m_pending.contains(url))
        return;
    const auto failed = m_failedAt.constFind(url);
    if (failed != m_failedAt.constEnd() && QDateTime::currentMSecsSinceEpoch() - failed.value() < kRetryAfterMs)
        return;
    fetch(url, nullptr);
}

void TileLoader::fetch(const QUrl &url, const QString *networkError)
{
    const bool fromCacheOnly = networkError != nullptr;
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", userAgent());
    // The network first, so that the server's expiry is honoured; the disk
    // copy is asked for only when the network fails.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
        fromCacheOnly ? QNetworkRequest::AlwaysCache : QNetworkRequest::PreferNetwork);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = m_network.get(request);
    if (fromCacheOnly)
        reply->setProperty(kNetworkError, *networkError);
    m_pending.insert(url, reply);
}

void TileLoader::retainOnly(const QSet<QUrl> &wanted)
{
    QList<QNetworkReply *> unwanted;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        unwanted.append(it.value());
        it = m_pending.erase(it);
    }
    for (QNetworkReply *reply : unwanted) {
        reply->abort();
        reply->deleteLater();
    }
}

void TileLoader::forgetFailures()
{
    m_failedAt.clear();
}

void TileLoader::finished(QNetworkReply *reply)
{
    reply->deleteLater();
    const QUrl url = reply->request().url();
    if (m_pending.value(url) != reply)
        return; // dropped by retainOnly()
    m_pending.remove(url);

    if (reply->error() != QNetworkReply::NoError) {
        const QVariant networkError = reply->property(kNetworkError);
        if (!networkError.isValid() && m_network.cache()) {
            const QString error = reply->errorString();
            fetch(url, &error);
            return;
        }
        m_failedAt.insert(url, QDateTime::currentMSecsSinceEpoch());
        qWarning() << "Map tile" << url.toString()
                   << "not loaded:" << (networkError.isValid() ? networkError.toString() : reply->errorString());
        return;
    }

    const QImage image = QImage::fromData(reply->readAll());
    if (image.isNull()) {
        m_failedAt.insert(url, QDateTime::currentMSecsSinceEpoch());
        qWarning() << "Map tile" << url.toString() << "is not an image";
        return;
    }
    m_failedAt.remove(url);
    const QPixmap pixmap = QPixmap::fromImage(image);
    m_memory.insert(url, new QPixmap(pixmap), qMax(1, pixmap.width() * pixmap.height() * 4 / 1024));
    emit tileReady(url);
}

} // namespace tilemap
