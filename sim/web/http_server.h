#pragma once
// One HTTP(S) listener of the simulated service on QtHttpServer. Every request goes to the
// handler given at construction, which always produces a reply (no router: a wrong method still
// gets the handler's answer rather than a bare 404).
//
// QtHttpServer keeps whatever a client sends until a request is complete and never gives up on a
// connection, so each connection is watched here before the library reads it: a request larger
// than maxRequestBytes is answered 413 and the connection closed; a request still incomplete
// requestTimeoutMs after the previous answer (or the connection) is answered 408 and closed, and
// an idle connection is closed; a client that keeps sending while more than maxUnsentBytes of
// answers wait for it to read them is cut off; connections beyond maxConnections are answered 503
// and closed. Those answers carry the JSON envelope.
// Thread: the thread that created it.

#include "web_api.h"

#include <QAbstractHttpServer>
#include <QHash>
#include <QSslConfiguration>

#include <functional>
#include <optional>

namespace vorlink::sim {

struct HttpLimits {
    qsizetype maxRequestBytes = 1024 * 1024;      // request line, headers and body together
    qsizetype maxUnsentBytes = 8 * 1024 * 1024;   // answers not yet taken by the client
    int requestTimeoutMs = 30000;
    int maxConnections = 256;                     // more at once are answered 503 and closed
};

class SimHttpServer : public QAbstractHttpServer
{
    Q_OBJECT
public:
    using Handler = std::function<HttpReply(const HttpRequestData &)>;
    explicit SimHttpServer(Handler handler, HttpLimits limits = {}, QObject *parent = nullptr);

    // Listens on address:port (0: any free port), with TLS when a configuration is given.
    // Returns the port, 0 when it cannot listen.
    quint16 serve(const QHostAddress &address, quint16 port, const std::optional<QSslConfiguration> &tls = std::nullopt);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    void watch(QTcpSocket *socket);

    Handler m_handler;
    HttpLimits m_limits;
    QHash<QTcpSocket *, QObject *> m_watches;   // the watch of each connection, owned by its socket
};

} // namespace vorlink::sim
