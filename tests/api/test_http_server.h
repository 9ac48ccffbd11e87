#pragma once
// A small HTTP/1.1 server on loopback for the web API client's tests: it records every request
// exactly as it arrived (header names with their case, in order) and answers with whatever the
// test's handler returns. Optionally serves TLS with a given certificate and key.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

class QTcpServer;
class QTcpSocket;

struct TestRequest {
    QByteArray method;
    QByteArray target; // path and query as sent
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The value of the first header of that name (case-insensitive); null when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    QList<QByteArray> headerNames() const;
    // The query's value for `key`, percent-decoded ("+" kept as it is).
    QString queryValue(const QString &key) const;
};

struct TestResponse {
    int status = 200;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
    // How a faulty server answers: after `delayMs` (nothing is sent meanwhile); `raw` instead of a
    // status line, headers and body when not null; only the first `cutAfter` bytes of the answer
    // (then the connection is closed) when not negative.
    int delayMs = 0;
    QByteArray raw;
    qsizetype cutAfter = -1;

    static TestResponse json(const QByteArray &body, int status = 200)
    {
        return {status, body, {{"Content-Type", "application/json"}}};
    }
};

class TestHttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<TestResponse(const TestRequest &)>;

    explicit TestHttpServer(QObject *parent = nullptr);
    ~TestHttpServer() override;

    // Plain HTTP on 127.0.0.1, a free port.
    bool listen();
    // TLS on 127.0.0.1 with this certificate and key.
    bool listenTls(const QSslCertificate &certificate, const QSslKey &key);

    // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT".
    QString origin() const;

    Handler handler;
    QList<TestRequest> requests;

private:
    void accept();
    void serve(QTcpSocket *socket);

    std::unique_ptr<QTcpServer> m_server;
    bool m_tls = false;
};

// A self-signed certificate for 127.0.0.1 (subjectAltName IP), made with OpenSSL at run time.
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
    QByteArray certificatePem;
};
TestCertificate makeSelfSignedCertificate();

// The same for another subject (its common name and subjectAltName, e.g. "DNS:other.example"),
// valid from `notBefore` to `notAfter` seconds from now.
struct CertificateOptions {
    QByteArray commonName = "127.0.0.1";
    QByteArray subjectAltName = "IP:127.0.0.1";
    long notBefore = -3600;
    long notAfter = 24 * 3600;
};
TestCertificate makeSelfSignedCertificate(const CertificateOptions &options);
