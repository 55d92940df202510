#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

// A small HTTP server on 127.0.0.1 for the map tests: it serves generated PNG
// tiles for paths ending in "{z}/{x}/{y}.png", and also answers requests in
// the absolute form that clients send to a proxy, so the same server can
// stand in for an HTTP proxy in front of a tile server that exists nowhere
// else. Every request is recorded. Paths under a chosen prefix can be given
// a hostile answer instead of their tile.
class TileServer : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray target; // as in the request line
        QByteArray path; // without scheme and host
        bool viaProxy = false; // the target was an absolute address
        QHash<QByteArray, QByteArray> headers; // names in lower case
        int z = -1, x = -1, y = -1;
    };

    enum Answer {
        Tile, // the generated tile
        Body, // the given bytes, as image/png with their length
        NotFound, // 404
        Silence, // the request is read and never answered
        Endless, // a 200 without a length, then data until the client goes
        Gzip, // the given bytes, which are gzip, as a png compressed with it, whatever was asked
    };

    explicit TileServer(QObject *parent = nullptr);
    ~TileServer() override;

    bool start();
    // Closes the listening socket and every open connection.
    void stop();
    quint16 port() const { return m_port; }
    // "http://127.0.0.1:PORT" + `path`.
    QString url(const QString &path) const;
    // Points every tile source of the map window here, in the settings store,
    // so that a map window made afterwards never reaches the internet.
    void serveMapWindow() const;

    // A proxy that asks for these credentials answers 407 until it gets them;
    // an empty user asks for none.
    void requireProxyCredentials(const QByteArray &user, const QByteArray &password);

    // How paths starting with `prefix` are answered from now on.
    void setAnswer(const QByteArray &prefix, Answer answer, const QByteArray &body = QByteArray());
    void clearAnswers() { m_answers.clear(); }
    // Bytes written on Endless answers so far.
    qint64 endlessBytes() const { return m_endlessBytes; }

    QList<Request> requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }
    int tileRequests(int z, int x, int y) const;

    // The colour that fills tile (z, x, y) of a path starting with `prefix`
    // (what comes before the "{z}/{x}/{y}.png"), apart from its label.
    static QColor tileColour(const QByteArray &prefix, int z, int x, int y);
    static QByteArray tilePng(const QByteArray &prefix, int z, int x, int y);

signals:
    void requestReceived();

private:
    void connection();
    void readFrom(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Request &request);
    void keepWriting(QTcpSocket *socket);

    QTcpServer m_server;
    quint16 m_port = 0;
    QByteArray m_proxyAuthorization;
    QList<Request> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<QPair<QByteArray, QPair<Answer, QByteArray>>> m_answers;
    qint64 m_endlessBytes = 0;
};
