#pragma once
// Key material the simulated service keeps beside its database: the talk server's RSA key pair
// (the console encrypts its sign-in token with the public half), and for --tls a private CA with
// a server certificate for the loopback names. Private keys are written with mode 0600 and never
// leave the service's folder. Also the salted password hash of the account store.
// Thread: any; every function is self-contained.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vorlink::sim {

QByteArray randomBytes(int count);

// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>" of the client's password digest.
QByteArray hashPasswordDigest(const QByteArray &digest, int iterations = 20000);
bool verifyPasswordDigest(const QByteArray &digest, const QByteArray &stored);

struct TalkKeyFiles {
    QString privateKeyFile;
    QString publicKeyFile;
    QByteArray publicKeyPem;
};

// Loads the talk key pair from dir, or creates a 1024-bit one there. False with error on failure.
bool ensureTalkKeyPair(const QString &dir, TalkKeyFiles *out, QString *error);

struct TlsFiles {
    QString caFile;       // the CA certificate (PEM), given to clients
    QString certFile;     // the server certificate (PEM)
    QString keyFile;      // the server key (PEM, 0600)
};

// Loads the CA and server certificate from dir, or creates them; the server certificate is
// issued again when it is missing, about to expire or does not name every host in hosts
// (IP addresses or DNS names).
bool ensureTlsFiles(const QString &dir, const QStringList &hosts, TlsFiles *out, QString *error);

} // namespace vorlink::sim
