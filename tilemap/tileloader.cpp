#include "tileloader.h"

#include "mapadapter.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QImage>
#include <QImageReader>
#include <QNetworkDiskCache>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRunnable>
#include <QTimer>

#include <chrono>

namespace tilemap {

// Why a tile failed: for the log, and in words for the user.
struct TileProblem
{
    QString logged;
    QString shown;
};

} // namespace tilemap

Q_DECLARE_METATYPE(tilemap::TileProblem)

namespace tilemap {

namespace {

// Decoded tiles kept for drawing, in kilobytes: some 400 tiles of 256 x 256.
const int kMemoryKilobytes = 100 * 1024;
// Two decoders keep up with any network while leaving the other cores alone.
const int kDecoderThreads = 2;
// Set on a request to the disk cache made after the network failed: the
// network's TileProblem, which is what a failure should report.
const char *const kNetworkError = "tilemapNetworkError";
// Set on a reply that this loader aborted: why (a TileProblem), in place of
// Qt's "Operation canceled".
const char *const kAbortReason = "tilemapAbortReason";
const QString kHidden = QStringLiteral("\u2026");

qint64 steadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The image in `bytes` when it is a tile of the map's size. The size comes
// from the image's header, before anything is decoded, so that a small file
// that claims to be enormous costs nothing.
QImage decodeTile(const QByteArray &bytes, QString *problem)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid()) {
        *problem = QStringLiteral("not an image of a known size");
        return QImage();
    }
    if (size != QSize(MapAdapter::kTileSize, MapAdapter::kTileSize)) {
        *problem = QStringLiteral("%1 x %2 pixels, not a tile of %3 x %3")
                       .arg(size.width())
                       .arg(size.height())
                       .arg(MapAdapter::kTileSize);
        return QImage();
    }
    QImage image = reader.read();
    if (image.isNull() || image.size() != size)
        *problem = QStringLiteral("not an image: %1").arg(reader.errorString());
    return image;
}

// Decodes one tile on a pool thread and hands the result to the loader's
// thread; a loader that is gone by then gets nothing, since its destructor
// waits for its pool and Qt drops events posted to a destroyed object.
class DecodeJob : public QRunnable
{
public:
    DecodeJob(const QUrl &url, const QByteArray &bytes, std::function<void(QUrl, QImage, QString)> done)
        : m_url(url)
        , m_bytes(bytes)
        , m_done(std::move(done))
    {
    }

    void run() override
    {
        QString problem;
        const QImage image = decodeTile(m_bytes, &problem);
        m_done(m_url, image, problem);
    }

private:
    QUrl m_url;
    QByteArray m_bytes;
    std::function<void(QUrl, QImage, QString)> m_done;
};

// Whether a request for `url` goes through the application's proxy, which
// Qt never uses for this machine's own addresses.
bool throughProxy(const QUrl &url)
{
    const QNetworkProxy::ProxyType type = QNetworkProxy::applicationProxy().type();
    if (type == QNetworkProxy::NoProxy || type == QNetworkProxy::DefaultProxy)
        return false;
    return url.host() != QLatin1String("localhost") && !QHostAddress(url.host()).isLoopback();
}

// What went wrong with `reply`, in the user's words. Qt's own message quotes
// the whole address and speaks of "transferring"; the user needs the kind of
// fault, which says where to look (the network, the proxy, the server). A
// connection that fails through a proxy is the proxy's, whatever Qt calls it.
QString shownNetworkError(const QNetworkReply *reply)
{
    struct Fault
    {
        QNetworkReply::NetworkError direct;
        QNetworkReply::NetworkError proxy;
        const char *directText;
        const char *proxyText;
    };
    static const Fault faults[] = {
        { QNetworkReply::ConnectionRefusedError, QNetworkReply::ProxyConnectionRefusedError,
            QT_TRANSLATE_NOOP("tilemap::TileLoader", "connection refused"),
            QT_TRANSLATE_NOOP("tilemap::TileLoader", "the proxy refused the connection") },
        { QNetworkReply::RemoteHostClosedError, QNetworkReply::ProxyConnectionClosedError,
            QT_TRANSLATE_NOOP("tilemap::TileLoader", "the server closed the connection"),
            QT_TRANSLATE_NOOP("tilemap::TileLoader", "the proxy closed the connection") },
        { QNetworkReply::HostNotFoundError, QNetworkReply::ProxyNotFoundError,
            QT_TRANSLATE_NOOP("tilemap::TileLoader", "server not found"),
            QT_TRANSLATE_NOOP("tilemap::TileLoader", "proxy not found") },
        { QNetworkReply::TimeoutError, QNetworkReply::ProxyTimeoutError,
            QT_TRANSLATE_NOOP("tilemap::TileLoader", "no answer in time"),
            QT_TRANSLATE_NOOP("tilemap::TileLoader", "the proxy did not answer in time") },
    };
    const QNetworkReply::NetworkError error = reply->error();
    if (error == QNetworkReply::ProxyAuthenticationRequiredError)
        return TileLoader::tr("the proxy asks for a user name and password");
    const bool proxied = throughProxy(reply->request().url());
    for (const Fault &fault : faults) {
        if (error == fault.proxy || (error == fault.direct && proxied))
            return TileLoader::tr(fault.proxyText);
        if (error == fault.direct)
            return TileLoader::tr(fault.directText);
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status > 0) {
        const QString phrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        return TileLoader::tr("the server answered %1")
            .arg(phrase.isEmpty() ? QString::number(status) : QStringLiteral("%1 %2").arg(status).arg(phrase));
    }
    switch (error) {
    case QNetworkReply::SslHandshakeFailedError:
        return TileLoader::tr("no secure connection");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return TileLoader::tr("no network");
    default:
        return loggableText(reply->errorString(), reply->request().url());
    }
}

} // namespace

QString tileSource(const QUrl &url)
{
    if (url.host().isEmpty())
        return loggableAddress(url);
    return url.port() < 0 ? url.host() : QStringLiteral("%1:%2").arg(url.host()).arg(url.port());
}

QString loggableAddress(const QUrl &url)
{
    QString text = url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    if (!url.userInfo().isEmpty()) {
        const int authority = text.indexOf(QLatin1String("//"));
        if (authority >= 0)
            text.insert(authority + 2, kHidden + QLatin1Char('@'));
    }
    if (url.hasQuery())
        text += QLatin1Char('?') + kHidden;
    if (url.hasFragment())
        text += QLatin1Char('#') + kHidden;
    return text;
}

QString loggableText(const QString &text, const QUrl &url)
{
    QString result = text;
    const QString shown = loggableAddress(url);
    for (const QString &form : { url.toString(), url.toString(QUrl::FullyEncoded), url.toDisplayString() }) {
        if (!form.isEmpty())
            result.replace(form, shown);
    }
    // Whatever is left of the hidden parts, however it was quoted.
    QStringList secrets;
    for (QUrl::ComponentFormattingOption format : { QUrl::PrettyDecoded, QUrl::FullyEncoded }) {
        secrets << url.userInfo(format) << url.password(format) << url.query(format) << url.fragment(format);
    }
    secrets << url.password(QUrl::FullyDecoded) << url.query(QUrl::FullyDecoded);
    for (const QString &secret : qAsConst(secrets)) {
        if (!secret.isEmpty())
            result.replace(secret, kHidden);
    }
    return result;
}

TileLoader::TileLoader(QObject *parent)
    : QObject(parent)
    , m_memory(kMemoryKilobytes)
    , m_now(steadyMilliseconds)
{
    m_decoders.setMaxThreadCount(kDecoderThreads);
    connect(&m_network, &QNetworkAccessManager::finished, this, &TileLoader::finished);
    connect(&m_network, &QNetworkAccessManager::proxyAuthenticationRequired, this,
        &TileLoader::proxyAuthenticationRequired);
}

TileLoader::~TileLoader()
{
    m_decoders.clear();
    m_decoders.waitForDone();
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
    if (m_memory.contains(url) || m_pending.contains(url) || m_decoding.contains(url))
        return;
    const auto failed = m_failedAt.constFind(url);
    if (failed != m_failedAt.constEnd() && m_now() - failed.value() < m_retryAfterMs)
        return;
    fetch(url, nullptr);
}

void TileLoader::fetch(const QUrl &url, const TileProblem *networkError)
{
    // Opening a FIFO waits for a writer, and a device never ends: only a
    // regular file can be a tile.
    if (url.isLocalFile()) {
        const QFileInfo file(url.toLocalFile());
        if (file.exists() && !file.isFile()) {
            fail(url, QStringLiteral("not a regular file"), tr("not a regular file"));
            return;
        }
    }
    const bool fromCacheOnly = networkError != nullptr;
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", userAgent());
    // Qt inflates a compressed reply whole before it tells how much came, so
    // a few megabytes of gzip could become gigabytes; asked for the bytes as
    // they are, the size cap holds for what is kept.
    request.setRawHeader("Accept-Encoding", "identity");
    // The network first, so that the server's expiry is honoured; the disk
    // copy is asked for only when the network fails.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
        fromCacheOnly ? QNetworkRequest::AlwaysCache : QNetworkRequest::PreferNetwork);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = m_network.get(request);
    if (fromCacheOnly)
        reply->setProperty(kNetworkError, QVariant::fromValue(*networkError));
    m_pending.insert(url, reply);
    // However fast the bytes come, Qt buffers no more than twice the cap
    // (it fills its buffer in pieces, so a buffer of the cap itself could
    // stop short of it and wait), and the reply is aborted once it holds
    // more than the cap.
    reply->setReadBufferSize(2 * kMaxTileBytes);

    connect(reply, &QNetworkReply::downloadProgress, this,
        [this, reply](qint64 received, qint64 total) { checkSize(reply, received, total); });
    connect(reply, &QNetworkReply::readyRead, this,
        [this, reply]() { checkSize(reply, reply->bytesAvailable(), -1); });
    // A server that takes the connection and never answers would otherwise
    // keep the tile blank for good.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    const int timeout = m_transferTimeoutMs;
    connect(deadline, &QTimer::timeout, reply, [reply, timeout] {
        reply->setProperty(kAbortReason,
            QVariant::fromValue(TileProblem { QStringLiteral("no answer within %1 ms").arg(timeout),
                tr("no answer within %1 s").arg((timeout + 999) / 1000) }));
        reply->abort();
    });
    deadline->start(timeout);
}

void TileLoader::checkSize(QNetworkReply *reply, qint64 received, qint64 total)
{
    if (received <= kMaxTileBytes && total <= kMaxTileBytes)
        return;
    if (reply->property(kAbortReason).isValid() || reply->isFinished())
        return;
    reply->setProperty(kAbortReason, QVariant::fromValue(tooLong()));
    reply->abort();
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

void TileLoader::fail(const QUrl &url, const QString &logged, const QString &shown)
{
    m_failedAt.insert(url, m_now());
    qWarning() << "Map tile" << loggableAddress(url) << "not loaded:" << loggableText(logged, url);
    emit tileFailed(url, shown);
}

TileProblem TileLoader::tooLong()
{
    return { QStringLiteral("longer than %1 bytes").arg(kMaxTileBytes), tr("the answer is too long for a tile") };
}

void TileLoader::finished(QNetworkReply *reply)
{
    reply->deleteLater();
    const QUrl url = reply->request().url();
    if (m_pending.value(url) != reply)
        return; // dropped by retainOnly()
    m_pending.remove(url);

    const QVariant aborted = reply->property(kAbortReason);
    if (reply->error() != QNetworkReply::NoError || aborted.isValid()) {
        const QVariant networkError = reply->property(kNetworkError);
        const TileProblem error = aborted.isValid()
            ? aborted.value<TileProblem>()
            : TileProblem { reply->errorString(), shownNetworkError(reply) };
        if (!networkError.isValid() && m_network.cache()) {
            fetch(url, &error);
            return;
        }
        const TileProblem reported = networkError.isValid() ? networkError.value<TileProblem>() : error;
        fail(url, reported.logged, reported.shown);
        return;
    }

    // A reply that finished before its size was reported (a local file).
    if (reply->bytesAvailable() > kMaxTileBytes) {
        const TileProblem problem = tooLong();
        fail(url, problem.logged, problem.shown);
        return;
    }
    m_decoding.insert(url);
    auto *job = new DecodeJob(url, reply->readAll(), [this](QUrl u, QImage image, QString problem) {
        QMetaObject::invokeMethod(
            this, [this, u, image, problem] { decoded(u, image, problem); }, Qt::QueuedConnection);
    });
    m_decoders.start(job);
}

void TileLoader::decoded(const QUrl &url, const QImage &image, const QString &problem)
{
    m_decoding.remove(url);
    if (image.isNull()) {
        fail(url, problem, tr("the answer is not a map tile"));
        return;
    }
    m_failedAt.remove(url);
    const QPixmap pixmap = QPixmap::fromImage(image);
    m_memory.insert(url, new QPixmap(pixmap), qMax(1, pixmap.width() * pixmap.height() * 4 / 1024));
    emit tileReady(url);
}

} // namespace tilemap
