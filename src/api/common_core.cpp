/*
 * Implements the shared routines that need no widgets. UiLanguage keeps the language code and
 * signals when it changes. The settings calls send secret keys to CredentialStore and all other
 * keys to SettingsStore. The remaining calls cover local time texts, MD5, the microphone
 * permission asked over a method channel, the IMEI shape check, and the folders for save dialogs
 * and temporary files.
 */
#include "common_core.h"

#include "credential_store.h"
#include "method_channel.h"
#include "settings_store.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QTimeZone>

#include <sys/stat.h>
#include <unistd.h>

namespace vorlink {

UiLanguage *UiLanguage::instance()
{
    // Created on the first call and never deleted, so the signal source stays for the rest of the
    // process.
    static UiLanguage *language = new UiLanguage;
    return language;
}

QString UiLanguage::code()
{
    const QString &c = instance()->m_code;
    return c.isEmpty() ? QStringLiteral("en") : c;
}

void UiLanguage::setCode(const QString &code)
{
    // The normalising comes before the comparison, so "de" after "en" emits nothing. Because
    // m_code starts empty, the first setCode("en") does emit.
    const QString normal = code == QStringLiteral("zh") ? QStringLiteral("zh") : QStringLiteral("en");
    UiLanguage *self = instance();
    if (self->m_code == normal)
        return;
    self->m_code = normal;
    Q_EMIT self->changed(normal);
}

QCoro::Task<void> CommonCore::setConfig(QString key, QString value)
{
    // For secret keys the plain-file entry is removed before the keychain write starts, so after
    // the call the value lives only in the keychain, or nowhere if that write fails.
    if (SettingsStore::isSecretKey(key)) {
        // An older plain copy must not outlive the move to the keychain.
        SettingsStore::remove(key);
        co_await CredentialStore::write(key, value);
        co_return;
    }
    if (SettingsStore::isAccountListKey(key))
        value = SettingsStore::withoutDigests(value);
    SettingsStore::write(key, value);
}

QCoro::Task<std::optional<QString>> CommonCore::getConfig(QString key)
{
    // A secret key is read only from the keychain; a copy left in the settings file is not
    // consulted.
    if (SettingsStore::isSecretKey(key))
        co_return co_await CredentialStore::read(key);
    co_return SettingsStore::read(key);
}

QCoro::Task<void> CommonCore::removeConfig(QString key)
{
    SettingsStore::remove(key);
    // The file entry is always removed; a secret key is also removed from the keychain.
    if (SettingsStore::isSecretKey(key))
        co_await CredentialStore::remove(key);
}

qint64 CommonCore::now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QString CommonCore::getNow()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd"));
}

QString CommonCore::getNow2()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString CommonCore::getTime(qint64 msSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::LocalTime).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString CommonCore::getTime2(qint64 msSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::LocalTime).toString(QStringLiteral("HH:mm:ss"));
}

// This is the same conversion as clock::getLocalDateTime_From_BeijingDateTime: the text is read as
// UTC+8 and moved by whole local offset hours, and the local date is returned.
QString CommonCore::getLocalDateTime_From_BeijingDateTime(const std::optional<QString> &text)
{
    if (!text)
        return QString();
    static const QRegularExpression re(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})(?:[ T](\\d{2}):(\\d{2})(?::(\\d{2})(?:\\.\\d{1,9})?)?)?$"));
    const auto m = re.match(text->trimmed());
    if (!m.hasMatch())
        return QString();
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time = m.capturedLength(4) > 0
                           ? QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.capturedLength(6) > 0 ? m.captured(6).toInt() : 0)
                           : QTime(0, 0);
    if (!date.isValid() || !time.isValid())
        return QString();
    // Whole hours of the present offset, the fraction dropped toward zero.
    const int hours = QDateTime::currentDateTime().offsetFromUtc() / 3600;
    // Wall-clock arithmetic: a zone-free date-time, so that a daylight-saving gap cannot shift it.
    const QDateTime moved = QDateTime(date, time, Qt::UTC).addSecs(qint64(hours - 8) * 3600);
    return moved.date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString CommonCore::Md5(const QString &text)
{
    // toHex gives lower-case digits, so the result is always 32 characters from 0-9a-f.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QCoro::Task<bool> CommonCore::checkMicphonePermission()
{
    const MethodChannel channel(QStringLiteral("wavesource"));
    // A reply counts only when it succeeded and holds a real bool true; an integer 1 or the text
    // "true" counts as no.
    auto granted = [](const MethodResult &r) {
        return r.isSuccess() && r.value.typeId() == QMetaType::Bool && r.value.toBool();
    };
    const MethodResult has = co_await channel.invokeMethod(QStringLiteral("hasPermission"));
    if (granted(has))
        co_return true;
    // The request is made only after hasPermission did not confirm the permission.
    const MethodResult requested = co_await channel.invokeMethod(QStringLiteral("requestPermission"));
    co_return granted(requested);
}

bool CommonCore::isImei(const QString &text)
{
    // The size is counted in UTF-16 units, and the range checks admit only ASCII, so accented
    // letters or other non-ASCII characters fail.
    if (text.size() != 15)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
        if (!ok)
            return false;
    }
    return true;
}

QString firstLower(const QString &text)
{
    if (text.isEmpty())
        return text;
    // left(1) is one UTF-16 unit, so only the first code unit of a surrogate pair would be
    // lowered.
    return text.left(1).toLower() + text.mid(1);
}

} // namespace vorlink

namespace vorlink {

QString CommonCore::saveFolder(QStandardPaths::StandardLocation kind)
{
    const QString folder = QStandardPaths::writableLocation(kind);
    // Falls back to the home folder when the location is unknown or its folder does not exist yet.
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return QDir(folder).absolutePath();
    return QDir::homePath();
}

QString CommonCore::tempFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    if (base.isEmpty())
        return {};
    // The user id in the name gives each account its own folder, for example ".../vorlink-1000".
    const QString path = QDir(base).filePath(QStringLiteral("vorlink-%1").arg(::getuid()));
    const QByteArray native = QFile::encodeName(path);
    ::mkdir(native.constData(), 0700);
    // In a shared temporary location the name may have been taken first: use it only when it is
    // a real folder of ours that nobody else may enter.
    struct stat st {};
    // lstat does not follow a link, so a symbolic link planted under that name fails the directory
    // test. Any group or other permission bit also rejects the folder.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()
        || (st.st_mode & 077) != 0)
        return {};
    return path;
}

} // namespace vorlink
