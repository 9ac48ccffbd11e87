#pragma once
// The per-user settings file: keys and text values, INI format, in the per-user config folder
// (vorlink/settings.ini). settings::setConfig/getConfig are the only users; they keep secrets
// out of it (see isSecretKey). Thread: UI thread.

#include <QString>

#include <optional>

namespace vorlink {

class SettingsStore {
public:
    // The file in use; setFilePath() points the store elsewhere (tests, a portable install).
    static QString filePath();
    static void setFilePath(const QString &path);

    static std::optional<QString> read(const QString &key);
    static void write(const QString &key, const QString &value);
    static void remove(const QString &key);

    // Keys whose values are credentials: "<type>_password" (the password digest of the last
    // sign-in). They live in the credential store, never in this file.
    static bool isSecretKey(const QString &key);
    // Keys that hold lists of saved accounts ("history_accounts_<type>"): the file keeps them
    // without their digests.
    static bool isAccountListKey(const QString &key);
    // The JSON array text with every object's "password" emptied; a text that is not a JSON
    // array becomes "[]" so that nothing unreadable (possibly secret) is written.
    static QString withoutDigests(const QString &accountsJson);
};

} // namespace vorlink
