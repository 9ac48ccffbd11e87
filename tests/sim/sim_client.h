/*
 * Drives the simulator over HTTP: addresses are built from the service's API origin, each request
 * goes through a single QNetworkAccessManager, and the caller's thread blocks in a local event
 * loop until the reply ends, then gets back the status, body and parsed JSON. login() sends an MD5
 * digest of the password and returns the JWT that later get() and post() calls send as their
 * "authorization" header. The client holds a reference to the service, which must outlive it.
 * testConfig() gives a configuration that lets several simulators run at once.
 */
#pragma once
// Speaks to a vorlink-sim started inside the test the way the console does: the API address is
// apiRoot + "/api.php?method=..." with percent-encoded values, and every request carries the
// five headers "authorization", "accept", "accLang", "appLang", "mpIdx" in that order.

#include "sim_service.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <utility>

namespace simtest {

using Params = QList<std::pair<QString, QString>>;

struct Reply {
    // Stays 0 when no HTTP status was received, such as after a connection failure or a timeout.
    int status = 0;
    QByteArray body;
    QJsonObject json;     // the body as a JSON object, when it is one
    bool isObject = false;
    // -9999 when "ret" is missing or not a number, which tells a reply without a code apart from
    // any real one.
    int ret() const { return json.value(QStringLiteral("ret")).toInt(-9999); }
    QString msg() const { return json.value(QStringLiteral("msg")).toString(); }
};

class SimClient
{
public:
    explicit SimClient(vorlink::sim::SimService &service) : m_service(service) {}

    QString apiRoot() const { return m_service.apiOrigin() + QStringLiteral("/api/mini"); }

    // Only the values are percent-encoded; the method and the keys are appended as given, so
    // apiUrl("x", {{"a", "b c"}}) ends in "/api.php?method=x&a=b%20c".
    QString apiUrl(const QString &method, const Params &params = {}) const
    {
        QString url = apiRoot() + QStringLiteral("/api.php?method=") + method;
        for (const auto &[k, v] : params)
            url += QLatin1Char('&') + k + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(v));
        return url;
    }

    QString directUrl(const QString &path, const Params &params = {}) const
    {
        // The first parameter follows a '?' and every later one an '&'; with no parameters the
        // path is left as given.
        QString url = apiRoot() + path;
        QChar sep = QLatin1Char('?');
        for (const auto &[k, v] : params) {
            url += sep + k + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(v));
            sep = QLatin1Char('&');
        }
        return url;
    }

    Reply get(const QString &url, const QString &jwt = {}, const QString &accLang = QStringLiteral("en"),
              const QByteArray &accept = "application/json")
    {
        return send("GET", url, jwt, accLang, accept, {});
    }
    Reply post(const QString &url, const QByteArray &body, const QString &jwt = {})
    {
        return send("POST", url, jwt, QStringLiteral("en"), "application/json", body);
    }
    // POST with no headers of its own, as the recording size check is sent.
    Reply postBare(const QString &url, const QByteArray &body)
    {
        QNetworkRequest req{QUrl(url)};
        return wait(m_nam.post(req, body));
    }

    // POST of an HTML form, as a browser sends it.
    Reply postForm(const QString &url, const QByteArray &body)
    {
        QNetworkRequest req{QUrl(url)};
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
        return wait(m_nam.post(req, body));
    }

    Reply send(const QByteArray &verb, const QString &url, const QString &jwt, const QString &accLang,
               const QByteArray &accept, const QByteArray &body)
    {
        QNetworkRequest req{QUrl(url)};
        // Set even when there is no token, so an anonymous request carries an empty
        // "authorization" header instead of none.
        req.setRawHeader("authorization", jwt.toUtf8());
        req.setRawHeader("accept", accept);
        req.setRawHeader("accLang", accLang.toUtf8());
        req.setRawHeader("appLang", "en");
        req.setRawHeader("mpIdx", "1");
        // Only "POST" sends a body with a JSON content type; any other verb sends a GET.
        if (verb == "POST") {
            req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
            return wait(m_nam.post(req, body));
        }
        return wait(m_nam.get(req));
    }

    QString login(const QString &user, const QString &password = QStringLiteral("vorlink1"))
    {
        // The password travels as the hex MD5 of its UTF-8 bytes, not as plain text.
        const QString digest = QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex());
        const Reply r = get(directUrl(QStringLiteral("/login.php"),
                                      {{QStringLiteral("username"), user}, {QStringLiteral("pwd"), digest},
                                       {QStringLiteral("type"), QStringLiteral("1")}, {QStringLiteral("isToC"), QStringLiteral("1")},
                                       {QStringLiteral("appv"), QStringLiteral("0.1.0")}, {QStringLiteral("appp"), QStringLiteral("WIN")}}));
        // Empty when the login failed or the reply was not a JSON object carrying "jwt".
        return r.json.value(QStringLiteral("jwt")).toString();
    }

private:
    Reply wait(QNetworkReply *reply)
    {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // After 20 seconds the loop quits anyway, and the reply is read as it stands, so the
        // status can be 0 and the body empty.
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        // A reply that has already finished will not emit finished again, and waiting for it would
        // then last the full timeout.
        if (!reply->isFinished())
            loop.exec();
        Reply r;
        r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        r.body = reply->readAll();
        // A body that is not a JSON object leaves isObject false and json empty, while the raw
        // bytes stay in body.
        const QJsonDocument doc = QJsonDocument::fromJson(r.body);
        r.isObject = doc.isObject();
        r.json = doc.object();
        // Deleted once control returns to an event loop, after its data has been copied into the
        // Reply.
        reply->deleteLater();
        return r;
    }

    vorlink::sim::SimService &m_service;
    QNetworkAccessManager m_nam;
};

inline vorlink::sim::SimConfig testConfig()
{
    vorlink::sim::SimConfig c;
    c.httpPort = 0;
    c.webPort = 0;
    c.dbPath = QStringLiteral(":memory:");
    c.talkTcpPort = 0;   // any free ports: tests run side by side
    c.talkUdpPort = 0;
    return c;
}

} // namespace simtest
