/*
 * Builds the talk server's sign-in token. loginCredentialsLine forms the plain credentials text,
 * and encryptLoginToken encrypts it under a PEM public key with RSA PKCS #1 v1.5 padding and
 * Base64-encodes the result. Each OpenSSL object is held in a unique_ptr with one of the deleters
 * below, so every early return frees what was built so far.
 */
#include "login_token.h"

#include <QCryptographicHash>

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>

namespace vorlink {

namespace {

struct BioFree {
    void operator()(BIO *b) const { BIO_free(b); }
};
struct PkeyFree {
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
struct CtxFree {
    void operator()(EVP_PKEY_CTX *c) const { EVP_PKEY_CTX_free(c); }
};

} // namespace

QString loginCredentialsLine(qint64 uid, qint64 gid, qint64 unixSeconds, qint64 loginKey)
{
    // Wrapping 64-bit arithmetic, done unsigned so that an overflow is defined behaviour.
    const auto t = static_cast<quint64>(unixSeconds);
    // Example: t = 3 and K = 2 give 9 - 2 = 7; a product past the signed range wraps and reads
    // back as a negative value.
    const auto secret = static_cast<qint64>(t * t - static_cast<quint64>(loginKey));
    // The decimal text of the signed secret is hashed, not its bytes; toHex gives 32 lowercase hex
    // characters.
    const QByteArray digest = QCryptographicHash::hash(QByteArray::number(secret), QCryptographicHash::Md5).toHex();
    return QString::number(uid) + QLatin1Char(',') + QString::number(gid) + QLatin1Char(',') +
           QString::number(unixSeconds) + QLatin1Char(',') + QString::fromLatin1(digest);
}

std::optional<QByteArray> encryptLoginToken(const QByteArray &plain, const QByteArray &publicKeyPem)
{
    if (publicKeyPem.isEmpty())
        return std::nullopt;
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(publicKeyPem.constData(), int(publicKeyPem.size())));
    if (!bio)
        return std::nullopt;
    std::unique_ptr<EVP_PKEY, PkeyFree> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    if (!key)
        return std::nullopt;
    std::unique_ptr<EVP_PKEY_CTX, CtxFree> ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0)
        return std::nullopt;

    const auto *in = reinterpret_cast<const unsigned char *>(plain.constData());
    size_t outLength = 0;
    // With a null output buffer this call only reports the size needed; the second call encrypts
    // and may report fewer bytes, hence the resize below.
    if (EVP_PKEY_encrypt(ctx.get(), nullptr, &outLength, in, size_t(plain.size())) <= 0)
        return std::nullopt;
    QByteArray out(qsizetype(outLength), Qt::Uninitialized);
    if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &outLength, in,
                         size_t(plain.size())) <= 0)
        return std::nullopt;
    out.resize(qsizetype(outLength));
    return out.toBase64();
}

void releaseThreadCryptoState()
{
    OPENSSL_thread_stop();
}

int timeZoneHours(const QDateTime &when)
{
    // Example: UTC-3:30 is -12600 s, which gives -3; UTC+5:45 is 20700 s, which gives 5.
    return when.offsetFromUtc() / 3600; // integer division truncates toward zero
}

} // namespace vorlink
