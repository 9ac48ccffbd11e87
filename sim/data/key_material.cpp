/*
 * Provides key material through OpenSSL: random bytes, salted PBKDF2-SHA256 password hashes, the
 * talk server's RSA key pair, and a local CA with a TLS server certificate. The ensure functions
 * read PEM files from a directory, keep them when they still meet the requirements and regenerate
 * them otherwise, writing private keys with owner-only permissions. The unique_ptr aliases with
 * custom deleters own every OpenSSL object, so each early return frees it. ensureTlsFiles settles
 * the CA before the server certificate because a new CA forces a new server certificate signed by
 * it.
 */
#include "key_material.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QSslCertificate>
#include <QSslCertificateExtension>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace vorlink::sim {

namespace {

struct BioFree { void operator()(BIO *b) const { BIO_free(b); } };
struct KeyFree { void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); } };
struct X509Free { void operator()(X509 *x) const { X509_free(x); } };
using BioPtr = std::unique_ptr<BIO, BioFree>;
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;

// Copies out the memory BIO's contents before the caller frees the BIO; an empty BIO gives an
// empty array.
QByteArray bioBytes(BIO *bio)
{
    char *data = nullptr;
    const long len = BIO_get_mem_data(bio, &data);
    return len > 0 ? QByteArray(data, static_cast<qsizetype>(len)) : QByteArray();
}

// Writes the key as unencrypted PEM; an empty result means failure.
QByteArray privateKeyPem(EVP_PKEY *key)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return {};
    return bioBytes(bio.get());
}

QByteArray publicKeyPem(EVP_PKEY *key)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PUBKEY(bio.get(), key) != 1)
        return {};
    return bioBytes(bio.get());
}

QByteArray certPem(X509 *cert)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1)
        return {};
    return bioBytes(bio.get());
}

// Returns null when the bytes hold no readable key, including for empty input.
KeyPtr readPrivateKey(const QByteArray &pem)
{
    BioPtr bio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())));
    return KeyPtr(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

X509Ptr readCert(const QByteArray &pem)
{
    BioPtr bio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())));
    return X509Ptr(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

// Creates the file readable by its owner only before anything is written into it.
bool writeFile(const QString &path, const QByteArray &data, bool secret, QString *error)
{
    // An existing file is truncated; public files are also readable by group and others.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = u"cannot write %1: %2"_s.arg(path, f.errorString());
        return false;
    }
    const auto perms = secret ? (QFile::ReadOwner | QFile::WriteOwner)
                              : (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    f.setPermissions(perms);
    // A short write counts as a failure.
    if (f.write(data) != data.size()) {
        *error = u"cannot write %1: %2"_s.arg(path, f.errorString());
        return false;
    }
    return true;
}

// Reads at most 1 MiB; a missing file and an unreadable one both give empty bytes.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(1024 * 1024);
}

// value is an OpenSSL extension config string such as "critical,CA:TRUE"; the issuer is set in the
// context so that authority key identifiers can be derived from it.
bool addExt(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

X509Ptr newCert(EVP_PKEY *key, const char *commonName, long days)
{
    X509Ptr cert(X509_new());
    if (!cert)
        return {};
    X509_set_version(cert.get(), 2);
    const QByteArray serialBytes = randomBytes(16);
    BIGNUM *bn = BN_bin2bn(reinterpret_cast<const unsigned char *>(serialBytes.constData()), 15, nullptr);
    if (!bn)
        return {};
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Backdated by an hour, so a client whose clock runs up to an hour behind still accepts the
    // certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * 86400L);
    X509_set_pubkey(cert.get(), key);
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("VorLink simulated service"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName), -1, -1, 0);
    return cert;
}

QString altNames(const QStringList &hosts)
{
    QStringList parts;
    for (const QString &h : hosts) {
        QHostAddress a;
        parts.append(a.setAddress(h) ? u"IP:"_s + h : u"DNS:"_s + h);
    }
    return parts.join(u',');
}

bool certCoversHosts(const QByteArray &pem, const QStringList &hosts)
{
    const QList<QSslCertificate> certs = QSslCertificate::fromData(pem, QSsl::Pem);
    // A certificate that expires within seven days counts as not covering, so it is reissued
    // before it runs out.
    if (certs.isEmpty() || certs.first().expiryDate() < QDateTime::currentDateTimeUtc().addDays(7))
        return false;
    const auto names = certs.first().subjectAlternativeNames();
    for (const QString &h : hosts) {
        QHostAddress a;
        const QSsl::AlternativeNameEntryType type = a.setAddress(h) ? QSsl::IpAddressEntry : QSsl::DnsEntry;
        QString wanted = h;
        if (type == QSsl::IpAddressEntry)
            wanted = a.toString();
        bool found = false;
        // IP entries are also compared as parsed addresses, so different spellings of the same
        // address match.
        for (auto it = names.constFind(type); it != names.constEnd() && it.key() == type; ++it) {
            QHostAddress b;
            if (it.value() == wanted || (type == QSsl::IpAddressEntry && b.setAddress(it.value()) && b == a))
                found = true;
        }
        if (!found)
            return false;
    }
    return true;
}

} // namespace

// Aborts the process rather than return bytes the random source could not fill.
QByteArray randomBytes(int count)
{
    QByteArray out(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), count) != 1)
        qFatal("vorlink-sim: the system random source failed");
    return out;
}

// A fresh salt on each call makes two hashes of the same digest differ; the result has the form
// pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>.
QByteArray hashPasswordDigest(const QByteArray &digest, int iterations)
{
    const QByteArray salt = randomBytes(16);
    unsigned char out[32];
    PKCS5_PBKDF2_HMAC(digest.constData(), static_cast<int>(digest.size()),
                      reinterpret_cast<const unsigned char *>(salt.constData()), static_cast<int>(salt.size()),
                      iterations, EVP_sha256(), sizeof out, out);
    return "pbkdf2-sha256$" + QByteArray::number(iterations) + '$' + salt.toHex() + '$'
        + QByteArray(reinterpret_cast<const char *>(out), sizeof out).toHex();
}

bool verifyPasswordDigest(const QByteArray &digest, const QByteArray &stored)
{
    const QList<QByteArray> parts = stored.split('$');
    // Anything other than the four fields written by hashPasswordDigest is rejected.
    if (parts.size() != 4 || parts[0] != "pbkdf2-sha256")
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1)
        return false;
    const QByteArray salt = QByteArray::fromHex(parts[2]);
    const QByteArray expected = QByteArray::fromHex(parts[3]);
    if (expected.size() != 32)
        return false;
    unsigned char out[32];
    PKCS5_PBKDF2_HMAC(digest.constData(), static_cast<int>(digest.size()),
                      reinterpret_cast<const unsigned char *>(salt.constData()), static_cast<int>(salt.size()),
                      iterations, EVP_sha256(), sizeof out, out);
    // CRYPTO_memcmp takes the same time wherever the bytes differ.
    return CRYPTO_memcmp(out, expected.constData(), sizeof out) == 0;
}

bool ensureTalkKeyPair(const QString &dir, TalkKeyFiles *out, QString *error)
{
    out->privateKeyFile = QDir(dir).filePath(u"talk-private.pem"_s);
    out->publicKeyFile = QDir(dir).filePath(u"talk-public.pem"_s);
    const QByteArray existing = readFile(out->privateKeyFile);
    KeyPtr key;
    if (!existing.isEmpty())
        key = readPrivateKey(existing);
    // A missing, unreadable or non-1024-bit key is replaced by a new one.
    if (!key || EVP_PKEY_get_bits(key.get()) != 1024) {
        key.reset(EVP_RSA_gen(1024));
        if (!key) {
            *error = u"cannot create the talk server's RSA key"_s;
            return false;
        }
        if (!writeFile(out->privateKeyFile, privateKeyPem(key.get()), true, error))
            return false;
    } else {
        // An older file may have been created with looser permissions.
        QFile::setPermissions(out->privateKeyFile, QFile::ReadOwner | QFile::WriteOwner);
    }
    out->publicKeyPem = publicKeyPem(key.get());
    // The public key file is rewritten only when its content differs from the key in use.
    if (readFile(out->publicKeyFile) != out->publicKeyPem
        && !writeFile(out->publicKeyFile, out->publicKeyPem, false, error))
        return false;
    return true;
}

bool ensureTlsFiles(const QString &dir, const QStringList &hosts, TlsFiles *out, QString *error)
{
    const QDir d(dir);
    out->caFile = d.filePath(u"ca.pem"_s);
    out->certFile = d.filePath(u"server.pem"_s);
    out->keyFile = d.filePath(u"server-key.pem"_s);
    const QString caKeyFile = d.filePath(u"ca-key.pem"_s);

    KeyPtr caKey = readPrivateKey(readFile(caKeyFile));
    X509Ptr caCert = readCert(readFile(out->caFile));
    bool newCa = false;
    // The CA is regenerated when either file is missing or unreadable or when the key does not
    // match the certificate.
    if (!caKey || !caCert || X509_check_private_key(caCert.get(), caKey.get()) != 1) {
        caKey.reset(EVP_RSA_gen(2048));
        if (!caKey) {
            *error = u"cannot create the CA key"_s;
            return false;
        }
        // Valid for 3650 days; self-signed by setting its issuer to its own subject and signing
        // with its own key.
        caCert = newCert(caKey.get(), "VorLink simulated service CA", 3650);
        if (!caCert || !addExt(caCert.get(), caCert.get(), NID_basic_constraints, "critical,CA:TRUE")
            || !addExt(caCert.get(), caCert.get(), NID_key_usage, "critical,keyCertSign,cRLSign")
            || !addExt(caCert.get(), caCert.get(), NID_subject_key_identifier, "hash")
            || X509_set_issuer_name(caCert.get(), X509_get_subject_name(caCert.get())) != 1
            || X509_sign(caCert.get(), caKey.get(), EVP_sha256()) <= 0) {
            *error = u"cannot create the CA certificate"_s;
            return false;
        }
        if (!writeFile(caKeyFile, privateKeyPem(caKey.get()), true, error)
            || !writeFile(out->caFile, certPem(caCert.get()), false, error))
            return false;
        newCa = true;
    }

    const QByteArray serverPem = readFile(out->certFile);
    KeyPtr serverKey = readPrivateKey(readFile(out->keyFile));
    X509Ptr serverCert = readCert(serverPem);
    // The server pair is kept only when the CA was kept, the key matches, the CA issued the
    // certificate and every host is still covered.
    if (!newCa && serverKey && serverCert && X509_check_private_key(serverCert.get(), serverKey.get()) == 1
        && X509_check_issued(caCert.get(), serverCert.get()) == X509_V_OK && certCoversHosts(serverPem, hosts))
        return true;

    serverKey.reset(EVP_RSA_gen(2048));
    if (!serverKey) {
        *error = u"cannot create the server key"_s;
        return false;
    }
    // Valid for 397 days; the hosts appear only in the subject alternative names, not in the
    // common name.
    serverCert = newCert(serverKey.get(), "localhost", 397);
    const QByteArray san = altNames(hosts).toLatin1();
    if (!serverCert || X509_set_issuer_name(serverCert.get(), X509_get_subject_name(caCert.get())) != 1
        || !addExt(serverCert.get(), caCert.get(), NID_basic_constraints, "critical,CA:FALSE")
        || !addExt(serverCert.get(), caCert.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment")
        || !addExt(serverCert.get(), caCert.get(), NID_ext_key_usage, "serverAuth")
        || !addExt(serverCert.get(), caCert.get(), NID_subject_key_identifier, "hash")
        || !addExt(serverCert.get(), caCert.get(), NID_authority_key_identifier, "keyid")
        || !addExt(serverCert.get(), caCert.get(), NID_subject_alt_name, san.constData())
        || X509_sign(serverCert.get(), caKey.get(), EVP_sha256()) <= 0) {
        *error = u"cannot create the server certificate"_s;
        return false;
    }
    // The key file is written before the certificate file.
    return writeFile(out->keyFile, privateKeyPem(serverKey.get()), true, error)
        && writeFile(out->certFile, certPem(serverCert.get()), false, error);
}

} // namespace vorlink::sim
