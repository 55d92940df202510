/*
 * A small HTTP server on the local machine that gives tests map tiles and remembers what was asked
 * for. Bytes from each connection gather in m_buffers until a whole request is there; readFrom()
 * then parses it, adds it to m_requests, has answer() reply and emits requestReceived(). Rules
 * added with setAnswer() replace the drawn tile for paths with a given prefix. It can also play a
 * proxy that asks for credentials. start() has to succeed before url() or serveMapWindow() give
 * usable addresses.
 */
#include "tileserver.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpSocket>

TileServer::TileServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &TileServer::connection);
}

TileServer::~TileServer()
{
    stop();
}

bool TileServer::start()
{
    // Port 0 lets the system choose a free one. The port is then kept, so a start after stop()
    // asks for the same one and addresses handed out earlier still fit.
    if (!m_server.listen(QHostAddress::LocalHost, m_port))
        return false;
    m_port = m_server.serverPort();
    return true;
}

void TileServer::stop()
{
    m_server.close();
    // The sockets are copied out and the table emptied before any is closed. Disconnecting first
    // keeps abort() from calling back into the disconnected handler.
    const QList<QTcpSocket *> sockets = m_buffers.keys();
    m_buffers.clear();
    for (QTcpSocket *s : sockets) {
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
}

QString TileServer::url(const QString &path) const
{
    // The port is filled in before the path, so a percent sign in the path is not taken for a
    // place marker.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

void TileServer::serveMapWindow() const
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("MapViewer"));
    // The key becomes the first part of the path, so each map has its own prefix for setAnswer()
    // and its own tile colours. The {z}, {x} and {y} are stored as they stand for the map to fill
    // in.
    for (const char *key : { "OsmTileUrl", "GoogleTileUrl", "GoogleSatTileUrl", "GoogleHybTileUrl" })
        settings.setValue(QLatin1String(key), url(QStringLiteral("/%1/{z}/{x}/{y}.png").arg(QLatin1String(key))));
    settings.endGroup();
    settings.sync();
}

void TileServer::requireProxyCredentials(const QByteArray &user, const QByteArray &password)
{
    // Keeps the complete header value that a client has to send, ready to compare. An empty user
    // turns the check off.
    m_proxyAuthorization = user.isEmpty() ? QByteArray() : "Basic " + (user + ':' + password).toBase64();
}

int TileServer::tileRequests(int z, int x, int y) const
{
    int count = 0;
    // Counts every request for the tile, including those answered with an error or not at all.
    for (const Request &r : m_requests)
        count += r.z == z && r.x == x && r.y == y;
    return count;
}

void TileServer::connection()
{
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        m_buffers.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // The socket is deleted only if the table still held it, so it is not scheduled twice.
            if (m_buffers.remove(socket))
                socket->deleteLater();
        });
    }
}

void TileServer::readFrom(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    // A request may arrive in pieces; what has no blank line yet stays here for the next call.
    buffer += socket->readAll();
    // Requests without a body, one after another on a kept-alive connection.
    for (int end = buffer.indexOf("\r\n\r\n"); end >= 0; end = buffer.indexOf("\r\n\r\n")) {
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        // Takes the four bytes of the blank line as well, so the next request starts at position
        // 0.
        buffer.remove(0, end + 4);
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        Request r;
        r.target = requestLine.value(1);
        // Clients send a proxy the whole address and a server only the path.
        r.viaProxy = r.target.startsWith("http://");
        r.path = r.target;
        if (r.viaProxy) {
            const int slash = r.target.indexOf('/', int(qstrlen("http://")));
            r.path = slash < 0 ? QByteArray("/") : r.target.mid(slash);
        }
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines.at(i).indexOf(':');
            // Header names ignore case, so they are stored in lower case, as answer() looks them
            // up. Only the first colon separates, which keeps a port in the value.
            if (colon > 0)
                r.headers.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
        }
        static const QRegularExpression tile(QStringLiteral("(\\d+)/(\\d+)/(\\d+)\\.png$"));
        // The query is cut off first because the pattern must end at ".png": "/a/12/3/4.png?k=1"
        // gives z 12, x 3, y 4.
        const QRegularExpressionMatch m = tile.match(QString::fromLatin1(r.path.split('?').first()));
        if (m.hasMatch()) {
            r.z = m.captured(1).toInt();
            r.x = m.captured(2).toInt();
            r.y = m.captured(3).toInt();
        }
        // Recorded before the answer and the signal, so a slot of requestReceived() already finds
        // the request.
        m_requests.append(r);
        answer(socket, r);
        emit requestReceived();
    }
}

void TileServer::setAnswer(const QByteArray &prefix, Answer answer, const QByteArray &body)
{
    // Put in front, so a later rule wins over an earlier one that matches the same path.
    m_answers.prepend(qMakePair(prefix, qMakePair(answer, body)));
}

void TileServer::keepWriting(QTcpSocket *socket)
{
    // A little more each time the last piece is on its way, so that the
    // client, not this server, decides how much is buffered.
    if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() > 0)
        return;
    const QByteArray piece(64 * 1024, 'x');
    // Adds up what the socket accepted, which is not the same as what the client has read.
    m_endlessBytes += socket->write(piece);
}

void TileServer::answer(QTcpSocket *socket, const Request &request)
{
    Answer kind = Tile;
    QByteArray given;
    for (const auto &a : qAsConst(m_answers)) {
        if (request.path.startsWith(a.first)) {
            kind = a.second.first;
            given = a.second.second;
            break;
        }
    }
    // The connection stays open without a reply, so the client has to give up by itself.
    if (kind == Silence)
        return;
    if (kind == Endless) {
        // Without a Content-Length the body lasts until the connection closes. The first
        // keepWriting() starts the flow, and each bytesWritten signal continues it.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n");
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { keepWriting(socket); });
        keepWriting(socket);
        return;
    }

    QByteArray status = "200 OK";
    QByteArray body;
    QByteArray extra;
    // Checked before the kinds below, so a proxy request without the right credentials gets 407
    // even for a path set to NotFound.
    if (request.viaProxy && !m_proxyAuthorization.isEmpty()
        && request.headers.value("proxy-authorization") != m_proxyAuthorization) {
        status = "407 Proxy Authentication Required";
        extra = "Proxy-Authenticate: Basic realm=\"tiles\"\r\n";
    } else if (request.z < 0 || kind == NotFound) {
        // A path that is no tile gets this even when a rule with a body matches it.
        status = "404 Not Found";
    } else if (kind == Body) {
        body = given;
        extra = "Content-Type: image/png\r\n";
    } else if (kind == Gzip) {
        body = given;
        // The given bytes are sent unchanged, so the caller has to supply them already compressed.
        extra = "Content-Type: image/png\r\nContent-Encoding: gzip\r\n";
    } else {
        // Everything before the zoom level: "/a/12/3/4.png" gives "/a".
        const QByteArray prefix
            = request.path.left(request.path.lastIndexOf('/' + QByteArray::number(request.z) + '/'));
        body = tilePng(prefix, request.z, request.x, request.y);
        extra = "Content-Type: image/png\r\n";
    }
    socket->write("HTTP/1.1 " + status + "\r\n" + extra + "Content-Length: " + QByteArray::number(body.size())
        + "\r\n\r\n" + body);
}

QColor TileServer::tileColour(const QByteArray &prefix, int z, int x, int y)
{
    // Light, map-like tints, different for neighbours and for each prefix.
    const uint h = qHash(prefix) + uint(z) * 7919u + uint(x) * 104729u + uint(y) * 1299709u;
    // For h = 1000 the hue is 280 and the saturation 42. Going through rgb() gives a plain RGB
    // colour, which compares equal to one read from an image.
    return QColor(QColor::fromHsv(int(h % 360), 40 + int(h / 360 % 40), 225).rgb());
}

QByteArray TileServer::tilePng(const QByteArray &prefix, int z, int x, int y)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(tileColour(prefix, z, x, y));
    QPainter p(&image);
    // A grid fixed to the world, so that panning shows tiles joining up.
    p.setPen(QColor(255, 255, 255));
    // Lines at 32, 96, 160 and 224: the next tile's first line is again 64 further on, so the grid
    // runs across the edges.
    for (int i = 32; i < 256; i += 64) {
        p.drawLine(i, 0, i, 255);
        p.drawLine(0, i, 255, i);
    }
    p.setPen(QColor(120, 120, 120));
    p.drawRect(0, 0, 255, 255);
    p.drawText(QRect(0, 96, 256, 64), Qt::AlignCenter,
        QStringLiteral("%1\n%2/%3/%4").arg(QString::fromLatin1(prefix)).arg(z).arg(x).arg(y));
    // Painting has to end before the image is saved.
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}
