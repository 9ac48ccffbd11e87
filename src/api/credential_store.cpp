/*
 * Runs one QtKeychain job for each write, read or remove, using a service name and time-out kept
 * in file-wide state. It also records the last outcome and the number of waiting jobs for tests.
 * runJob starts the job and waits for it; a caller reads the job's error only when runJob says the
 * job finished and still exists, and then frees it with deleteLater.
 */
#include "credential_store.h"

#include <qt6keychain/keychain.h>

#include <QCoro/QCoroSignal>
#include <QPointer>

namespace vorlink {

namespace {

QString g_service = QStringLiteral("vorlink");
std::chrono::milliseconds g_timeout{5000};
CredentialStore::Status g_lastStatus = CredentialStore::Status::Ok;
int g_pending = 0;

// Starts the job and waits for it within the time-out. On success the caller owns the job
// until it deletes it; on time-out the job deletes itself whenever it ends.
QCoro::Task<bool> runJob(QKeychain::Job *job)
{
    // Without auto-delete the job outlives its finished signal, so the caller can still read its
    // error and data.
    job->setAutoDelete(false);
    job->setInsecureFallback(false); // never a plain-text fallback
    // The guard becomes null if something destroys the job during the wait, which stops a read
    // through a dangling pointer.
    QPointer<QKeychain::Job> guard(job);
    job->start();
    ++g_pending;
    const auto finished = co_await qCoro(job, &QKeychain::Job::finished, g_timeout);
    --g_pending;
    // On time-out the job is still running. Handing it back to auto-delete lets it free itself
    // whenever it ends, since no caller will touch it again.
    if (!finished.has_value()) {
        g_lastStatus = CredentialStore::Status::TimedOut;
        if (guard)
            guard->setAutoDelete(true);
        co_return false;
    }
    // False when the job finished but was destroyed while waiting, so callers skip reading it.
    co_return bool(guard);
}

CredentialStore::Status statusOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return CredentialStore::Status::Ok;
    case QKeychain::EntryNotFound:
        return CredentialStore::Status::NotFound;
    // Any error other than a missing entry means the keychain could not serve the job.
    default:
        return CredentialStore::Status::Unavailable;
    }
}

} // namespace

QString CredentialStore::service()
{
    return g_service;
}

void CredentialStore::setService(const QString &service)
{
    g_service = service;
}

std::chrono::milliseconds CredentialStore::jobTimeout()
{
    return g_timeout;
}

void CredentialStore::setJobTimeout(std::chrono::milliseconds timeout)
{
    g_timeout = timeout;
}

CredentialStore::Status CredentialStore::lastStatus()
{
    return g_lastStatus;
}

int CredentialStore::pendingJobs()
{
    return g_pending;
}

QCoro::Task<bool> CredentialStore::write(QString key, QString secret)
{
    auto *job = new QKeychain::WritePasswordJob(g_service);
    job->setKey(key);
    job->setTextData(secret);
    if (!co_await runJob(job))
        co_return false;
    g_lastStatus = statusOf(job->error());
    const bool ok = job->error() == QKeychain::NoError;
    job->deleteLater();
    co_return ok;
}

QCoro::Task<std::optional<QString>> CredentialStore::read(QString key)
{
    auto *job = new QKeychain::ReadPasswordJob(g_service);
    job->setKey(key);
    if (!co_await runJob(job))
        co_return std::nullopt;
    g_lastStatus = statusOf(job->error());
    std::optional<QString> result;
    if (job->error() == QKeychain::NoError)
        result = job->textData();
    job->deleteLater();
    co_return result;
}

QCoro::Task<bool> CredentialStore::remove(QString key)
{
    auto *job = new QKeychain::DeletePasswordJob(g_service);
    job->setKey(key);
    if (!co_await runJob(job))
        co_return false;
    g_lastStatus = statusOf(job->error());
    // A missing entry counts as removed, so removing twice still reports success.
    const bool ok = job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
    job->deleteLater();
    co_return ok;
}

} // namespace vorlink
