/*
 * Reads and writes one INI file through a fresh QSettings object on each call, and each write and
 * remove is synced at once so that the next call sees it. The default path is fixed lazily on
 * first use unless setFilePath has chosen one; the key tests and withoutDigests let the settings
 * layer keep secrets out of the file.
 */
#include "settings_store.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>

namespace vorlink {

namespace {

QString &pathStorage()
{
    // An empty path means none has been chosen yet; setFilePath may replace it at any time, and
    // later calls use the new path.
    static QString path;
    return path;
}

} // namespace

QString SettingsStore::filePath()
{
    QString &p = pathStorage();
    if (p.isEmpty())
        p = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/vorlink/settings.ini");
    return p;
}

void SettingsStore::setFilePath(const QString &path)
{
    pathStorage() = path;
}

std::optional<QString> SettingsStore::read(const QString &key)
{
    QSettings s(filePath(), QSettings::IniFormat);
    const QVariant v = s.value(key);
    if (!v.isValid())
        return std::nullopt;
    // A hand-edited value with commas comes back as a list; put it together again.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

void SettingsStore::write(const QString &key, const QString &value)
{
    // The config folder may not exist on a first run, so it is made before QSettings writes.
    QDir().mkpath(QFileInfo(filePath()).absolutePath());
    QSettings s(filePath(), QSettings::IniFormat);
    s.setValue(key, value);
    s.sync();
}

void SettingsStore::remove(const QString &key)
{
    QSettings s(filePath(), QSettings::IniFormat);
    // Syncing only when the key exists leaves the file untouched for an absent key.
    if (s.contains(key)) {
        s.remove(key);
        s.sync();
    }
}

bool SettingsStore::isSecretKey(const QString &key)
{
    return key.endsWith(QStringLiteral("_password"));
}

bool SettingsStore::isAccountListKey(const QString &key)
{
    return key.startsWith(QStringLiteral("history_accounts_"));
}

QString SettingsStore::withoutDigests(const QString &accountsJson)
{
    const QJsonDocument doc = QJsonDocument::fromJson(accountsJson.toUtf8());
    if (!doc.isArray())
        return QStringLiteral("[]");
    QJsonArray out;
    const QJsonArray in = doc.array();
    for (const QJsonValue &v : in) {
        if (!v.isObject())
            continue;
        QJsonObject o = v.toObject();
        // A "password" entry is blanked only where it exists, and kept as "" rather than removed;
        // elements that are not objects are dropped, so [{"username":"a","password":"x"},5]
        // becomes one object whose password is "".
        if (o.contains(QStringLiteral("password")))
            o.insert(QStringLiteral("password"), QString());
        out.append(o);
    }
    return QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact));
}

} // namespace vorlink
