#pragma once
// Password reset by mail in the simulated service. No mail leaves the service: a reset request
// for an existing account puts the message that would have been sent into the outbox, with a
// one-time link (valid one hour) to the service's own page where a new password is set. The
// outbox is a page of the service, "/outbox.html", newest message first, shown to clients on
// this computer (loopback) only: the links in it are as good as the passwords they set.
// Links are kept as hashes; using one sets the password, ends every session of the account and
// spends every other link of the account.
// Thread: the server's thread.

#include "../data/sim_store.h"
#include "web_api.h"

#include <functional>

namespace vorlink::sim {

constexpr qint64 kResetLinkSeconds = 3600;
// Reset requests within an hour: per account name asked for (existing or not, so that the
// answer tells nothing about the account), and per client address.
constexpr qint64 kResetWindowSeconds = 3600;
constexpr int kResetsPerAccount = 3;
constexpr int kResetsPerAddress = 10;

// The paths of the reset pages.
inline constexpr char kOutboxPath[] = "/outbox.html";
inline constexpr char kSetPasswordPath[] = "/setpwd.html";

// Puts the reset mail for `account` into the outbox, in "en" or "zh", with a fresh link under
// `origin`. False on a store failure.
bool issueResetMail(SimStore &store, const Account &account, const QString &lang, const QString &origin, qint64 now);

// The rule of a password set on the reset page: 6 to 24 characters of [0-9A-z.!@#$%^&*] (the
// characters the console's password fields admit).
bool isAcceptablePassword(const QString &password);

class ResetPages
{
public:
    ResetPages(SimStore &store, std::function<qint64()> clock) : m_store(store), m_clock(std::move(clock)) {}

    static bool handles(const QString &path);
    HttpReply handle(const HttpRequestData &request);

private:
    using Handler = HttpReply (ResetPages::*)(const HttpRequestData &);
    struct Page {
        const char *path;
        Handler handler;
    };
    static const Page kPages[];

    HttpReply outbox(const HttpRequestData &request);
    HttpReply setPassword(const HttpRequestData &request);
    // The account of a link that is still usable, or 0.
    qint64 linkAccount(const QString &token, qint64 now);

    SimStore &m_store;
    std::function<qint64()> m_clock;
};

} // namespace vorlink::sim
