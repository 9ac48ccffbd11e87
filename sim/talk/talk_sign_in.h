#pragma once
// Checks the sign-in token of the talk protocol. The token is the Base64 text of the credentials
// line "uid,gid,t,md5hex(t*t - K)" encrypted with RSA (PKCS #1 v1.5) under the talk server's
// public key; the server decrypts it with its private key and accepts it when the uid and gid
// are those of the login packet, t lies within the allowed window around its own clock, and the
// digest matches its own K.
// Thread: a TalkSignIn belongs to one thread (the talk server's).

#include <QByteArray>
#include <QString>

#include <memory>

namespace vorlink::sim {

enum class SignInResult {
    Accepted,
    Undecryptable,   // not Base64, not a block of this key, or bad padding
    Malformed,       // the decrypted line is not "uid,gid,t,digest"
    WrongMember,     // uid or gid differ from the login packet
    Expired,         // t outside the window
    WrongDigest,
};

class TalkSignIn
{
public:
    TalkSignIn();
    ~TalkSignIn();
    TalkSignIn(const TalkSignIn &) = delete;
    TalkSignIn &operator=(const TalkSignIn &) = delete;

    // Loads the private key (PEM). False when it cannot be read.
    bool loadPrivateKey(const QByteArray &pem);

    void setLoginKey(qint64 k) { m_loginKey = k; }
    void setWindowSeconds(qint64 s) { m_windowSeconds = s; }

    // The credentials line inside the token; empty when it cannot be decrypted.
    QByteArray decrypt(const QByteArray &base64Token) const;
    SignInResult check(const QByteArray &base64Token, qint64 uid, qint64 gid, qint64 now) const;
    // The check of a decrypted line alone.
    SignInResult checkLine(const QByteArray &line, qint64 uid, qint64 gid, qint64 now) const;

private:
    struct Key;
    std::unique_ptr<Key> m_key;
    qint64 m_loginKey = 0;
    qint64 m_windowSeconds = 300;
};

} // namespace vorlink::sim
