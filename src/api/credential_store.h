#pragma once
// Secrets at rest (password digests) in the system keychain through QtKeychain. Nothing secret
// ever goes to the settings file: with no keychain available a write stores nothing and a read
// finds nothing, so the user types the password again.
// Every job has a time-out: a locked keyring can otherwise keep a job waiting forever.
// Thread: UI thread (jobs report through its event loop).

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace vorlink {

class CredentialStore {
public:
    enum class Status { Ok, NotFound, Unavailable, TimedOut };

    // The keychain service under which entries are kept ("vorlink" by default).
    static QString service();
    static void setService(const QString &service);
    // How long one job may take (5 s by default).
    static std::chrono::milliseconds jobTimeout();
    static void setJobTimeout(std::chrono::milliseconds timeout);

    // Stores `secret` under `key`, replacing an earlier one. True when the keychain took it.
    static QCoro::Task<bool> write(QString key, QString secret);
    // The secret under `key`; nullopt when there is none or no keychain answers in time.
    static QCoro::Task<std::optional<QString>> read(QString key);
    // Removes the entry. True when it is gone (also when there was none).
    static QCoro::Task<bool> remove(QString key);

    // The outcome of the last finished job, for diagnostics in tests.
    static Status lastStatus();
    // Jobs started and still waiting for the keychain within their time-out.
    static int pendingJobs();
};

} // namespace vorlink
