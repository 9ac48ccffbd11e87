#include "manager.h"

#include "content_decoder.h"
#include "conv.h"
#include "deployment_settings.h"
#include "language.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>
#include <QUrl>

#include <QCoro/QCoroNetworkReply>

#include <algorithm>
#include <coroutine>
#include <memory>

namespace vorlink {

namespace {

constexpr int kMaxRedirects = 5;
// What a compressed download may expand to beyond the promised length (at least as much again),
// and in all when no length was promised. A whole day of a recording is under 80 MB.
constexpr qint64 kDownloadSlack = 16LL * 1024 * 1024;
constexpr qint64 kMaxDownloadWithoutLength = 512LL * 1024 * 1024;

// Nothing is remembered between requests: the session travels in the "authorization" header.
class NoCookieJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
};

struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const
    {
        if (reply) {
            reply->disconnect();
            reply->deleteLater();
        }
    }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

struct RawAnswer {
    QNetworkReply::NetworkError error = QNetworkReply::UnknownNetworkError;
    int status = 0;
    QByteArray body;              // decoded
    ContentDecoder::Fault fault = ContentDecoder::Fault::None;
    QByteArray contentEncoding;   // as the server named it
    std::chrono::milliseconds limit{0}; // the time the answer was given
    bool timedOut = false;              // given up when that time was over
    QList<QSslError> sslErrors;         // why the server's certificate was refused
};

std::chrono::milliseconds currentLimit()
{
    const std::chrono::milliseconds limit = DeploymentSettings::current().apiTimeout;
    return limit.count() > 0 ? std::min(limit, DeploymentSettings::kMaxApiTimeout) : DeploymentSettings::kDefaultApiTimeout;
}

// A download or a text fetch fails when nothing arrives for the time limit: a long one that keeps
// moving goes on (its screen shows the progress).
void limitPauses(QNetworkRequest &request)
{
    request.setTransferTimeout(int(currentLimit().count()));
}

// The decoded size of a compressed answer of the web API or a text fetch. Far above any real
// answer (a day of GPS fixes is well under a megabyte); a body that expands beyond it is refused.
constexpr qint64 kMaxDecodedText = 32LL * 1024 * 1024;

// Asks for the codings the console reads itself: the network layer then leaves bodies as they
// came, and every body goes through ContentDecoder.
void acceptOurEncodings(QNetworkRequest &request)
{
    request.setRawHeader(QByteArrayLiteral("accept-encoding"), QByteArray(ContentDecoder::kAcceptedEncodings));
}

// Waits for the reply, decoding the body as it arrives; the reply is gone afterwards. The
// manager outlives every reply, and a reply that has not finished within `limit` (when given) is
// aborted, so the wait always ends: a server that never answers leaves no screen waiting.
QCoro::Task<RawAnswer> finish(QNetworkReply *r, std::chrono::milliseconds limit = std::chrono::milliseconds(0))
{
    ReplyPtr reply(r);
    RawAnswer raw;
    raw.limit = limit;
    QObject::connect(reply.get(), &QNetworkReply::sslErrors, reply.get(),
                     [&raw](const QList<QSslError> &errors) { raw.sslErrors += errors; });
    // Owned by the reply and stopped once it has finished, so it never fires into an ended wait.
    // The abort is queued: this wait must not end inside the timer's own signal.
    QTimer *deadline = nullptr;
    if (limit.count() > 0) {
        deadline = new QTimer(reply.get());
        deadline->setSingleShot(true);
        QObject::connect(deadline, &QTimer::timeout, reply.get(), [&raw, target = reply.get()] {
            raw.timedOut = true;
            QMetaObject::invokeMethod(target, &QNetworkReply::abort, Qt::QueuedConnection);
        });
        deadline->start(limit);
    }
    std::unique_ptr<ContentDecoder> decoder;
    const ContentDecoder::Sink sink = [&raw](QByteArrayView piece) {
        raw.body.append(piece.data(), piece.size());
        return true;
    };
    auto drain = [&] {
        // An aborted reply is closed: nothing more to read.
        const QByteArray chunk = reply->isOpen() ? reply->readAll() : QByteArray();
        if (!decoder) {
            raw.contentEncoding = reply->rawHeader(QByteArrayLiteral("content-encoding"));
            decoder = std::make_unique<ContentDecoder>(ContentDecoder::codingOf(raw.contentEncoding), kMaxDecodedText);
        }
        // A refused body is read to its end and dropped: what it costs is what it weighs on
        // the wire, and a refused coding still gets its own message.
        (void)decoder->feed(chunk, sink);
    };
    QObject::connect(reply.get(), &QIODevice::readyRead, reply.get(), drain);
    co_await reply.get();
    if (deadline)
        deadline->stop();
    reply->disconnect();
    raw.error = reply->error();
    raw.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    drain();
    if (!decoder->finish()) {
        raw.fault = decoder->fault();
        raw.body.clear();
    }
    co_return raw;
}

bool transportOk(const RawAnswer &raw)
{
    return raw.error == QNetworkReply::NoError && raw.status >= 200 && raw.status <= 299;
}

QString unknownErrText()
{
    //% "Unknown error"
    return qtTrId("unknown_err");
}

QString networkErrText()
{
    //% "Newtwork error, errcode"
    return qtTrId("network_err");
}

QString needReloginText()
{
    //% "Need to re-login"
    return qtTrId("need_relogin");
}

QString timeoutText(std::chrono::milliseconds limit)
{
    //% "The server did not answer within %1 seconds."
    return qtTrId("web_timeout").arg(QString::number(double(limit.count()) / 1000.0));
}

// What the user can be told about a refused certificate: it names the first reason found, in the
// order that helps most (a wrong name says more than the untrusted issuer that often comes with it).
QString certificateText(const QList<QSslError> &errors)
{
    auto has = [&errors](std::initializer_list<QSslError::SslError> kinds) {
        return std::any_of(errors.begin(), errors.end(), [&kinds](const QSslError &e) {
            return std::find(kinds.begin(), kinds.end(), e.error()) != kinds.end();
        });
    };
    if (has({QSslError::HostNameMismatch}))
        //% "The server's certificate is for another address: the connection was refused."
        return qtTrId("web_tls_name");
    if (has({QSslError::CertificateExpired, QSslError::CertificateNotYetValid}))
        //% "The server's certificate has expired or is not valid yet: the connection was refused."
        return qtTrId("web_tls_expired");
    if (has({QSslError::SelfSignedCertificate, QSslError::SelfSignedCertificateInChain, QSslError::UnableToGetLocalIssuerCertificate,
             QSslError::UnableToGetIssuerCertificate, QSslError::CertificateUntrusted, QSslError::UnableToVerifyFirstCertificate}))
        //% "The server's certificate is not from an authority the console trusts: the connection was refused."
        return qtTrId("web_tls_untrusted");
    //% "The server's certificate could not be verified: the connection was refused."
    return qtTrId("web_tls_failed");
}

// Extra CA certificates of the deployment, trusted together with the system ones.
QSslConfiguration sslConfiguration()
{
    static QByteArray cachedPem;
    static QSslConfiguration cached;
    static bool haveCached = false;
    const QByteArray &pem = DeploymentSettings::current().tlsCaPem;
    if (!haveCached || pem != cachedPem) {
        cached = QSslConfiguration::defaultConfiguration();
        if (!pem.isEmpty()) {
            // Adding certificates switches off the on-demand loading of the system roots, so
            // they are put in explicitly.
            QList<QSslCertificate> cas = QSslConfiguration::systemCaCertificates();
            cas += QSslCertificate::fromData(pem, QSsl::Pem);
            cached.setCaCertificates(cas);
        }
        cachedPem = pem;
        haveCached = true;
    }
    return cached;
}

// Maps one answer of getURL/postURL to the envelope.
QJsonObject toEnvelope(const RawAnswer &raw, int otherSuccessRet, bool emptyBodyIsApiException)
{
    // Still "ret" -1, as for any transport failure, with a text that says what to look at.
    if (raw.error != QNetworkReply::NoError && raw.timedOut)
        return Manager::envelope(-1, timeoutText(raw.limit));
    if (raw.error != QNetworkReply::NoError && !raw.sslErrors.isEmpty())
        return Manager::envelope(-1, certificateText(raw.sslErrors));
    if (!transportOk(raw))
        return Manager::envelope(-1, unknownErrText());
    if (raw.status != 200)
        return Manager::envelope(otherSuccessRet, networkErrText() + QStringLiteral("\uFF1A") + QString::number(raw.status));
    if (raw.fault == ContentDecoder::Fault::Unsupported)
        return Manager::envelope(-1, Manager::unsupportedEncodingText(raw.contentEncoding));
    if (raw.fault != ContentDecoder::Fault::None)
        return Manager::envelope(-1, unknownErrText());
    QByteArray body = raw.body;
    if (body.isEmpty() && emptyBodyIsApiException)
        body = QByteArrayLiteral(R"({"ret": -1, "msg": "api exception"})");
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return Manager::envelope(-1, unknownErrText());
    return doc.object();
}

bool saysSessionOver(const QJsonObject &answer)
{
    const QJsonValue value = answer.value(QStringLiteral("ret"));
    if (value.isUndefined())
        return false;
    const int ret = Conv::intVal(value);
    return ret == -4 || ret == -999;
}

// Completes once the objects deleted later (deleteLater) before it started are gone: an object
// deleted later after them is gone after them. Resumes from the event loop, never inside a
// destructor.
struct PendingDeletes {
    QObject *context;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) const
    {
        auto *marker = new QObject;
        QObject::connect(marker, &QObject::destroyed, context, [ctx = context, waiter] {
            QMetaObject::invokeMethod(ctx, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        });
        marker->deleteLater();
    }
    void await_resume() const noexcept {}
};

QByteArray nonNull(const QByteArray &value)
{
    // An empty but non-null value keeps the header on the wire.
    return value.isNull() ? QByteArray("") : value;
}

} // namespace

Manager::Manager()
    : mainChannel(QStringLiteral("vorlink/main.channel")),
      eventChannel(QStringLiteral("vorlink/main.event")),
      m_account(new AccountState(this)),
      m_network(new QNetworkAccessManager(this))
{
    connect(m_account, &AccountState::sessionStarted, this, &Manager::beginSession);
    connect(m_account, &AccountState::sessionStopped, this, &Manager::endSession);
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    m_network->setCookieJar(new NoCookieJar(m_network));
    qAddPostRoutine(&Manager::endWithApplication);
}

void Manager::endWithApplication()
{
    _getInstance()->closeNetwork();
}

void Manager::closeNetwork()
{
    // Qt serves the sockets on a thread of its own, which nothing else stops: left running, it
    // goes on reconnecting and failing requests in flight while the libraries' globals are being
    // destroyed at exit. No event loop runs any more to carry an answer, so every request still in
    // flight is ended here (abort() finishes it at once and its caller resumes with a failure;
    // one that starts another request as it resumes sees that one ended too), the ended replies
    // are deleted, and then the thread is joined. The deletion matters: the thread may still be
    // waiting to call back into a reply (to rewind an upload), and would never end otherwise.
    for (;;) {
        QList<QPointer<QNetworkReply>> running;
        for (QNetworkReply *reply : m_network->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly)) {
            if (reply->isRunning())
                running.append(reply);
        }
        if (running.isEmpty())
            break;
        for (const QPointer<QNetworkReply> &reply : std::as_const(running)) {
            if (reply)
                reply->abort();
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_network->clearConnectionCache();
}

Manager *Manager::_getInstance()
{
    // Lives until the process ends: a request in flight must never lose its network manager.
    static Manager *instance = new Manager;
    return instance;
}

void Manager::init()
{
    _getInstance();
}

QString Manager::apiRoot()
{
    return DeploymentSettings::current().apiRoot();
}

std::chrono::milliseconds Manager::requestTimeout()
{
    return currentLimit();
}

QString Manager::rootUrl(const QString &path)
{
    return apiRoot() + path;
}

QString Manager::encodeQueryValue(const QVariant &value)
{
    QString text;
    if (!value.isValid() || value.isNull())
        text = QStringLiteral("null");
    else if (value.typeId() == QMetaType::Bool)
        text = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    else
        text = value.toString();
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString Manager::GET_API_URL(const QString &method, const ApiParams &params)
{
    QString url = apiRoot() + QStringLiteral("/api.php?method=") + encodeQueryValue(method);
    for (const auto &[key, value] : params)
        url += QLatin1Char('&') + QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=') + encodeQueryValue(value);
    return url;
}

bool Manager::isSuccess(const QJsonObject &answer)
{
    const QJsonValue ret = answer.value(QLatin1String("ret"));
    return !ret.isUndefined() && Conv::intVal(ret) == 0;
}

QJsonObject Manager::envelope(int ret, const QString &msg)
{
    QJsonObject o;
    o.insert(QStringLiteral("ret"), ret);
    o.insert(QStringLiteral("msg"), msg);
    return o;
}

void Manager::beginSession()
{
    m_sessionEnded = false;
}

void Manager::endSession()
{
    ++m_session;
    m_sessionEnded = true;
}

QCoro::Task<QJsonObject> Manager::settle(quint64 session, QJsonObject answer)
{
    if (session == m_session && !saysSessionOver(answer))
        co_return answer;
    if (session == m_session && !m_sessionEnded) {
        // The session is over. The account fields stay; the next sign-in overwrites them.
        ++m_session;
        m_sessionEnded = true;
        Q_EMIT sessionEnded();
    }
    // A screen the shell closed is deleted before its request answers.
    co_await PendingDeletes{this};
    co_return envelope(-1, needReloginText());
}

QString Manager::accLangOrDefault() const
{
    const QString lang = m_account->lang();
    return !lang.isEmpty() ? lang : QStringLiteral("en");
}

QNetworkRequest Manager::baseRequest(const QString &url) const
{
    // The address is already percent-encoded (GET_API_URL); QUrl keeps those escapes.
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    if (request.url().scheme() == QStringLiteral("https"))
        request.setSslConfiguration(sslConfiguration());
    return request;
}

void Manager::setApiHeaders(QNetworkRequest &request, Accept accept, const QString &accLang) const
{
    // Exactly these five, in this order, with these names.
    request.setRawHeader(QByteArrayLiteral("authorization"), nonNull(m_account->jwt().toUtf8()));
    request.setRawHeader(QByteArrayLiteral("accept"),
                         accept == Accept::Json ? QByteArrayLiteral("application/json") : QByteArrayLiteral("text/plain"));
    request.setRawHeader(QByteArrayLiteral("accLang"), nonNull(accLang.toUtf8()));
    request.setRawHeader(QByteArrayLiteral("appLang"), UiLanguage::code().toUtf8());
    request.setRawHeader(QByteArrayLiteral("mpIdx"), QByteArrayLiteral("1"));
}

QCoro::Task<QJsonObject> Manager::getURL(QString url, std::optional<QString> accLang)
{
    QNetworkRequest request = baseRequest(url);
    setApiHeaders(request, Accept::Json, accLang ? *accLang : accLangOrDefault());
    acceptOurEncodings(request);
    const quint64 session = m_session;
    const RawAnswer raw = co_await finish(m_network->get(request), requestTimeout());
    co_return co_await settle(session, toEnvelope(raw, -1, true));
}

QCoro::Task<QJsonObject> Manager::postRaw(QString url, QByteArray body, bool jsonContentType)
{
    QNetworkRequest request = baseRequest(url);
    setApiHeaders(request, Accept::Json, QStringLiteral("en"));
    acceptOurEncodings(request);
    const quint64 session = m_session;
    QNetworkReply *reply = nullptr;
    if (jsonContentType) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        reply = m_network->post(request, body);
    } else {
        // post() would add a form content type of its own.
        reply = m_network->sendCustomRequest(request, QByteArrayLiteral("POST"), body);
    }
    const RawAnswer raw = co_await finish(reply, requestTimeout());
    co_return co_await settle(session, toEnvelope(raw, -2, false));
}

QCoro::Task<QJsonObject> Manager::postURL(QString url, QJsonObject body)
{
    co_return co_await postRaw(std::move(url), QJsonDocument(body).toJson(QJsonDocument::Compact), true);
}

QCoro::Task<QJsonObject> Manager::postURL(QString url, QString body)
{
    co_return co_await postRaw(std::move(url), body.toUtf8(), true);
}

QCoro::Task<QJsonObject> Manager::postURL(QString url, QList<int> body)
{
    QByteArray text("[");
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += QByteArray::number(body.at(i));
    }
    text += ']';
    co_return co_await postRaw(std::move(url), text, false);
}

QCoro::Task<QString> Manager::getContentFromURL(QString url)
{
    co_return co_await getContentFromURL(std::move(url), {}, nullptr);
}

QCoro::Task<QString> Manager::getContentFromURL(QString url, std::function<void(qint64, qint64)> onProgress,
                                                const QObject *cancelWith)
{
    QCoro::Task<std::optional<QString>> fetch = tryGetContentFromURL(std::move(url), std::move(onProgress), cancelWith);
    const std::optional<QString> text = co_await std::move(fetch);
    co_return text.value_or(QString());
}

QCoro::Task<std::optional<QString>> Manager::tryGetContentFromURL(QString url, std::function<void(qint64, qint64)> onProgress,
                                                                  const QObject *cancelWith)
{
    QNetworkRequest request = baseRequest(url);
    setApiHeaders(request, Accept::Text, accLangOrDefault());
    acceptOurEncodings(request);
    limitPauses(request);
    QNetworkReply *reply = m_network->get(request);
    if (onProgress) {
        connect(reply, &QNetworkReply::downloadProgress, reply,
                [onProgress = std::move(onProgress)](qint64 received, qint64 total) { onProgress(received, total); });
    }
    if (cancelWith) {
        // Queued: the waiting caller resumes on a later turn, never inside the destructor of
        // whatever owned `cancelWith`.
        connect(cancelWith, &QObject::destroyed, reply, &QNetworkReply::abort, Qt::QueuedConnection);
    }
    const RawAnswer raw = co_await finish(reply);
    if (!transportOk(raw) || raw.status != 200 || raw.fault != ContentDecoder::Fault::None)
        co_return std::nullopt;
    co_return QString::fromUtf8(raw.body);
}

QCoro::Task<std::optional<QJsonValue>> Manager::getJsonViaPost(QString url, QString text)
{
    QNetworkRequest request = baseRequest(url);
    // Only the encodings, which the network layer would otherwise name (and undo) itself.
    acceptOurEncodings(request);
    // A custom verb: post() would add a content type, and this request carries no header of ours.
    const RawAnswer raw =
        co_await finish(m_network->sendCustomRequest(request, QByteArrayLiteral("POST"), text.toUtf8()), requestTimeout());
    if (!transportOk(raw) || raw.status != 200 || raw.fault != ContentDecoder::Fault::None)
        co_return std::nullopt;
    // Wrapped in an array so that a bare number, text or literal decodes too.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson('[' + raw.body + ']', &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        co_return std::nullopt;
    co_return doc.array().at(0);
}

QCoro::Task<bool> Manager::downloadOctetFromURL(QString url, QString path, std::function<void(int)> onProgress,
                                               QPointer<QObject> cancelWith)
{
    const DownloadResult result = co_await downloadFile(std::move(url), std::move(path), -1, std::move(onProgress),
                                                        std::move(cancelWith));
    co_return result.ok();
}

QCoro::Task<DownloadResult> Manager::downloadFile(QString url, QString path, qint64 expectedLength,
                                                  std::function<void(int)> onProgress, QPointer<QObject> cancelWith)
{
    QNetworkRequest request = baseRequest(url);
    acceptOurEncodings(request);
    limitPauses(request);
    ReplyPtr reply(m_network->get(request));
    if (cancelWith) {
        QNetworkReply *r = reply.get();
        connect(cancelWith.get(), &QObject::destroyed, r, [r] { r->abort(); });
    }
    // A body may expand up to what was promised and then as much again (a recording of today
    // grows between its size check and its download), never without end.
    const qint64 maxDecoded = expectedLength >= 0 ? std::max(2 * expectedLength, expectedLength + kDownloadSlack)
                                                  : kMaxDownloadWithoutLength;
    QFile file(path);
    bool writeFailed = false;
    QByteArray contentEncoding;
    std::unique_ptr<ContentDecoder> decoder;
    const ContentDecoder::Sink toFile = [&](QByteArrayView piece) {
        if (!file.isOpen() && !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            writeFailed = true;
            return false;
        }
        if (file.write(piece.data(), piece.size()) != piece.size()) {
            writeFailed = true;
            return false;
        }
        return true;
    };
    auto is200 = [&reply] { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200; };
    auto drain = [&] {
        const QByteArray chunk = reply->isOpen() ? reply->readAll() : QByteArray();
        if (!is200())
            return;
        if (!decoder) {
            contentEncoding = reply->rawHeader(QByteArrayLiteral("content-encoding"));
            decoder = std::make_unique<ContentDecoder>(ContentDecoder::codingOf(contentEncoding), maxDecoded);
        }
        if (!decoder->feed(chunk, toFile) && reply->isRunning()) {
            // Nothing more is wanted. Queued: aborting here would end the reply inside its own signal.
            QMetaObject::invokeMethod(reply.get(), &QNetworkReply::abort, Qt::QueuedConnection);
        }
    };
    connect(reply.get(), &QIODevice::readyRead, reply.get(), drain);
    if (onProgress) {
        // Bytes on the wire against the length announced for them: compressed or not, the share
        // is right.
        connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(), [onProgress](qint64 received, qint64 total) {
            if (total > 0)
                onProgress(int(received * 100 / total));
        });
    }
    co_await reply.get();
    reply->disconnect();
    DownloadResult result;
    if (is200())
        drain();
    const ContentDecoder::Fault fault = decoder ? decoder->fault() : ContentDecoder::Fault::None;
    // A refused body was aborted on purpose: its own reason comes before the abort's.
    if (fault == ContentDecoder::Fault::Unsupported) {
        result.failure = DownloadResult::Failure::UnsupportedEncoding;
        result.message = unsupportedEncodingText(contentEncoding);
    } else if (fault == ContentDecoder::Fault::TooLarge) {
        result.failure = DownloadResult::Failure::TooLarge;
    } else if (fault != ContentDecoder::Fault::None) {
        result.failure = DownloadResult::Failure::Damaged;
    } else if (writeFailed) {
        result.failure = DownloadResult::Failure::Write;
    } else if (reply->error() != QNetworkReply::NoError || !is200()) {
        result.failure = DownloadResult::Failure::Transfer;
    } else if (decoder && !decoder->finish()) {
        result.failure = DownloadResult::Failure::Damaged; // the stream stopped before its end
    } else {
        const qint64 onWire = decoder ? decoder->encodedBytes() : 0;
        const qint64 decoded = decoder ? decoder->decodedBytes() : 0;
        // A connection closed before the announced length is a cut download, not a file; the
        // length counts the bytes as sent, before their encoding is undone.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() != onWire)
            result.failure = DownloadResult::Failure::Cut;
        // Less than the size check promised is a cut file or one whose encoding was not undone.
        else if (expectedLength >= 0 && decoded < expectedLength)
            result.failure = DownloadResult::Failure::Short;
        // An empty body still gives an (empty) file.
        else if (!file.isOpen() && !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            result.failure = DownloadResult::Failure::Write;
    }
    if (file.isOpen() && !file.flush())
        result.failure = result.ok() ? DownloadResult::Failure::Write : result.failure;
    file.close();
    if (!result.ok())
        QFile::remove(path);
    co_return result;
}

QString Manager::unsupportedEncodingText(const QByteArray &contentEncoding)
{
    //% "The server sent the data in an encoding the console cannot read (%1)."
    // The server's words are shown as plain, printable text, and not too much of it.
    QString name;
    for (const char c : contentEncoding.left(40))
        if (c >= 0x20 && c < 0x7F)
            name += QLatin1Char(c);
    return qtTrId("web_unsupported_encoding").arg(name.trimmed());
}

} // namespace vorlink
