#include "manager.h"

#include "common_core.h"
#include "conv.h"
#include "deployment_settings.h"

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
#include <QUrl>

#include <QCoro/QCoroNetworkReply>

#include <coroutine>
#include <memory>

namespace vorlink {

namespace {

constexpr int kMaxRedirects = 5;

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
    QByteArray body;
};

// Waits for the reply; the reply is gone afterwards. The manager outlives every reply, so the
// wait always ends.
QCoro::Task<RawAnswer> finish(QNetworkReply *r)
{
    ReplyPtr reply(r);
    co_await reply.get();
    RawAnswer raw;
    raw.error = reply->error();
    raw.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    raw.body = reply->readAll();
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
    if (!transportOk(raw))
        return Manager::envelope(-1, unknownErrText());
    if (raw.status != 200)
        return Manager::envelope(otherSuccessRet, networkErrText() + QStringLiteral("\uFF1A") + QString::number(raw.status));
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

void EventBus::fire(const CustomerEvent &event)
{
    QMetaObject::invokeMethod(this, [this, event] { Q_EMIT fired(event); }, Qt::QueuedConnection);
}

quint32 Manager::clrTitle = 0xCC000000;
quint32 Manager::clrSubTitle = 0x80000000;

Manager::Manager()
    : mainChannel(QStringLiteral("vorlink/main.channel")),
      eventChannel(QStringLiteral("vorlink/main.event")),
      eventBus(new EventBus(this)),
      m_network(new QNetworkAccessManager(this))
{
    qRegisterMetaType<CustomerEvent>();
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    m_network->setCookieJar(new NoCookieJar(m_network));
    // A group renamed anywhere is renamed in the shared list, and so in every view of it.
    connect(eventBus, &EventBus::fired, &groupList, [this](const CustomerEvent &event) {
        if (event.type == CustomerEvent::EVT_GROUP_NAME_CHANGED)
            groupList.rename(event.id, event.name);
    });
}

Manager *Manager::_getInstance()
{
    // Lives until the process ends: a request in flight must never lose its network manager.
    static Manager *instance = new Manager;
    return instance;
}

void Manager::init()
{
    clrTitle = 0xCC000000;
    clrSubTitle = 0x80000000;
    _getInstance();
}

QString Manager::apiRoot()
{
    return DeploymentSettings::current().apiRoot();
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

QString Manager::GET_API_URL(const QString &method, const ApiParams &params) const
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
    userId = 0;
    username.reset();
    name.reset();
    jwt.reset();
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
    return lang && !lang->isEmpty() ? *lang : QStringLiteral("en");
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
    request.setRawHeader(QByteArrayLiteral("authorization"), nonNull(jwt.value_or(QString()).toUtf8()));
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
    const quint64 session = m_session;
    const RawAnswer raw = co_await finish(m_network->get(request));
    co_return co_await settle(session, toEnvelope(raw, -1, true));
}

QCoro::Task<QJsonObject> Manager::postRaw(QString url, QByteArray body, bool jsonContentType)
{
    QNetworkRequest request = baseRequest(url);
    setApiHeaders(request, Accept::Json, QStringLiteral("en"));
    const quint64 session = m_session;
    QNetworkReply *reply = nullptr;
    if (jsonContentType) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        reply = m_network->post(request, body);
    } else {
        // post() would add a form content type of its own.
        reply = m_network->sendCustomRequest(request, QByteArrayLiteral("POST"), body);
    }
    const RawAnswer raw = co_await finish(reply);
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
    if (!transportOk(raw) || raw.status != 200)
        co_return std::nullopt;
    co_return QString::fromUtf8(raw.body);
}

QCoro::Task<std::optional<QJsonValue>> Manager::getJsonViaPost(QString url, QString text)
{
    const QNetworkRequest request = baseRequest(url);
    // A custom verb: post() would add a content type, and this request carries no header of ours.
    const RawAnswer raw = co_await finish(m_network->sendCustomRequest(request, QByteArrayLiteral("POST"), text.toUtf8()));
    if (!transportOk(raw) || raw.status != 200)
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
    QNetworkRequest request = baseRequest(url);
    request.setRawHeader(QByteArrayLiteral("accept-encoding"), QByteArrayLiteral("*"));
    ReplyPtr reply(m_network->get(request));
    if (cancelWith) {
        QNetworkReply *r = reply.get();
        connect(cancelWith.get(), &QObject::destroyed, r, [r] { r->abort(); });
    }
    QFile file(path);
    bool writeFailed = false;
    qint64 written = 0;
    auto is200 = [&reply] { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200; };
    auto drain = [&] {
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty() || writeFailed || !is200())
            return;
        if (!file.isOpen() && !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            writeFailed = true;
            return;
        }
        if (file.write(chunk) != chunk.size())
            writeFailed = true;
        written += chunk.size();
    };
    connect(reply.get(), &QIODevice::readyRead, reply.get(), drain);
    if (onProgress) {
        connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(), [onProgress](qint64 received, qint64 total) {
            if (total > 0)
                onProgress(int(received * 100 / total));
        });
    }
    co_await reply.get();
    reply->disconnect();
    bool ok = reply->error() == QNetworkReply::NoError && is200();
    if (ok) {
        drain();
        // A connection closed before the announced length is a cut download, not a file.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && !reply->hasRawHeader(QByteArrayLiteral("content-encoding"))
            && length.toLongLong() != written)
            ok = false;
        // An empty body still gives an (empty) file.
        if (!file.isOpen() && !writeFailed && !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            writeFailed = true;
    }
    if (file.isOpen())
        file.close();
    if (!ok || writeFailed) {
        QFile::remove(path);
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> Manager::getGroupList()
{
    const QJsonObject answer = co_await getURL(GET_API_URL(QStringLiteral("getUserGroupList")));
    if (!isSuccess(answer))
        co_return;
    const QJsonValue payload = answer.contains(QStringLiteral("result")) ? answer.value(QStringLiteral("result"))
                                                                         : answer.value(QStringLiteral("data"));
    QList<GROUP> groups;
    const QJsonArray items = payload.toArray();
    for (const QJsonValue &item : items)
        groups.append(GROUP::fromJson(item.toObject()));
    groupList = groups;
    notifyRefreshPage();
}

QCoro::Task<void> Manager::getAllCountry()
{
    if (!countryList.isEmpty())
        co_return;
    const QJsonObject answer = co_await getURL(rootUrl(QStringLiteral("/getCountry")));
    if (!isSuccess(answer) || !countryList.isEmpty())
        co_return;
    QList<COUNTRY> countries;
    const QJsonArray items = answer.value(QStringLiteral("result")).toArray();
    for (const QJsonValue &item : items)
        countries.append(COUNTRY::fromJson(item.toObject()));
    if (!countries.isEmpty() && countries.first().titleEn == QStringLiteral("China"))
        countries.removeFirst();
    countryList = countries;
}

void Manager::notifyRefreshPage()
{
    eventBus->fire(CustomerEvent{CustomerEvent::EVT_REFRESH_PAGE, 0, QString()});
}

bool Manager::isChineseAccount() const
{
    return lang && *lang == QStringLiteral("zh");
}

} // namespace vorlink
