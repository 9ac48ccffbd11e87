#include "http_server.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace vorlink::sim {

namespace {

// A refused client may still be sending: its input is read and dropped until it has been quiet
// this long (closing earlier could reset the connection before it reads the refusal), and at
// most for kLingerMs.
constexpr int kQuietMs = 250;
constexpr int kLingerMs = 5000;

QByteArray methodName(QHttpServerRequest::Method m)
{
    switch (m) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    default: return "OTHER";
    }
}

// Hands each accepted connection to a watcher before the HTTP server gets it, so that the
// watcher's slots run before the server's on every signal of the socket.
template<class Base>
class WatchedServer : public Base
{
public:
    WatchedServer(std::function<void(QTcpSocket *)> watch, QObject *parent) : Base(parent), m_watch(std::move(watch)) {}
    QTcpSocket *nextPendingConnection() override
    {
        QTcpSocket *socket = Base::nextPendingConnection();
        if (socket)
            m_watch(socket);
        return socket;
    }

private:
    std::function<void(QTcpSocket *)> m_watch;
};

// The state of one connection: bytes of the request under way, and its deadline.
class ConnectionWatch : public QObject
{
public:
    ConnectionWatch(QTcpSocket *socket, QAbstractHttpServer *server, const HttpLimits &limits)
        : QObject(socket), m_socket(socket), m_server(server), m_limits(limits)
    {
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, &ConnectionWatch::onDeadline);
        m_deadline.start(m_limits.requestTimeoutMs);
        m_quiet.setSingleShot(true);
        connect(&m_quiet, &QTimer::timeout, m_socket, &QTcpSocket::disconnectFromHost);
    }

    // One connection too many: refused as soon as the HTTP server has taken it (a refusal
    // before would leave the server reading it).
    void refuseAsBusy()
    {
        m_busy = true;
        QTimer::singleShot(0, this, [this] {
            if (!m_refused)
                refuse(503, "Service Unavailable", u"Too many connections"_s);
        });
    }

    void onReadyRead()
    {
        if (!m_socket->isOpen())
            return;
        if (m_busy && !m_refused)
            refuse(503, "Service Unavailable", u"Too many connections"_s);
        if (m_refused) {
            m_socket->readAll();
            m_quiet.start(kQuietMs);
            return;
        }
        if (m_socket->bytesToWrite() > m_limits.maxUnsentBytes) {
            // Sending on while not reading: the answers would pile up here without end.
            // Dropped once the server's own queued reads of it are done.
            stopServing();
            m_refused = true;
            m_socket->readAll();
            m_deadline.start(0);
            return;
        }
        m_received += m_socket->bytesAvailable();
        if (m_received > m_limits.maxRequestBytes)
            refuse(413, "Payload Too Large", u"Request too large"_s);
    }

    // An answer went out: the next request starts now.
    void answered()
    {
        m_received = 0;
        m_unsent = -1;
        m_deadline.start(m_limits.requestTimeoutMs);
    }

private:
    void onDeadline()
    {
        if (m_refused) {
            m_socket->abort();
            return;
        }
        // An answer still going out to a client that takes it, however slowly, is waited for.
        const qint64 unsent = m_socket->bytesToWrite();
        if (unsent > 0 && (m_unsent < 0 || unsent < m_unsent)) {
            m_unsent = unsent;
            m_deadline.start(m_limits.requestTimeoutMs);
            return;
        }
        if (m_received > 0 && unsent == 0) {
            refuse(408, "Request Timeout", u"Request timed out"_s);
            return;
        }
        stopServing();
        m_refused = true;
        m_deadline.start(kLingerMs);
        m_socket->disconnectFromHost();
    }

    // The HTTP server reads nothing more of this connection.
    void stopServing()
    {
        if (m_server)
            QObject::disconnect(m_socket, &QTcpSocket::readyRead, m_server, nullptr);
        if (m_socket->isTransactionStarted())
            m_socket->commitTransaction();
    }

    void refuse(int status, const QByteArray &reason, const QString &msg)
    {
        stopServing();
        m_refused = true;
        m_socket->readAll();
        const QByteArray body = QJsonDocument(QJsonObject{{u"ret"_s, -1}, {u"msg"_s, msg}}).toJson(QJsonDocument::Compact);
        m_socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
                        + "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size())
                        + "\r\nConnection: close\r\nCache-Control: no-store\r\n\r\n" + body);
        m_quiet.start(kQuietMs);
        m_deadline.start(kLingerMs);
    }

    QTcpSocket *m_socket;
    QPointer<QAbstractHttpServer> m_server;
    HttpLimits m_limits;
    QTimer m_deadline;
    QTimer m_quiet;
    qint64 m_received = 0;
    qint64 m_unsent = -1;
    bool m_refused = false;
    bool m_busy = false;
};

} // namespace

SimHttpServer::SimHttpServer(Handler handler, HttpLimits limits, QObject *parent)
    : QAbstractHttpServer(parent), m_handler(std::move(handler)), m_limits(limits)
{
}

quint16 SimHttpServer::serve(const QHostAddress &address, quint16 port, const std::optional<QSslConfiguration> &tls)
{
    const auto watch = [this](QTcpSocket *socket) { this->watch(socket); };
    QTcpServer *server = nullptr;
    if (tls) {
        auto *ssl = new WatchedServer<QSslServer>(watch, this);
        ssl->setSslConfiguration(*tls);
        // A client that never finishes its handshake gets no longer than one that never finishes
        // its request.
        ssl->setHandshakeTimeout(m_limits.requestTimeoutMs);
        server = ssl;
    } else {
        server = new WatchedServer<QTcpServer>(watch, this);
    }
    if (!server->listen(address, port)) {
        delete server;
        return 0;
    }
    bind(server);
    return server->serverPort();
}

void SimHttpServer::watch(QTcpSocket *socket)
{
    auto *w = new ConnectionWatch(socket, this, m_limits);
    if (m_watches.size() >= m_limits.maxConnections)
        w->refuseAsBusy();
    m_watches.insert(socket, w);
    connect(w, &QObject::destroyed, this, [this, socket] { m_watches.remove(socket); });
    connect(socket, &QTcpSocket::readyRead, w, &ConnectionWatch::onReadyRead);
    // However the connection ends, the socket goes; the HTTP server keeps no use of it past this.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

bool SimHttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    HttpRequestData data;
    data.method = methodName(request.method());
    data.path = request.url().path();
    data.rawQuery = request.url().query(QUrl::FullyEncoded);
    data.headers = request.headers();
    data.body = request.body();
    data.localAddress = socket->localAddress();
    data.peerAddress = socket->peerAddress();
    const HttpReply reply = m_handler(data);

    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
    responder.writeHeader("Content-Type", reply.contentType);
    if (!reply.contentEncoding.isEmpty())
        responder.writeHeader("Content-Encoding", reply.contentEncoding);
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    responder.writeHeader("Cache-Control", "no-store");
    responder.writeBody(reply.body);
    if (QObject *w = m_watches.value(socket))
        static_cast<ConnectionWatch *>(w)->answered();
    return true;
}

void SimHttpServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
    if (QObject *w = m_watches.value(socket))
        static_cast<ConnectionWatch *>(w)->answered();
}

} // namespace vorlink::sim
