#pragma once
// The sign-in token of the talk server.
//
// The credentials line is "uid,gid,t,md5hex(t*t - K)" with t the current Unix time in seconds and K
// the talk server's sign-in constant (64-bit signed arithmetic, wrapping). The token is the
// standard Base64 of that line encrypted with RSA (PKCS #1 v1.5 padding) under the talk server's
// public key. K and the key come from the deployment settings, never from the code.
//
// Thread: pure functions; any thread (releaseThreadCryptoState acts on the calling thread).

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace vorlink {

QString loginCredentialsLine(qint64 uid, qint64 gid, qint64 unixSeconds, qint64 loginKey);

// Base64 of the RSA encryption of `plain` under the PEM (SubjectPublicKeyInfo) key; nullopt when
// the key cannot be read or the text does not fit in one block.
std::optional<QByteArray> encryptLoginToken(const QByteArray &plain, const QByteArray &publicKeyPem);

// Frees the crypto library's per-thread state (random generators, error queue) of the calling
// thread now. Threads that built tokens call it before they end, so that nothing of theirs is
// still being torn down once a waiter has seen the thread finish.
void releaseThreadCryptoState();

// The offset from UTC of `when` (pass the local current time), in whole hours truncated toward zero (UTC-3:30 gives
// -3).
int timeZoneHours(const QDateTime &when);

} // namespace vorlink
