#pragma once
// One HTTP(S) listener of the simulated service on QtHttpServer. Every request goes to the
// handler given at construction, which always produces a reply (no router: a wrong method still
// gets the handler's answer rather than a bare 404).
// Thread: the thread that created it.

#include "web_api.h"

#include <QAbstractHttpServer>

#include <functional>

namespace vorlink::sim {

class SimHttpServer : public QAbstractHttpServer
{
    Q_OBJECT
public:
    using Handler = std::function<HttpReply(const HttpRequestData &)>;
    explicit SimHttpServer(Handler handler, QObject *parent = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    Handler m_handler;
};

} // namespace vorlink::sim
