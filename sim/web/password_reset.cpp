/*
 * Writes password reset links into the outbox and serves the two reset pages, the outbox and the
 * set-password page, through a path table. issueResetMail stores only the SHA-256 of a random
 * token, with a one-hour expiry, and writes the mail with its link to the outbox in one
 * transaction. The set-password page looks the token up by its hash on GET. On POST it checks the
 * token again and, in one transaction, spends it along with every other open link of the account,
 * stores the new password hash and deletes the account's sessions.
 */
#include "password_reset.h"

#include "../data/key_material.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRegularExpression>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace vorlink::sim {

namespace {

QString linkHash(const QString &token)
{
    // Only this hash is stored, so the token itself exists only in the outbox link; a submitted
    // token is hashed the same way to find its row.
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool isToken(const QString &token)
{
    // Tokens are 24 random bytes in lower-case hex, which is exactly 48 characters; anything else
    // is rejected before the store is queried.
    static const QRegularExpression re(u"^[0-9a-f]{48}$"_s);
    return re.match(token).hasMatch();
}

const char kStyle[] = R"(<style>
  body { max-width: 760px; margin: 32px auto; padding: 0 16px; font-family: "Noto Sans", Arial, sans-serif;
         line-height: 1.5; color: #223; }
  h1 { font-size: 22px; }
  .note { color: #667; font-size: 13px; }
  .mail { border: 1px solid #dde; border-radius: 8px; padding: 12px 16px; margin: 16px 0; }
  .meta { color: #667; font-size: 13px; }
  .mail pre { white-space: pre-wrap; font-family: inherit; margin: 8px 0; }
  label { display: block; margin: 12px 0 4px; }
  input[type=password] { width: 280px; padding: 6px 8px; font-size: 15px; }
  button { margin-top: 16px; padding: 8px 20px; font-size: 15px; background: #2196F3; color: white; border: 0; border-radius: 6px; }
  .error { color: #c62828; }
</style>)";

QByteArray page(const QString &title, const QString &content)
{
    // The title is escaped here but the content is not, so the callers in this file escape the
    // values they insert. The no-referrer tag keeps the token in the page address out of the
    // Referer header of requests the page makes.
    return (u"<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta name=\"referrer\" content=\"no-referrer\">\n<title>"_s
            + title.toHtmlEscaped() + u"</title>\n"_s + QString::fromLatin1(kStyle) + u"\n</head>\n<body>\n"_s + content
            + u"\n</body>\n</html>\n"_s)
        .toUtf8();
}

HttpReply html(int status, const QString &title, const QString &content)
{
    return HttpReply{status, "text/html; charset=utf-8", page(title, content)};
}

QString mailSubject(const QString &lang)
{
    // Any language other than "zh" gets the English text.
    return lang == u"zh"_s ? u"重置您的 VorLink 密码"_s : u"Reset your VorLink password"_s;
}

QString mailBody(const QString &lang, const Account &account)
{
    if (lang == u"zh"_s) {
        return u"%1，您好：\n\n有人请求重置账号 %2 的密码。请在一小时内打开下面的链接设置新密码，链接只能使用一次。\n"
               "如果这不是您本人的操作，请忽略本邮件，您的密码不会改变。"_s
            .arg(account.name, account.username);
    }
    return u"Hello %1,\n\nsomeone asked to reset the password of the account %2. Open the link below within one hour "
           "to set a new password; it works once.\nIf it was not you, ignore this message: your password stays as it is."_s
        .arg(account.name, account.username);
}

QString formPage(const QString &token, const QString &username, const QString &error)
{
    QString content = u"<h1>Set a new password</h1>\n<p>Account: <b>%1</b></p>\n"_s.arg(username.toHtmlEscaped());
    if (!error.isEmpty())
        content += u"<p class=\"error\" id=\"error\">%1</p>\n"_s.arg(error.toHtmlEscaped());
    // The token is sent back as a hidden field so that the POST can check it again. The action is
    // the same set-password path, so the POST also lands in setPassword.
    content += u"<form method=\"post\" action=\"%1\">\n"
               "<input type=\"hidden\" name=\"token\" value=\"%2\">\n"
               "<label for=\"pwd\">New password (6 to 24 letters, digits or . ! @ # $ % ^ &amp; *)</label>\n"
               "<input type=\"password\" id=\"pwd\" name=\"pwd\" maxlength=\"24\" autocomplete=\"new-password\" required>\n"
               "<label for=\"pwd2\">New password again</label>\n"
               "<input type=\"password\" id=\"pwd2\" name=\"pwd2\" maxlength=\"24\" autocomplete=\"new-password\" required>\n"
               "<div><button type=\"submit\">Set password</button></div>\n</form>\n"_s
                   .arg(QString::fromLatin1(kSetPasswordPath), token.toHtmlEscaped());
    return content;
}

HttpReply spentLink()
{
    // One 410 page covers unknown, expired, used and malformed tokens alike, as well as a failed
    // password write.
    return html(410, u"Link not valid"_s,
                u"<h1>This link is not valid any more</h1>\n<p>A reset link works once and for one hour. Ask for a new "
                "one with \"Forgot password?\" on the console's sign-in screen.</p>"_s);
}

} // namespace

bool isAcceptablePassword(const QString &password)
{
    static const QRegularExpression re(u"^[0-9A-z.!@#$%^&*]{6,24}$"_s);
    return re.match(password).hasMatch();
}

bool issueResetMail(SimStore &store, const Account &account, const QString &lang, const QString &origin, qint64 now)
{
    // 24 random bytes give the 48 hex characters that isToken accepts.
    const QString token = QString::fromLatin1(randomBytes(24).toHex());
    QUrlQuery query;
    query.addQueryItem(u"token"_s, token);
    const QString link = origin + QLatin1StringView(kSetPasswordPath) + u'?' + query.toString(QUrl::FullyEncoded);
    // Both inserts share one transaction, so a link row is never left without its mail and a mail
    // is never left without a stored link.
    if (!store.begin())
        return false;
    // Each insert must report exactly one row; the && stops at the first insert that does not.
    const bool ok = store.exec(u"INSERT INTO reset_links(token_hash, account_id, created, expires) VALUES(?,?,?,?)"_s,
                               {linkHash(token), account.id, now, now + kResetLinkSeconds})
                        == 1
                    && store.exec(u"INSERT INTO outbox(recipient, subject, body, link, at) VALUES(?,?,?,?,?)"_s,
                                  {account.username, mailSubject(lang), mailBody(lang, account), link, now})
                           == 1;
    // The rollback also runs when the commit itself fails.
    if (!ok || !store.commit()) {
        store.rollback();
        return false;
    }
    return true;
}

// handles and handle both match paths exactly, with no query part, against this table.
const ResetPages::Page ResetPages::kPages[] = {
    {kOutboxPath, &ResetPages::outbox},
    {kSetPasswordPath, &ResetPages::setPassword},
};

bool ResetPages::handles(const QString &path)
{
    for (const Page &p : kPages) {
        if (path == QLatin1StringView(p.path))
            return true;
    }
    return false;
}

HttpReply ResetPages::handle(const HttpRequestData &request)
{
    for (const Page &p : kPages) {
        if (request.path == QLatin1StringView(p.path))
            return (this->*p.handler)(request);
    }
    return HttpReply{404, "text/plain; charset=utf-8", "not found\n"};
}

HttpReply ResetPages::outbox(const HttpRequestData &request)
{
    // The address is checked before the verb, so a remote client gets 403 whatever verb it uses.
    if (!request.peerAddress.isLoopback())
        return HttpReply{403, "text/plain; charset=utf-8", "The outbox is shown on this computer only.\n"};
    if (request.method != "GET" && request.method != "HEAD")
        return HttpReply{405, "text/plain; charset=utf-8", "method not allowed\n"};
    // At most the 200 newest messages are shown; older ones stay in the table.
    const auto rows = m_store.query(u"SELECT recipient, subject, body, link, at FROM outbox ORDER BY id DESC LIMIT 200"_s);
    if (!rows)
        return HttpReply{500, "text/plain; charset=utf-8", "the store failed\n"};
    QString content = u"<h1>Outbox</h1>\n<p class=\"note\">The simulated service sends no mail: what it would have sent "
                      "is kept here, newest first.</p>\n"_s;
    if (rows->isEmpty())
        content += u"<p id=\"empty\">No messages yet.</p>\n"_s;
    for (const Row &r : *rows) {
        // The timestamp is shown in the server's local time zone.
        const QString when = QDateTime::fromSecsSinceEpoch(r.value(u"at"_s).toLongLong()).toString(u"yyyy-MM-dd HH:mm:ss"_s);
        const QString link = r.value(u"link"_s).toString().toHtmlEscaped();
        // %5 appears twice, so the link is both the href and the visible text; every stored value
        // is HTML-escaped first.
        content += u"<div class=\"mail\">\n<div class=\"meta\">%1 &middot; to <span class=\"to\">%2</span></div>\n"
                   "<div class=\"subject\"><b>%3</b></div>\n<pre>%4</pre>\n<a class=\"link\" href=\"%5\">%5</a>\n</div>\n"_s
                       .arg(when, r.value(u"recipient"_s).toString().toHtmlEscaped(),
                            r.value(u"subject"_s).toString().toHtmlEscaped(), r.value(u"body"_s).toString().toHtmlEscaped(), link);
    }
    return html(200, u"Outbox"_s, content);
}

qint64 ResetPages::linkAccount(const QString &token, qint64 now)
{
    if (!isToken(token))
        return 0;
    // Usability is decided in SQL: the link is unused and its expiry is strictly after now. A link
    // created at second t is therefore good through t+3599.
    const auto rows = m_store.query(u"SELECT account_id FROM reset_links WHERE token_hash = ? AND used_at IS NULL AND expires > ?"_s,
                                    {linkHash(token), now});
    return rows && !rows->isEmpty() ? rows->first().value(u"account_id"_s).toLongLong() : 0;
}

HttpReply ResetPages::setPassword(const HttpRequestData &request)
{
    // One clock reading serves both the lookup and the updates, so the link is judged at the same
    // instant when it is checked and when it is spent.
    const qint64 now = m_clock();
    bool tooLong = false;
    if (request.method == "GET" || request.method == "HEAD") {
        // A GET only shows the form and spends nothing, so opening the link twice shows the form
        // twice. An over-long query parses to an empty map, which leaves the token empty and shows
        // the spent page.
        const QString token = WebApi::parseQuery(request.rawQuery, &tooLong).value(u"token"_s);
        const qint64 accountId = linkAccount(token, now);
        const auto account = accountId ? m_store.account(accountId) : std::nullopt;
        if (!account)
            return spentLink();
        return html(200, u"Set a new password"_s, formPage(token, account->username, {}));
    }
    if (request.method != "POST")
        return HttpReply{405, "text/plain; charset=utf-8", "method not allowed\n"};

    // The form body goes through the query parser, so "+" and percent escapes decode as form
    // encoding, and the first occurrence of a field wins.
    const QMap<QString, QString> form = WebApi::parseQuery(QString::fromUtf8(request.body), &tooLong);
    const QString token = form.value(u"token"_s);
    const qint64 accountId = tooLong ? 0 : linkAccount(token, now);
    const auto account = accountId ? m_store.account(accountId) : std::nullopt;
    if (!account)
        return spentLink();
    const QString pwd = form.value(u"pwd"_s);
    // The two entries are compared before the character rule is applied, so two different invalid
    // passwords report the mismatch.
    if (pwd != form.value(u"pwd2"_s))
        return html(400, u"Set a new password"_s, formPage(token, account->username, u"The two passwords differ."_s));
    if (!isAcceptablePassword(pwd)) {
        return html(400, u"Set a new password"_s,
                    formPage(token, account->username, u"Use 6 to 24 letters, digits or . ! @ # $ % ^ & *."_s));
    }

    // The console signs in with the MD5 of the password; the store keeps a slow hash of that.
    const QByteArray digest = QCryptographicHash::hash(pwd.toUtf8(), QCryptographicHash::Md5).toHex();
    // When no transaction can be opened nothing has changed and the link is still good, so the
    // reply is 500 rather than the spent page.
    if (!m_store.begin())
        return HttpReply{500, "text/plain; charset=utf-8", "the store failed\n"};
    // Spending the link is the guard: of two submissions of one link only one changes a row.
    bool ok = m_store.exec(u"UPDATE reset_links SET used_at = ? WHERE token_hash = ? AND used_at IS NULL AND expires > ?"_s,
                           {now, linkHash(token), now})
              == 1;
    // This spends the account's other open links, expired ones included; zero rows is a valid
    // result, hence the >= 0 test.
    ok = ok && m_store.exec(u"UPDATE reset_links SET used_at = ? WHERE account_id = ? AND used_at IS NULL"_s, {now, account->id}) >= 0;
    // The stored hash is of the hex MD5 digest, which is the same value that login verifies.
    ok = ok && m_store.exec(u"UPDATE accounts SET pwd_hash = ? WHERE id = ?"_s,
                            {QString::fromLatin1(hashPasswordDigest(digest)), account->id})
                   == 1;
    // Deleting every session of the account signs out each client that used the old password.
    ok = ok && m_store.exec(u"DELETE FROM sessions WHERE account_id = ?"_s, {account->id}) >= 0;
    // The rollback also undoes the spending of the link, so after a store failure the same link
    // can be submitted again.
    if (!ok || !m_store.commit()) {
        m_store.rollback();
        return spentLink();
    }
    return html(200, u"Password changed"_s,
                u"<h1 id=\"done\">Password changed</h1>\n<p>The account <b>%1</b> has a new password. Sign in with it on the "
                "console.</p>"_s.arg(account->username.toHtmlEscaped()));
}

} // namespace vorlink::sim
