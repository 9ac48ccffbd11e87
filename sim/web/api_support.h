#pragma once
// What every web API handler of the simulated service shares: the request as the handlers see
// it, refusals, the two-language answer texts, strict parameter readers and JSON helpers.
// Thread: the server's thread.

#include "../data/sim_store.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <exception>
#include <optional>

namespace vorlink::sim {

enum class Text {
    Success, LoginOk, LoginFailed, NeedLogin, UnknownMethod, MissingParam, InvalidParam, InvalidBody,
    DeviceNotFound, GroupNotFound, NotMember, InvalidCode, ImeiUnknown, ImeiBound, DeviceAdded, Saved,
    Deleted, CmdSent, DeviceOffline, GroupsCreated, TooManyGroups, RemindSent, PwdWrong, PwdChanged,
    AccountExists, Registered, ResetMailSent, NoRecipients, MessageSent, DomesticCard, PermissionExpired,
    ServerBusy, MessageNotFound, AlreadyMember, CodeCreated, Verified, TooLong, TooManyAttempts, TooManyResets,
    WrongVerb,
};

// The text in English, or in Chinese for "zh"; %1 is replaced by arg.
QString text(Text id, const QString &lang, const QString &arg = {});

// Thrown by a handler to answer with a failure envelope; the dispatcher catches it.
class Refusal : public std::exception
{
public:
    Refusal(int ret, Text id, QString arg = {}) : ret(ret), id(id), arg(std::move(arg)) {}
    const char *what() const noexcept override { return "refused"; }
    int ret;
    Text id;
    QString arg;
};

// One web API request, decoded.
struct ApiContext {
    QString path;
    QByteArray verb;                 // the HTTP method: "GET", "POST", ...
    QMap<QString, QString> params;   // query values, percent-decoded; the first of repeated keys
    QByteArray body;
    QString lang = QStringLiteral("en");   // from "accLang"
    QString authorization;
    std::optional<QByteArray> acceptEncoding;  // every "accept-encoding" value, joined; nullopt when none
    QHostAddress localAddress;             // the address the client reached us at
    QHostAddress peerAddress;              // the client's address
    qint64 now = 0;
    std::optional<Account> account;        // set by the dispatcher for signed-in methods

    const Account &acct() const { return *account; }
    QString msg(Text id, const QString &arg = {}) const { return text(id, lang, arg); }

    bool has(const QString &name) const { return params.contains(name); }
    // The value, required unless a default is given; refused when longer than maxLength.
    QString str(const QString &name, int maxLength = 256) const;
    QString strOr(const QString &name, const QString &fallback, int maxLength = 256) const;
    // A decimal integer (optional sign, digits only) within [min, max].
    qint64 integer(const QString &name, qint64 min, qint64 max) const;
    // A list of decimal integers separated by sep; empty items are skipped.
    QList<qint64> intList(const QString &name, QChar sep, int maxItems = 1000) const;
    // A "yyyy-MM-dd" day.
    QDate date(const QString &name) const;
    // A 32-character hexadecimal digest, returned in lower case.
    QString digest(const QString &name) const;
    // The body as a JSON array of integers (or integer texts).
    QList<qint64> bodyIntArray(int maxItems = 1000) const;
};

QJsonObject envelope(const ApiContext &ctx, Text id, const QString &arg = {});

// Dates the service writes are China Standard Time texts: "2024-03-01 23:30:00".
QString cstText(qint64 unixSeconds);
// "yyyy-MM-dd" of a local day.
QString dayText(QDate day);

// A JSON value for an optional text: null when empty.
QJsonValue textOrNull(const QString &s);

bool isEmailAddress(const QString &s);
bool isPlainText(const QString &s);   // no control characters

} // namespace vorlink::sim
