/*
 * Implements the helpers every handler shares: a two-language message table looked up by Text id,
 * strict parameter readers on ApiContext, and small formatting and validation functions. The
 * readers all start from str, which refuses a missing or overlong value, so integer, intList, date
 * and digest raise those refusals before checking their own format. Each failure is thrown as a
 * Refusal carrying a Text id and the parameter name, and the dispatcher turns it into a failure
 * answer. envelope builds the success answer, and its message comes from text in the request's
 * language.
 */
#include "api_support.h"

#include <QDate>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace vorlink::sim {

namespace {

// One row of the message table: the id, then the English and the Chinese UTF-8 text, which may
// contain one %1 placeholder.
struct TextPair {
    Text id;
    const char *en;
    const char *zh;
};

// text() scans this array from the top and uses the first row whose id matches, so the row order
// does not matter. An id with no row gives an empty message.
const TextPair kTexts[] = {
    {Text::Success, "Success", "操作成功"},
    {Text::LoginOk, "Login succeeded", "登录成功"},
    {Text::LoginFailed, "Wrong account or password", "账号或密码错误"},
    {Text::NeedLogin, "Please log in again", "请重新登录"},
    {Text::UnknownMethod, "Unknown method: %1", "未知的方法：%1"},
    {Text::MissingParam, "Missing parameter: %1", "缺少参数：%1"},
    {Text::InvalidParam, "Invalid parameter: %1", "参数无效：%1"},
    {Text::InvalidBody, "Invalid request body", "请求内容无效"},
    {Text::DeviceNotFound, "Device not found: %1", "设备不存在：%1"},
    {Text::GroupNotFound, "Group not found: %1", "群组不存在：%1"},
    {Text::NotMember, "The device is not in this group", "设备不在该群组中"},
    {Text::InvalidCode, "The invitation code is invalid or has expired", "邀请码无效或已过期"},
    {Text::ImeiUnknown, "Unknown IMEI: %1", "未知的IMEI：%1"},
    {Text::ImeiBound, "The device %1 is already bound", "设备 %1 已被绑定"},
    {Text::DeviceAdded, "Device added", "设备添加成功"},
    {Text::Saved, "Saved", "保存成功"},
    {Text::Deleted, "Deleted", "删除成功"},
    {Text::CmdSent, "Command %1 sent", "指令 %1 已发送"},
    {Text::DeviceOffline, "The device is offline", "设备不在线"},
    {Text::GroupsCreated, "%1 group(s) created", "已创建 %1 个群组"},
    {Text::TooManyGroups, "Too many groups", "群组数量超出限制"},
    {Text::RemindSent, "Reminder sent to %1 device(s)", "已向 %1 台设备发送提醒"},
    {Text::PwdWrong, "The original password is wrong", "原密码错误"},
    {Text::PwdChanged, "Password changed", "密码修改成功"},
    {Text::AccountExists, "The account already exists", "账号已存在"},
    {Text::Registered, "Account created, you can log in now", "注册成功，现在可以登录"},
    {Text::ResetMailSent, "If the account exists, a reset e-mail has been sent", "如果账号存在，重置邮件已发送"},
    {Text::NoRecipients, "No device selected", "未选择设备"},
    {Text::MessageSent, "Message sent to %1 device(s)", "消息已发送给 %1 台设备"},
    {Text::DomesticCard, "Domestic data cards cannot be renewed here", "国内卡无法在此续费"},
    {Text::PermissionExpired, "This permission is not enabled or has expired", "该权限未开通或已过期"},
    {Text::ServerBusy, "The service is busy, please try again", "服务繁忙，请稍后再试"},
    {Text::MessageNotFound, "Message not found", "消息不存在"},
    {Text::AlreadyMember, "The device is already in this group", "设备已在该群组中"},
    {Text::CodeCreated, "Invitation code created", "邀请码已生成"},
    {Text::Verified, "Invitation code verified", "邀请码验证成功"},
    {Text::TooLong, "Too long: %1", "内容过长：%1"},
    {Text::TooManyAttempts, "Too many failed attempts, please try again later", "失败次数过多，请稍后再试"},
    {Text::TooManyResets, "Too many password reset requests, please try again later", "重置密码请求过多，请稍后再试"},
    {Text::WrongVerb, "Wrong request method for %1", "请求方式错误：%1"},
};

// One sign and at most 18 digits, so any match fits in a qint64, whose range needs 19 digits. A
// plus sign, inner spaces and surrounding whitespace all fail to match. The function-local static
// is compiled once, on first use.
const QRegularExpression &integerPattern()
{
    static const QRegularExpression re(u"^-?[0-9]{1,18}$"_s);
    return re;
}

} // namespace

QString text(Text id, const QString &lang, const QString &arg)
{
    for (const TextPair &t : kTexts) {
        if (t.id == id) {
            // Any language other than exactly "zh", including an empty one, gets the English text.
            QString s = QString::fromUtf8(lang == u"zh"_s ? t.zh : t.en);
            // The argument is used only by texts that contain %1; any other text ignores it.
            return s.contains(u"%1"_s) ? s.arg(arg) : s;
        }
    }
    return {};
}

QString ApiContext::str(const QString &name, int maxLength) const
{
    const auto it = params.constFind(name);
    if (it == params.constEnd())
        throw Refusal(-1, Text::MissingParam, name);
    if (it->size() > maxLength)
        throw Refusal(-1, Text::TooLong, name);
    return *it;
}

QString ApiContext::strOr(const QString &name, const QString &fallback, int maxLength) const
{
    return has(name) ? str(name, maxLength) : fallback;
}

qint64 ApiContext::integer(const QString &name, qint64 min, qint64 max) const
{
    // The 20-character cap covers a sign plus 18 digits, so an overlong value is refused as
    // TooLong before the pattern is tried.
    const QString s = str(name, 20);
    if (!integerPattern().match(s).hasMatch())
        throw Refusal(-1, Text::InvalidParam, name);
    bool ok = false;
    const qint64 v = s.toLongLong(&ok);
    // Both bounds are inclusive: integer("gid", 1, kMaxId) accepts 1 and refuses 0.
    if (!ok || v < min || v > max)
        throw Refusal(-1, Text::InvalidParam, name);
    return v;
}

QList<qint64> ApiContext::intList(const QString &name, QChar sep, int maxItems) const
{
    // The raw text may be up to 20 characters per allowed item, so the default of 1000 items
    // allows 20000 characters.
    const QString s = str(name, maxItems * 20);
    QList<qint64> out;
    // Empty items are dropped, so "1,,2," gives two items. Each item is trimmed before parsing, so
    // "1, 2" is accepted.
    const QStringList parts = s.split(sep, Qt::SkipEmptyParts);
    // The item count is checked before any item is parsed.
    if (parts.size() > maxItems)
        throw Refusal(-1, Text::TooLong, name);
    for (const QString &p : parts) {
        const QString t = p.trimmed();
        bool ok = false;
        const qint64 v = t.toLongLong(&ok);
        if (!integerPattern().match(t).hasMatch() || !ok)
            throw Refusal(-1, Text::InvalidParam, name);
        out.append(v);
    }
    return out;
}

QDate ApiContext::date(const QString &name) const
{
    const QString s = str(name, 10);
    // Both checks must pass. The pattern demands four digits, a dash, two digits, a dash and two
    // digits. isValid rejects impossible days such as February 30.
    static const QRegularExpression re(u"^[0-9]{4}-[0-9]{2}-[0-9]{2}$"_s);
    const QDate d = QDate::fromString(s, u"yyyy-MM-dd"_s);
    if (!re.match(s).hasMatch() || !d.isValid())
        throw Refusal(-1, Text::InvalidParam, name);
    return d;
}

QString ApiContext::digest(const QString &name) const
{
    const QString s = str(name, 32);
    static const QRegularExpression re(u"^[0-9a-fA-F]{32}$"_s);
    if (!re.match(s).hasMatch())
        throw Refusal(-1, Text::InvalidParam, name);
    // Upper- and lower-case spellings of the same digest come back as one form.
    return s.toLower();
}

QList<qint64> ApiContext::bodyIntArray(int maxItems) const
{
    // The size limit is applied before parsing: 1000 items allow 24016 bytes.
    if (body.size() > maxItems * 24 + 16)
        throw Refusal(-1, Text::InvalidBody);
    const QByteArray trimmed = body.trimmed();
    // A body that is empty or holds only whitespace counts as an empty list, not as an error.
    if (trimmed.isEmpty())
        return {};
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(trimmed, &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray())
        throw Refusal(-1, Text::InvalidBody);
    QList<qint64> out;
    for (const QJsonValue &v : doc.array()) {
        if (v.isDouble()) {
            const double d = v.toDouble();
            // A number must be whole and within ±1e15, where doubles hold integers exactly. For
            // example, 3.5 and 1e16 are refused. Booleans, nulls, objects and strings that fail
            // the integer pattern are refused as well.
            if (d != static_cast<double>(static_cast<qint64>(d)) || std::abs(d) > 1e15)
                throw Refusal(-1, Text::InvalidBody);
            out.append(static_cast<qint64>(d));
        } else if (v.isString() && integerPattern().match(v.toString()).hasMatch()) {
            out.append(v.toString().toLongLong());
        } else {
            throw Refusal(-1, Text::InvalidBody);
        }
    }
    // The item count is checked after parsing, because short items can exceed the count while
    // still fitting the byte limit.
    if (out.size() > maxItems)
        throw Refusal(-1, Text::InvalidBody);
    return out;
}

QJsonObject envelope(const ApiContext &ctx, Text id, const QString &arg)
{
    // A ret of 0 marks success. Failures carry their own ret in the Refusal.
    return QJsonObject{{u"ret"_s, 0}, {u"msg"_s, ctx.msg(id, arg)}};
}

QString cstText(qint64 unixSeconds)
{
    // The offset is fixed at eight hours whatever the host's time zone, and seconds are included,
    // unlike the minute-precision text in getDeviceLatLng.
    return QDateTime::fromSecsSinceEpoch(unixSeconds, QTimeZone(8 * 3600)).toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

QString dayText(QDate day)
{
    return day.toString(u"yyyy-MM-dd"_s);
}

QJsonValue textOrNull(const QString &s)
{
    return s.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(s);
}

bool isEmailAddress(const QString &s)
{
    static const QRegularExpression re(
        u"^[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*@([A-Za-z0-9-]+\\.)+[A-Za-z]{2,}$"_s);
    // The whole address may have at most 64 characters. The local part allows the listed
    // punctuation, with dots only between runs. The domain needs at least one dot and a final
    // label of two or more letters.
    return s.size() <= 64 && re.match(s).hasMatch();
}

bool isPlainText(const QString &s)
{
    for (QChar c : s) {
        // Other_Control includes tab, CR and LF. Other_Format includes invisible characters such
        // as zero-width joiners. Any one of them makes the whole text fail.
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return false;
    }
    return true;
}

} // namespace vorlink::sim
