#pragma once
// The settings of the console as the screens read and write them. Values are texts. Password
// digests ("<type>_password") go to the system keychain instead of the settings file; saved-account
// lists are written without their digests. Thread: UI thread only.

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace vorlink::settings {

QCoro::Task<void> setConfig(QString key, QString value);
QCoro::Task<std::optional<QString>> getConfig(QString key);
QCoro::Task<void> removeConfig(QString key);

} // namespace vorlink::settings
