/*
 * Routes each settings key to its store: password keys go to the credential store and every other
 * key to the settings file, with saved-account lists stripped of their digests before writing.
 */
#include "settings.h"

#include "credential_store.h"
#include "settings_store.h"

namespace vorlink::settings {

QCoro::Task<void> setConfig(QString key, QString value)
{
    // The file copy is removed before the keychain write is awaited, so no plain copy stays in the
    // file.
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

QCoro::Task<std::optional<QString>> getConfig(QString key)
{
    if (SettingsStore::isSecretKey(key))
        co_return co_await CredentialStore::read(key);
    co_return SettingsStore::read(key);
}

QCoro::Task<void> removeConfig(QString key)
{
    // The file entry is removed for every key, secret ones too, so a plain copy left from earlier
    // goes along with the keychain entry.
    SettingsStore::remove(key);
    if (SettingsStore::isSecretKey(key))
        co_await CredentialStore::remove(key);
}

} // namespace vorlink::settings
