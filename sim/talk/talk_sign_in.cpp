/*
 * Decrypts and checks sign-in tokens with OpenSSL. loadPrivateKey parses a PEM private key into
 * the owned Key, decrypt turns a Base64 token into the plain credentials line, and checkLine tests
 * that line against the login packet and the clock. check runs the two in turn, so a token that
 * does not decrypt to a non-empty line never reaches checkLine. Until a key is loaded, decrypt
 * returns empty and check answers Undecryptable.
 */
#include "talk_sign_in.h"

#include <QCryptographicHash>
#include <QList>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace vorlink::sim {

// Frees the parsed key when the TalkSignIn is destroyed or a new key replaces it.
struct TalkSignIn::Key {
    EVP_PKEY *pkey = nullptr;
    ~Key() { EVP_PKEY_free(pkey); }
};

TalkSignIn::TalkSignIn() = default;
TalkSignIn::~TalkSignIn() = default;

// A PEM that fails to parse leaves any earlier key in place; only a successful read replaces it.
bool TalkSignIn::loadPrivateKey(const QByteArray &pem)
{
    BIO *bio = BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
    if (!bio)
        return false;
    EVP_PKEY *pkey = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!pkey)
        return false;
    m_key = std::make_unique<Key>();
    m_key->pkey = pkey;
    return true;
}

QByteArray TalkSignIn::decrypt(const QByteArray &base64Token) const
{
    if (!m_key)
        return {};
    const auto decoded = QByteArray::fromBase64Encoding(base64Token, QByteArray::AbortOnBase64DecodingErrors);
    // An RSA block is exactly the key's size in bytes, so with a 2048-bit key anything but 256
    // decoded bytes is refused before OpenSSL sees it.
    if (!decoded || decoded.decoded.size() != EVP_PKEY_get_size(m_key->pkey))
        return {};
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(m_key->pkey, nullptr);
    if (!ctx)
        return {};
    QByteArray out;
    size_t length = 0;
    const auto *in = reinterpret_cast<const unsigned char *>(decoded.decoded.constData());
    const auto inLength = static_cast<size_t>(decoded.decoded.size());
    // The first decrypt call has no output buffer and only reports the largest possible length;
    // the second writes the plaintext and sets length to its real size.
    if (EVP_PKEY_decrypt_init(ctx) > 0 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0
        && EVP_PKEY_decrypt(ctx, nullptr, &length, in, inLength) > 0) {
        out.resize(static_cast<qsizetype>(length));
        if (EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char *>(out.data()), &length, in, inLength) > 0)
            out.resize(static_cast<qsizetype>(length));
        else
            out.clear();
    }
    EVP_PKEY_CTX_free(ctx);
    return out;
}

SignInResult TalkSignIn::check(const QByteArray &base64Token, qint64 uid, qint64 gid, qint64 now) const
{
    const QByteArray line = decrypt(base64Token);
    if (line.isEmpty())
        return SignInResult::Undecryptable;
    return checkLine(line, uid, gid, now);
}

SignInResult TalkSignIn::checkLine(const QByteArray &line, qint64 uid, qint64 gid, qint64 now) const
{
    const QList<QByteArray> parts = line.split(',');
    if (parts.size() != 4)
        return SignInResult::Malformed;
    bool okUid = false, okGid = false, okTime = false;
    const qint64 lineUid = parts[0].toLongLong(&okUid);
    const qint64 lineGid = parts[1].toLongLong(&okGid);
    const qint64 t = parts[2].toLongLong(&okTime);
    if (!okUid || !okGid || !okTime || parts[3].size() != 32)
        return SignInResult::Malformed;
    if (lineUid != uid || lineGid != gid)
        return SignInResult::WrongMember;
    // Example: with now 1000 and a window of 300, t from 700 to 1300 passes, both bounds included.
    if (t < now - m_windowSeconds || t > now + m_windowSeconds)
        return SignInResult::Expired;
    // t * t - K in wrapping 64-bit arithmetic, as the clients compute it.
    const auto ut = static_cast<quint64>(t);
    // Example: t 3 and K 10 give 9 - 10, which wraps to -1, so the digest is taken of the text
    // "-1".
    const auto secret = static_cast<qint64>(ut * ut - static_cast<quint64>(m_loginKey));
    const QByteArray expected = QCryptographicHash::hash(QByteArray::number(secret), QCryptographicHash::Md5).toHex();
    if (parts[3] != expected)
        return SignInResult::WrongDigest;
    return SignInResult::Accepted;
}

} // namespace vorlink::sim
