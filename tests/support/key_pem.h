#pragma once
// Public keys as PEM (SubjectPublicKeyInfo), as a deployment's talk key file holds them.
// Thread: any.

#include <QByteArray>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace vorlink::test {

// The public half of `key`.
inline QByteArray publicKeyPem(EVP_PKEY *key)
{
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key);
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, static_cast<qsizetype>(size));
    BIO_free(bio);
    return pem;
}

// The public half of a key made for the purpose (EVP_RSA_gen, EVP_EC_gen), which is freed.
inline QByteArray takePublicKeyPem(EVP_PKEY *key)
{
    QByteArray pem = publicKeyPem(key);
    EVP_PKEY_free(key);
    return pem;
}

} // namespace vorlink::test
