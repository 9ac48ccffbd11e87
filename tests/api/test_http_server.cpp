/*
 * A loopback HTTP/1.1 server for tests. It records each parsed request in requests and answers it
 * with what handler returns, or with a default JSON body, one request per connection and then a
 * close. listen serves plain TCP and listenTls serves TLS with a given certificate; origin gives
 * the URL for the chosen port. makeSelfSignedCertificate builds an EC P-256 certificate and key
 * with OpenSSL for listenTls.
 */
#include "test_http_server.h"

#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

QByteArray TestRequest::header(const QByteArray &name) const
{
    // Names match without regard to case and the first match wins. A header that is present but
    // empty returns a non-null empty array, while a missing one returns a null array.
    for (const auto &[n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v.isNull() ? QByteArray("") : v;
    return QByteArray();
}

bool TestRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QList<QByteArray> TestRequest::headerNames() const
{
    QList<QByteArray> names;
    for (const auto &h : headers)
        names.append(h.first);
    return names;
}

QString TestRequest::queryValue(const QString &key) const
{
    // Only the part after the first '?' is searched. Keys and values are percent-decoded, the
    // first matching key wins, and a key with no '=' gives an empty value.
    const qsizetype q = target.indexOf('?');
    if (q < 0)
        return QString();
    const QList<QByteArray> pairs = target.mid(q + 1).split('&');
    for (const QByteArray &pair : pairs) {
        const qsizetype eq = pair.indexOf('=');
        const QByteArray k = eq < 0 ? pair : pair.left(eq);
        if (QString::fromUtf8(QByteArray::fromPercentEncoding(k)) == key)
            return QString::fromUtf8(QByteArray::fromPercentEncoding(eq < 0 ? QByteArray() : pair.mid(eq + 1)));
    }
    return QString();
}

TestHttpServer::TestHttpServer(QObject *parent) : QObject(parent) {}

TestHttpServer::~TestHttpServer() = default;

bool TestHttpServer::listen()
{
    m_server = std::make_unique<QTcpServer>();
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, &TestHttpServer::accept);
    // With no port given the system picks one, and origin reads the chosen port back.
    return m_server->listen(QHostAddress::LocalHost);
}

bool TestHttpServer::listenTls(const QSslCertificate &certificate, const QSslKey &key)
{
    auto server = std::make_unique<QSslServer>();
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(certificate);
    conf.setPrivateKey(key);
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(conf);
    m_server = std::move(server);
    // From here on origin reports the https scheme.
    m_tls = true;
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, &TestHttpServer::accept);
    return m_server->listen(QHostAddress::LocalHost);
}

QString TestHttpServer::origin() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(m_tls ? QStringLiteral("https") : QStringLiteral("http")).arg(m_server->serverPort());
}

void TestHttpServer::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // Parenting ties each socket's life to the server, and each socket is also deleted once
        // its client disconnects.
        socket->setParent(this);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        // Bytes may already be buffered when the connection is handed over, and readyRead does not
        // fire again for them.
        if (socket->bytesAvailable() > 0)
            serve(socket);
    }
}

void TestHttpServer::serve(QTcpSocket *socket)
{
    // One request per connection: whatever follows on a closing connection is the client's to resend.
    if (socket->property("answered").toBool()) {
        // Bytes that arrive on an answered connection are read and discarded.
        socket->readAll();
        return;
    }
    // Partial reads build up in a property on the socket until the whole header block has come.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    TestRequest request;
    // Lines split on '\n' keep their '\r', which is dropped below; the first line splits on spaces
    // into the method and the target.
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).endsWith('\r') ? lines.at(i).chopped(1) : lines.at(i);
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = line.left(colon);
        const QByteArray value = line.mid(colon + 1).trimmed();
        // Empty values are stored non-null, so header() can tell them from a missing header.
        request.headers.append({name, value.isNull() ? QByteArray("") : value});
        // A later Content-Length overrides an earlier one; with none, or a non-number, the body is
        // empty.
        if (name.compare("content-length", Qt::CaseInsensitive) == 0)
            length = value.toLongLong();
    }
    // Waits for the whole body: the header block, 4 bytes of CRLFCRLF, then length bytes. For
    // example, end 100 and length 20 need 124 bytes.
    if (buffer.size() < end + 4 + length)
        return;
    request.body = buffer.mid(end + 4, length);
    socket->setProperty("buffer", QByteArray());
    // The request is recorded before the handler runs, so the handler already finds it in
    // requests.
    requests.append(request);

    const TestResponse response = handler ? handler(request) : TestResponse::json(R"({"ret":0,"msg":"ok"})");
    QByteArray out = response.raw;
    // When raw is set it is sent as it stands; otherwise the reply is built from the status, a
    // fixed reason phrase, the handler's headers, a Content-Length and Connection: close.
    if (out.isNull()) {
        out = "HTTP/1.1 " + QByteArray::number(response.status) + " X\r\n";
        for (const auto &[n, v] : response.headers)
            out += n + ": " + v + "\r\n";
        // Statuses 204 and 304 carry no body, so neither the length nor the body is sent for them.
        if (response.status != 204 && response.status != 304)
            out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        out += "Connection: close\r\n\r\n";
        if (response.status != 204 && response.status != 304)
            out += response.body;
    }
    // cutAfter truncates the bytes actually sent, headers included, so the client sees a reply cut
    // off partway.
    if (response.cutAfter >= 0)
        out.truncate(response.cutAfter);
    // Marked as answered now, so anything the client sends during a delay is discarded.
    socket->setProperty("answered", true);
    // disconnectFromHost closes the connection only after the written bytes have gone out.
    auto send = [socket, out] {
        socket->write(out);
        socket->disconnectFromHost();
    };
    if (response.delayMs > 0)
        QTimer::singleShot(response.delayMs, socket, send); // dropped with a client that gave up
    else
        send();
}

TestCertificate makeSelfSignedCertificate()
{
    return makeSelfSignedCertificate(CertificateOptions());
}

TestCertificate makeSelfSignedCertificate(const CertificateOptions &options)
{
    TestCertificate result;
    // The certificate is self-issued: the issuer name is the subject name, and it is signed with
    // its own key.
    EVP_PKEY *pkey = EVP_EC_gen("P-256");
    X509 *x509 = X509_new();
    // Version value 2 means an X.509 v3 certificate, which the extensions below need.
    X509_set_version(x509, 2);
    // The serial is the current time in seconds, masked to 31 bits so it stays positive.
    ASN1_INTEGER_set(X509_get_serialNumber(x509), long(QDateTime::currentSecsSinceEpoch() & 0x7fffffff));
    // notBefore and notAfter are offsets in seconds from now, so negative values can give a
    // certificate that is not yet valid or already expired.
    X509_gmtime_adj(X509_getm_notBefore(x509), options.notBefore);
    X509_gmtime_adj(X509_getm_notAfter(x509), options.notAfter);
    X509_set_pubkey(x509, pkey);
    X509_NAME *name = X509_get_subject_name(x509);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(options.commonName.constData()), -1, -1, 0);
    X509_set_issuer_name(x509, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, x509, x509, nullptr, nullptr, 0);
    // Marks the certificate as a CA allowed to sign certificates and as fit for server
    // authentication, with the given subjectAltName.
    const char *exts[][2] = {{"subjectAltName", options.subjectAltName.constData()}, {"basicConstraints", "critical,CA:TRUE"},
                             {"keyUsage", "critical,digitalSignature,keyCertSign"}, {"extendedKeyUsage", "serverAuth"}};
    for (const auto &e : exts) {
        X509_EXTENSION *ext = X509V3_EXT_conf(nullptr, &ctx, e[0], e[1]);
        X509_add_ext(x509, ext, -1);
        X509_EXTENSION_free(ext);
    }
    X509_sign(x509, pkey, EVP_sha256());

    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, x509);
    char *data = nullptr;
    // BIO_get_mem_data points into the BIO's own buffer, so the bytes are copied into a QByteArray
    // before BIO_free.
    long len = BIO_get_mem_data(bio, &data);
    result.certificatePem = QByteArray(data, len);
    BIO_free(bio);
    bio = BIO_new(BIO_s_mem());
    // The key is written without a cipher or password, so QSslKey reads it with no passphrase.
    PEM_write_bio_PrivateKey(bio, pkey, nullptr, nullptr, 0, nullptr, nullptr);
    len = BIO_get_mem_data(bio, &data);
    const QByteArray keyPem(data, len);
    BIO_free(bio);
    X509_free(x509);
    EVP_PKEY_free(pkey);

    result.certificate = QSslCertificate(result.certificatePem, QSsl::Pem);
    result.key = QSslKey(keyPem, QSsl::Ec, QSsl::Pem);
    return result;
}
