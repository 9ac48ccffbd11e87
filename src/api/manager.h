#pragma once
// The console's transport: the one network manager every web API request goes through (headers,
// time limits, content decoding, downloads), the signed-in account it sends with, and the two
// host-window channels. The typed requests themselves are WebApi's (web_api.h).
// Requests never throw: each answers with one JSON envelope {"ret", "msg", ...}; a negative
// "ret" with a user text stands for a transport or decoding failure. An answer whose "ret" is -4
// or -999 ends the session: Manager reports it once (sessionEnded) and the shell alone returns
// to sign-in; this layer never navigates.
//
// Thread: UI thread only. Requests may overlap; nothing is queued. The object lives for the
// whole run, so a request never outlives it; callers re-check their own screen after awaiting.
// When the application object goes away, requests still in flight end there as transport
// failures and Qt's network thread is stopped, before any library tears down its globals.
// The session credential (jwt) and password digests are never logged or written anywhere.

#include "account_state.h"
#include "method_channel.h"
#include "records.h"
#include "web_api.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class QNetworkAccessManager;
class QNetworkRequest;

namespace vorlink {

// Ordered query parameters: texts, integers or none (a null QVariant is written as "null").
using ApiParams = QList<std::pair<QString, QVariant>>;

// How a file download ended.
struct DownloadResult {
    enum class Failure {
        None,
        Transfer,            // no answer, a status other than 200, or cancelled
        Cut,                 // fewer bytes than the announced length arrived
        Short,               // the decoded file is shorter than the length it was to have
        Damaged,             // the compressed body is not a whole, valid stream
        TooLarge,            // the compressed body expands beyond any sensible size
        UnsupportedEncoding, // a content encoding the console does not read
        Write,               // the file could not be written
    };
    Failure failure = Failure::None;
    QString message; // a text for the user that says more than "failed" (only some failures)
    bool ok() const { return failure == Failure::None; }
};

class Manager : public QObject {
    Q_OBJECT
public:
    static Manager *_getInstance();

    // Start-up: makes the transport.
    static void init();

    // Origin of the deployment settings + "/api/mini". Fixed for the run.
    static QString apiRoot();
    // How long a request may take (see below): the deployment's apiTimeout.
    static std::chrono::milliseconds requestTimeout();

    // The signed-in account. Its sign-in starts a session and its sign-out ends one (below).
    AccountState *account() const { return m_account; }
    // The web API, one typed function per method, sent through this object.
    const WebApi *api() const { return &m_api; }

    // The host window's channels: "didi" is sent on mainChannel; "RESTART_RECORD_AND_PLAY"
    // arrives on eventChannel.
    const MethodChannel mainChannel;
    const MessageChannel eventChannel;

    // apiRoot + "/api.php?method=" + method, then "&key=value" per parameter in order, each
    // value percent-encoded as a UTF-8 query component.
    static QString GET_API_URL(const QString &method, const ApiParams &params = {});
    // apiRoot + path (for "/login.php" and the other addresses outside "/api.php").
    static QString rootUrl(const QString &path);
    // One query component: "&", "=", "#", "+", blanks and non-ASCII text survive the trip.
    static QString encodeQueryValue(const QVariant &value);

    // Every request has a time limit (the deployment's apiTimeout): getURL, postURL and
    // getJsonViaPost give up when the whole answer has not come within it, and answer {"ret": -1}
    // with "The server did not answer within N seconds."; the fetches and downloads below give up
    // when nothing arrives for that long. A refused server certificate answers {"ret": -1} with a
    // text naming why (another address, expired, not from a trusted authority).
    //
    // Every request asks for "accept-encoding: gzip, deflate" and undoes that coding itself
    // (ContentDecoder); a body in any other coding, damaged, or expanding past 32 MiB is a
    // failure. getURL and postURL then answer {"ret": -1} with unsupportedEncodingText for an
    // unknown coding and the "unknown_err" text otherwise.
    //
    // GET; `accLang` overrides the language header for this call.
    QCoro::Task<QJsonObject> getURL(QString url, std::optional<QString> accLang = std::nullopt);
    // POST with a JSON object (as JSON text, "application/json").
    QCoro::Task<QJsonObject> postURL(QString url, QJsonObject body);
    // POST with a text sent unchanged ("application/json"; callers pass JSON text).
    QCoro::Task<QJsonObject> postURL(QString url, QString body);
    // POST with a list of integers as "[1, 2, 3]", no content type.
    QCoro::Task<QJsonObject> postURL(QString url, QList<int> body);
    // GET of a full address from an earlier answer; the body text, or "" on any failure.
    QCoro::Task<QString> getContentFromURL(QString url);
    // The same, reporting progress as (bytes received, bytes in all or -1 when not announced),
    // and given up (answering "") as soon as `cancelWith` is destroyed: a screen that goes away
    // stops its download.
    QCoro::Task<QString> getContentFromURL(QString url, std::function<void(qint64, qint64)> onProgress,
                                           const QObject *cancelWith);
    // The same, telling a failure (no answer, a status other than 200, given up) apart from an
    // empty body: nullopt then.
    QCoro::Task<std::optional<QString>> tryGetContentFromURL(QString url, std::function<void(qint64, qint64)> onProgress,
                                                             const QObject *cancelWith);
    // POST of `text` to a full address, with no headers of our own; the decoded JSON value on
    // status 200, nullopt on any failure.
    QCoro::Task<std::optional<QJsonValue>> getJsonViaPost(QString url, QString text);
    // GET with the single header "accept-encoding: gzip, deflate", the body written to `path`
    // with its content encoding undone. Progress is reported as received * 100 / total (only when
    // the server announces a total). True when the final status is 200 and the file is whole; on
    // any failure false, and no partial file is left behind. Deleting `cancelWith` (when given)
    // aborts the transfer, which then ends as a failure.
    QCoro::Task<bool> downloadOctetFromURL(QString url, QString path, std::function<void(int)> onProgress = {},
                                           QPointer<QObject> cancelWith = {});
    // The same, saying why it failed. A file is whole when its bytes arrived as announced, a
    // compressed body decoded to its end, and (with `expectedLength` >= 0) it is at least as long
    // as that; it may be longer, as a recording grows during its day. A compressed body may
    // expand to twice the expected length (or 16 MiB beyond it), or 512 MiB when none is known.
    QCoro::Task<DownloadResult> downloadFile(QString url, QString path, qint64 expectedLength = -1,
                                             std::function<void(int)> onProgress = {},
                                             QPointer<QObject> cancelWith = {});
    // "The server sent the data in an encoding the console cannot read (NAME)."
    static QString unsupportedEncodingText(const QByteArray &contentEncoding);


    // The one network manager of the run.
    QNetworkAccessManager *network() const { return m_network; }

    // --- Session. Screens: after each co_await of a request, stop when the QPointer to the screen is null; a reply
    // of an ended session is the "need_relogin" failure and comes after the shell has deleted the screens it closed.
    //
    // Run by the account's sign-in: the next session end is reported again. The account's
    // sign-out ends the session: replies of the old session become failures like those of an
    // expired one, and nothing is reported (the caller navigates).
    void beginSession();

    // The failure envelopes.
    static QJsonObject envelope(int ret, const QString &msg);
    // True when an answer says success: it holds "ret" and "ret" reads as 0. An answer without
    // "ret" is a failure.
    static bool isSuccess(const QJsonObject &answer);

Q_SIGNALS:
    // The server no longer accepts the session (an answer with "ret" -4 or -999). Emitted once
    // per session, before the request that saw it answers; the shell returns to sign-in on it.
    void sessionEnded();

private:
    Manager();
    // Ends the network with the application: see the note at the top.
    static void endWithApplication();
    void closeNetwork();
    enum class Accept { Json, Text };
    void setApiHeaders(QNetworkRequest &request, Accept accept, const QString &accLang) const;
    QNetworkRequest baseRequest(const QString &url) const;
    QCoro::Task<QJsonObject> postRaw(QString url, QByteArray body, bool jsonContentType);
    QString accLangOrDefault() const;
    void endSession();
    // The envelope a request of `session` answers with, once the session-end rules are applied.
    QCoro::Task<QJsonObject> settle(quint64 session, QJsonObject answer);

    AccountState *const m_account;
    QNetworkAccessManager *m_network;
    const WebApi m_api{this};
    quint64 m_session = 0;       // changes whenever a session ends
    bool m_sessionEnded = false; // ended and not begun again: no second report
};

} // namespace vorlink

