// The vorlink-sim executable: its command line, the deployment file it writes for the console,
// the key material it keeps beside its database, HTTPS with its private CA, a clean stop on
// SIGTERM, and a restart on the same database.
#include "deployment_settings.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// What start() returns: the child process, all standard output read so far, and the two origins
// cut from the summary. The origins stay empty when the process fails to start or the summary
// never appears.
struct Running {
    std::unique_ptr<QProcess> process;
    QString output;
    QString apiOrigin;
    QString webOrigin;
};

// Lower-case hex MD5 of a C string; the login requests send the password in this form as pwd.
QByteArray md5(const char *s)
{
    return QCryptographicHash::hash(s, QCryptographicHash::Md5).toHex();
}

} // namespace

class TestSimCli : public QObject
{
    Q_OBJECT

private:
    // One directory for the whole class. restartKeepsState reopens data/sim.sqlite and
    // data/talk-public.pem, which tlsAndDeployment created, so the slots depend on QtTest running
    // them in declaration order.
    QTemporaryDir m_dir;

    // Launches the simulator and polls its stdout in 500 ms steps until the "running" line
    // appears, the process leaves the Running state, or the deadline passes. With --quiet nothing
    // is printed, so the loop just waits out 3 s instead of 60 s and returns with empty output and
    // empty origins.
    Running start(const QStringList &args)
    {
        const bool quiet = args.contains(u"--quiet"_s);
        Running r;
        r.process = std::make_unique<QProcess>();
        r.process->setProcessChannelMode(QProcess::SeparateChannels);
        r.process->start(QStringLiteral(VORLINK_SIM_EXE), args);
        if (!r.process->waitForStarted(10000))
            return r;
        QDeadlineTimer deadline(quiet ? 3000 : 60000);
        // The loop also ends as soon as the process is no longer Running, so a child that exits
        // early does not hold the test for the full deadline.
        while (!deadline.hasExpired() && !r.output.contains(u"vorlink-sim is running"_s) && r.process->state() == QProcess::Running) {
            r.process->waitForReadyRead(500);
            r.output += QString::fromLocal8Bit(r.process->readAllStandardOutput());
        }
        // The rest of the summary follows in the same write: read on until its last line is whole.
        if (r.output.contains(u"vorlink-sim is running"_s) && !QTest::qWaitFor([&r] {
                r.output += QString::fromLocal8Bit(r.process->readAllStandardOutput());
                return r.output.contains(u"database:"_s) && r.output.endsWith(u'\n');
            }, 5000))
            qWarning("the summary was cut short: %s", qPrintable(r.output));
        // A last read picks up anything that arrived after the wait ended.
        r.output += QString::fromLocal8Bit(r.process->readAllStandardOutput());
        const auto api = QRegularExpression(u"web API:\\s+(\\S+)/api/mini"_s).match(r.output);
        const auto web = QRegularExpression(u"web pages:\\s+(\\S+)/gmap.html"_s).match(r.output);
        r.apiOrigin = api.captured(1);
        r.webOrigin = web.captured(1);
        return r;
    }

    // Stops the child with SIGTERM and expects a normal exit with code 0 within 30 s; on failure
    // stderr is shown. The goodbye line is printed only without --quiet, so its presence must
    // equal !quiet.
    void stop(Running &r, bool quiet = false)
    {
        QVERIFY(r.process->state() == QProcess::Running);
        ::kill(static_cast<pid_t>(r.process->processId()), SIGTERM);
        QVERIFY(r.process->waitForFinished(30000));
        r.output += QString::fromLocal8Bit(r.process->readAllStandardOutput());
        QCOMPARE(r.process->exitStatus(), QProcess::NormalExit);
        QVERIFY2(r.process->exitCode() == 0, r.process->readAllStandardError().constData());
        QCOMPARE(r.output.contains(u"vorlink-sim stopped."_s), !quiet);
    }

    // Spins an event loop for up to 20 s and returns the reply whether or not it finished; the
    // caller owns it and deletes it. A non-empty caPem adds that certificate to a copy of the
    // default configuration for this one request, which is how the simulator's private CA gets
    // trusted.
    static QNetworkReply *get(QNetworkAccessManager &nam, const QString &url, const QByteArray &caPem = {})
    {
        QNetworkRequest req{QUrl(url)};
        if (!caPem.isEmpty()) {
            QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
            ssl.addCaCertificates(QSslCertificate::fromData(caPem, QSsl::Pem));
            req.setSslConfiguration(ssl);
        }
        QNetworkReply *reply = nam.get(req);
        // The spy can be attached after get() because finished is only delivered while the event
        // loop runs inside wait().
        QSignalSpy done(reply, &QNetworkReply::finished);
        done.wait(20000);
        return reply;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
    }

    void tlsAndDeployment()
    {
        const QString ini = m_dir.filePath(u"console/deployment.ini"_s);
        // Port 0 is passed for every listener, so the test learns the real addresses only from the
        // summary that start() parses. --write-deployment names the file the console will read.
        Running sim = start({u"--db"_s, m_dir.filePath(u"data/sim.sqlite"_s), u"--http-port"_s, u"0"_s, u"--web-port"_s, u"0"_s,
                             u"--talk-tcp-port"_s, u"0"_s, u"--talk-udp-port"_s, u"0"_s, u"--tls"_s,
                             u"--write-deployment"_s, ini});
        // The API origin must be HTTPS, while the page origin checked next stays plain HTTP.
        QVERIFY2(sim.apiOrigin.startsWith(u"https://127.0.0.1:"_s), qPrintable(sim.output));
        QVERIFY(sim.webOrigin.startsWith(u"http://127.0.0.1:"_s));
        QVERIFY(sim.output.contains(u"demo@vorlink.test  password vorlink1"_s));
        QVERIFY(sim.output.contains(u"demo-zh@vorlink.test  password vorlink1"_s));

        // The console reads the file as it is.
        QString error;
        // The file is read back with the console's own loader, so a format change on either side
        // fails here, with the loader's error as the message.
        const auto settings = vorlink::DeploymentSettings::load(ini, &error);
        QVERIFY2(settings.has_value(), qPrintable(error));
        QCOMPARE(settings->apiOrigin.toString(), sim.apiOrigin);
        QCOMPARE(settings->webOrigin.toString(), sim.webOrigin);
        QCOMPARE(settings->talkLoginKey, 1234567890123LL);
        QCOMPARE(settings->talkPublicKeyPem.trimmed().size(), 271);
        QVERIFY(!settings->tlsCaPem.isEmpty());

        // The key pair is whole, and its private half stays in the service's folder, owner-only.
        const QString privatePath = m_dir.filePath(u"data/talk-private.pem"_s);
        QFile privateFile(privatePath);
        QVERIFY(privateFile.open(QIODevice::ReadOnly));
        const QFile::Permissions perms = privateFile.permissions();
        // No group or other read/write bit may be set on the private key file.
        QVERIFY(!(perms & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther)));
        QFile iniFile(ini);
        QVERIFY(iniFile.open(QIODevice::ReadOnly));
        // The deployment file must hold no PEM block marked PRIVATE, only the public half.
        QVERIFY(!iniFile.readAll().contains("PRIVATE"));
        const QByteArray privatePem = privateFile.readAll();
        // Both PEMs are parsed from memory BIOs. EVP_PKEY_eq returns 1 only when the public
        // components of the two keys match, which shows the private file belongs to the published
        // key. The keys and BIOs are freed by hand afterwards.
        BIO *pubBio = BIO_new_mem_buf(settings->talkPublicKeyPem.constData(), int(settings->talkPublicKeyPem.size()));
        BIO *privBio = BIO_new_mem_buf(privatePem.constData(), int(privatePem.size()));
        EVP_PKEY *pub = PEM_read_bio_PUBKEY(pubBio, nullptr, nullptr, nullptr);
        EVP_PKEY *priv = PEM_read_bio_PrivateKey(privBio, nullptr, nullptr, nullptr);
        QVERIFY(pub && priv);
        QCOMPARE(EVP_PKEY_get_bits(pub), 1024);
        QCOMPARE(EVP_PKEY_eq(pub, priv), 1);
        EVP_PKEY_free(pub);
        EVP_PKEY_free(priv);
        BIO_free(pubBio);
        BIO_free(privBio);

        // HTTPS verifies with the CA of the deployment file, and not without it.
        {
            QNetworkAccessManager nam;
            const QString login = sim.apiOrigin + u"/api/mini/login.php?username=demo%40vorlink.test&pwd="_s + QString::fromLatin1(md5("vorlink1"));
            // Login through HTTPS with the deployment file's CA must succeed and answer ret 0.
            QNetworkReply *ok = get(nam, login, settings->tlsCaPem);
            QCOMPARE(ok->error(), QNetworkReply::NoError);
            QCOMPARE(QJsonDocument::fromJson(ok->readAll()).object().value(u"ret"_s).toInt(-1), 0);
            delete ok;
        }
        {
            QNetworkAccessManager nam;
            // The same server, reached without the extra CA: the default trust store does not
            // accept the simulator's certificate, so the handshake fails.
            QNetworkReply *refused = get(nam, sim.apiOrigin + u"/api/mini/getCountry"_s);
            QCOMPARE(refused->error(), QNetworkReply::SslHandshakeFailedError);
            delete refused;
        }
        {
            // The pages are also on a plain loopback origin for the web view; the API is not.
            QNetworkAccessManager nam;
            // The map page must be served from the plain web origin.
            QNetworkReply *page = get(nam, sim.webOrigin + u"/gmap.html?t=1"_s);
            QCOMPARE(page->error(), QNetworkReply::NoError);
            QVERIFY(page->readAll().contains("addSpecialMarker"));
            delete page;
            // API paths do not exist on the web origin: 404.
            QNetworkReply *api = get(nam, sim.webOrigin + u"/api/mini/getCountry"_s);
            QCOMPARE(api->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
            delete api;
        }
        stop(sim);
    }

    void restartKeepsState()
    {
        const QString db = m_dir.filePath(u"data/sim.sqlite"_s);
        // The public key file from tlsAndDeployment, read before the restart. It must come back
        // byte for byte, which shows the restart reuses the stored key.
        const QByteArray keyBefore = [&] { QFile f(m_dir.filePath(u"data/talk-public.pem"_s)); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        // With --quiet the process prints nothing, so start() waits its short 3 s and the output
        // must stay empty while the process keeps running.
        Running sim = start({u"--db"_s, db, u"--http-port"_s, u"0"_s, u"--talk-tcp-port"_s, u"0"_s, u"--talk-udp-port"_s, u"0"_s, u"--quiet"_s});
        QVERIFY(sim.process->state() == QProcess::Running);
        QVERIFY(sim.output.isEmpty());
        stop(sim, true);
        // A second run on the same database without --quiet, so the origin comes from the summary
        // again.
        Running again = start({u"--db"_s, db, u"--http-port"_s, u"0"_s, u"--talk-tcp-port"_s, u"0"_s, u"--talk-udp-port"_s, u"0"_s});
        QVERIFY2(!again.apiOrigin.isEmpty(), qPrintable(again.output));
        QNetworkAccessManager nam;
        QNetworkReply *login = get(nam, again.apiOrigin + u"/api/mini/login.php?username=demo%40vorlink.test&pwd="_s + QString::fromLatin1(md5("vorlink1")));
        const QJsonObject answer = QJsonDocument::fromJson(login->readAll()).object();
        delete login;
        QCOMPARE(answer.value(u"ret"_s).toInt(-1), 0);
        QCOMPARE(answer.value(u"user_id"_s).toInt(), 1);   // not seeded a second time
        const QByteArray keyAfter = [&] { QFile f(m_dir.filePath(u"data/talk-public.pem"_s)); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        QCOMPARE(keyAfter, keyBefore);
        stop(again);
    }

    void emptySeed()
    {
        // A fresh database under empty/ with --seed empty. The summary must have no sign-in lines,
        // and the demo login must fail with ret -1.
        Running sim = start({u"--db"_s, m_dir.filePath(u"empty/sim.sqlite"_s), u"--http-port"_s, u"0"_s, u"--talk-tcp-port"_s, u"0"_s,
                             u"--talk-udp-port"_s, u"0"_s, u"--seed"_s, u"empty"_s});
        QVERIFY2(!sim.apiOrigin.isEmpty(), qPrintable(sim.output));
        QVERIFY(!sim.output.contains(u"Sign in with"_s));
        QNetworkAccessManager nam;
        QNetworkReply *login = get(nam, sim.apiOrigin + u"/api/mini/login.php?username=demo%40vorlink.test&pwd="_s + QString::fromLatin1(md5("vorlink1")));
        // The default of 0 keeps a missing ret from passing as -1.
        QCOMPARE(QJsonDocument::fromJson(login->readAll()).object().value(u"ret"_s).toInt(0), -1);
        delete login;
        stop(sim);
    }

    // --file-encoding: recordings (and GPS logs, size checks) compressed for clients that accept it.
    void fileEncoding()
    {
        // An in-memory database with --file-encoding gzip; the summary line "sent gzip-encoded"
        // shows the option was taken.
        Running sim = start({u"--db"_s, u":memory:"_s, u"--http-port"_s, u"0"_s, u"--talk-tcp-port"_s, u"0"_s,
                             u"--talk-udp-port"_s, u"0"_s, u"--no-chatter"_s, u"--file-encoding"_s, u"gzip"_s});
        QVERIFY2(!sim.apiOrigin.isEmpty(), qPrintable(sim.output));
        QVERIFY(sim.output.contains(u"sent gzip-encoded"_s));
        QNetworkAccessManager nam;
        QNetworkReply *login = get(nam, sim.apiOrigin + u"/api/mini/login.php?username=demo%40vorlink.test&pwd="_s + QString::fromLatin1(md5("vorlink1")));
        const QByteArray jwt = QJsonDocument::fromJson(login->readAll()).object().value(u"jwt"_s).toString().toUtf8();
        delete login;
        QVERIFY(!jwt.isEmpty());
        // A demo group's recording of one of the last days.
        QJsonObject first;
        // Walks back up to ten days from the wall-clock date. It takes the first group whose
        // recording is larger than a 36-byte header plus ten 178-byte blocks, i.e. more than 1816
        // bytes, the layout tst_sim_files reads.
        for (int back = 1; back <= 10 && first.isEmpty(); ++back) {
            const QString day = QDate::currentDate().addDays(-back).toString(u"yyyy-MM-dd"_s);
            QNetworkRequest listRequest{QUrl(sim.apiOrigin + u"/api/mini/api.php?method=getRecordFileList2&date1="_s + day)};
            listRequest.setRawHeader("authorization", jwt);
            QNetworkReply *list = nam.get(listRequest);
            QSignalSpy listed(list, &QNetworkReply::finished);
            QVERIFY(listed.wait(20000));
            const QJsonArray groups = QJsonDocument::fromJson(list->readAll()).object().value(u"groups"_s).toArray();
            delete list;
            for (const QJsonValue &g : groups)
                if (first.isEmpty() && g.toObject().value(u"size"_s).toInteger() > 36 + 178 * 10)
                    first = g.toObject();
        }
        QVERIFY(!first.isEmpty());
        const qint64 size = first.value(u"size"_s).toInteger();

        // Setting accept-encoding by hand stops Qt from decompressing, so the raw body is checked.
        // Only "gzip, deflate" asks for gzip, and it must get a smaller body that starts with the
        // gzip magic bytes. "identity" and "*;q=0" must get no content-encoding and exactly the
        // advertised size.
        for (const QByteArray &accepted : {QByteArray("gzip, deflate"), QByteArray("identity"), QByteArray("*;q=0")}) {
            QNetworkRequest request{QUrl(first.value(u"dlurl"_s).toString())};
            request.setRawHeader("accept-encoding", accepted);
            QNetworkReply *file = nam.get(request);
            QSignalSpy done(file, &QNetworkReply::finished);
            QVERIFY(done.wait(20000));
            const bool compressed = accepted.contains("gzip");
            QCOMPARE(file->rawHeader("content-encoding"), compressed ? QByteArray("gzip") : QByteArray());
            const QByteArray body = file->readAll();
            QVERIFY(compressed ? body.size() < size && body.startsWith("\x1f\x8b") : body.size() == size);
            delete file;
        }
        stop(sim);
    }

    // One row per invalid option value: a non-number, an out-of-range port, and unknown words or
    // digits where other values are expected.
    void badArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("port") << QStringList{u"--http-port"_s, u"http"_s};
        QTest::newRow("port range") << QStringList{u"--talk-udp-port"_s, u"70000"_s};
        QTest::newRow("seed") << QStringList{u"--seed"_s, u"lots"_s};
        QTest::newRow("listen") << QStringList{u"--listen"_s, u"nowhere"_s};
        QTest::newRow("login key") << QStringList{u"--talk-login-key"_s, u"12ab"_s};
        QTest::newRow("file encoding") << QStringList{u"--file-encoding"_s, u"br"_s};
    }
    void badArguments()
    {
        QFETCH(QStringList, args);
        QProcess p;
        // --db :memory: is appended so the named option is the only fault. The simulator must exit
        // with code 2 and explain itself on stderr.
        p.start(QStringLiteral(VORLINK_SIM_EXE), args + QStringList{u"--db"_s, u":memory:"_s});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(!p.readAllStandardError().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSimCli)
#include "tst_sim_cli.moc"
