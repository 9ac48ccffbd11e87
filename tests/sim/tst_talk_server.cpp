// The talk server of vorlink-sim, started in-process with the service on free loopback ports and
// an in-memory store, against the console's own engine worker and a hand-written raw client.
#include "amr_bindings.h"
#include "data/key_material.h"
#include "sim_client.h"
#include "sim_service.h"
#include "talk/speech_bank.h"
#include "talk/talk_server.h"
#include "talk_test_support.h"

#include <QFile>
#include <QTest>
#include <QtEndian>

using namespace talktest;
using namespace Qt::StringLiterals;
using vorlink::sim::SimService;

namespace {

constexpr qint64 kAccount = 1;
constexpr qint64 kConsole = kAccount + 80000000;
// The comments on these uids describe the rows that startService writes.
constexpr qint64 kTerminal = 1001;     // offline terminal, member of the group: signs in as a client
constexpr qint64 kSimulated = 1002;    // online terminal, member of the group: a simulated terminal
constexpr qint64 kOutsider = 1003;     // terminal of the account, in no group
constexpr qint64 kDisabled = 1004;     // member of the group, but disabled
// The console uid for account 2, built with the same offset that kConsole uses.
constexpr qint64 kOtherConsole = 2 + 80000000;

// The reference speech as the console captures it: 16-bit samples, whole batches of ten chunks.
QList<qint16> referenceSamples()
{
    QList<qint16> samples;
    QFile f(u":/vorlink-sim/speech/phrase1.wav"_s);
    if (f.open(QIODevice::ReadOnly))
        samples = vorlink::sim::SpeechBank::readWav(f.readAll());
    if (samples.isEmpty())
        samples = vorlink::sim::SpeechBank::tones(0);
    // Keeps only whole batches of 1600 samples, so bigEndianChunks leaves no partial chunk and the
    // packet counts divide evenly by ten.
    samples.resize(samples.size() / 1600 * 1600);
    return samples;
}

// Splits the samples into 320-byte chunks of 160 big-endian samples, the form that sendPcm is fed.
// A tail shorter than 160 samples is dropped.
QList<QByteArray> bigEndianChunks(const QList<qint16> &samples)
{
    QList<QByteArray> chunks;
    for (qsizetype at = 0; at + 160 <= samples.size(); at += 160) {
        QByteArray chunk(320, '\0');
        for (int i = 0; i < 160; ++i)
            qToBigEndian(samples[at + i], chunk.data() + 2 * i);
        chunks.append(chunk);
    }
    return chunks;
}

// What the codec makes of the samples: the frames a fresh encoder writes, and the little-endian
// PCM a fresh decoder makes of them.
struct CodecPath {
    QByteArray frames;
    QByteArray pcm;
};

// The encoded frames are appended at whatever length the encoder reports. The recording check
// slices them 130 bytes per ten-frame packet.
CodecPath throughCodec(const QList<qint16> &samples)
{
    CodecPath out;
    vorlink::AmrEncoderPtr enc(vorlink::AmrEncBindings::encoderInterfaceInit());
    vorlink::AmrDecoderPtr dec(vorlink::AmrDecBindings::decoderInterfaceInit());
    short pcm[160];
    unsigned char frame[64];
    for (qsizetype at = 0; at + 160 <= samples.size(); at += 160) {
        std::copy_n(samples.constData() + at, 160, pcm);
        const int n = vorlink::AmrEncBindings::encoderInterfaceEncode(enc.get(), pcm, frame);
        out.frames.append(reinterpret_cast<const char *>(frame), n);
        vorlink::AmrDecBindings::decoderInterfaceDecode(dec.get(), frame, pcm);
        for (short s : pcm) {
            char le[2];
            qToLittleEndian(s, le);
            out.pcm.append(le, 2);
        }
    }
    return out;
}

// Treats the bytes as little-endian samples and ignores an odd trailing byte. It divides by the
// sample count and returns 0 for empty input.
double energy(const QByteArray &lePcm)
{
    double sum = 0;
    for (qsizetype i = 0; i + 1 < lePcm.size(); i += 2) {
        const double s = qFromLittleEndian<qint16>(lePcm.constData() + i);
        sum += s * s;
    }
    return lePcm.isEmpty() ? 0 : sum / (lePcm.size() / 2);
}

} // namespace

class TestTalkServer : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SimService> m_service;
    // Holds the ports, login key and public key that EngineClient, RawClient and loginToken need
    // to reach this service.
    TalkTarget m_target;
    qint64 m_gid = 0;
    qint64 m_otherGid = 0;

    bool exec(const QString &sql, const QVariantList &binds)
    {
        // The store reports failure as a negative result, so any value of 0 or more counts as
        // success.
        return m_service->store().exec(sql, binds) >= 0;
    }

    // Turns off the demo data and chatter, so only the rows below exist. floorLimitMs and
    // silenceLimitMs let tests shorten how long the floor is held and how long a silent connection
    // lives.
    void startService(int floorLimitMs = 60000, int silenceLimitMs = 90000)
    {
        vorlink::sim::SimConfig config = simtest::testConfig();
        config.seedDemo = false;
        config.chatter = false;
        config.floorLimitMs = floorLimitMs;
        config.silenceLimitMs = silenceLimitMs;
        m_service = std::make_unique<SimService>(config);
        QString error;
        QVERIFY2(m_service->start(&error), qPrintable(error));
        const QByteArray hash = vorlink::sim::hashPasswordDigest("0123456789abcdef0123456789abcdef", 1000);
        const qint64 now = m_service->now();
        // Account 1 owns the group under test, and account 2 supplies the foreign group and
        // console used by refusedSignIn.
        for (const auto &[id, user] : {std::pair{kAccount, u"one@example.com"_s}, std::pair{2LL, u"two@example.com"_s}})
            QVERIFY(exec(u"INSERT INTO accounts(id, username, pwd_hash, name, lang, created) VALUES(?,?,?,?,?,?)"_s,
                         {id, user, QString::fromLatin1(hash), u"Account"_s, u"en"_s, now}));
        QVERIFY(exec(u"INSERT INTO talk_groups(account_id, title, created) VALUES(?,?,?)"_s, {kAccount, u"Yard"_s, now}));
        m_gid = m_service->store().lastInsertId();
        QVERIFY(exec(u"INSERT INTO talk_groups(account_id, title, created) VALUES(?,?,?)"_s, {2, u"Elsewhere"_s, now}));
        m_otherGid = m_service->store().lastInsertId();
        const struct { qint64 uid; const char *name; int online, disabled; bool member; } devices[] = {
            {kTerminal, "Forklift 1", 0, 0, true},
            {kSimulated, "Gate radio", 1, 0, true},
            {kOutsider, "Spare", 0, 0, false},
            {kDisabled, "Lost radio", 0, 1, true},
        };
        for (const auto &d : devices) {
            QVERIFY(exec(u"INSERT INTO devices(uid, imei, account_id, name, online, disabled) VALUES(?,?,?,?,?,?)"_s,
                         {d.uid, u"86000000000%1"_s.arg(d.uid), kAccount, QString::fromUtf8(d.name), d.online, d.disabled}));
            if (d.member)
                QVERIFY(exec(u"INSERT INTO group_members(gid, uid, privil, added) VALUES(?,?,?,?)"_s, {m_gid, d.uid, 0, now}));
        }
        // Runs after all the rows are written, so the talk server starts with the devices and
        // memberships that were inserted directly into the store.
        m_service->talk()->refreshTerminals();
        m_target.tcpPort = m_service->talk()->tcpPort();
        m_target.udpPort = m_service->talk()->udpPort();
        m_target.loginKey = config.talkLoginKey;
        m_target.publicKeyPem = m_service->talkKeys().publicKeyPem;
    }

    std::unique_ptr<EngineClient> console() { return std::make_unique<EngineClient>(m_target, kConsole, m_gid, u"Console"_s); }
    std::unique_ptr<EngineClient> terminal()
    {
        return std::make_unique<EngineClient>(m_target, kTerminal, m_gid, u"Forklift 1"_s);
    }

private slots:
    void cleanup() { m_service.reset(); }

    void getGroupIpNamesTheTalkPorts()
    {
        startService();
        simtest::SimClient web(*m_service);
        // The account's password digest is the MD5 text the console sends.
        const QString hash = QString::fromLatin1(vorlink::sim::hashPasswordDigest(
            QCryptographicHash::hash("secret", QCryptographicHash::Md5).toHex()));
        QVERIFY(exec(u"UPDATE accounts SET pwd_hash = ? WHERE id = ?"_s, {hash, kAccount}));
        const QString jwt = web.login(u"one@example.com"_s, u"secret"_s);
        QVERIFY(!jwt.isEmpty());
        const simtest::Reply r = web.get(web.apiUrl(u"getGroupIp"_s, {{u"gid"_s, QString::number(m_gid)}}), jwt);
        QCOMPARE(r.ret(), 0);
        // port1 carries the TCP port and port2 the UDP port, both given as strings.
        QCOMPARE(r.json.value(u"port1"_s).toString(), QString::number(m_target.tcpPort));
        QCOMPARE(r.json.value(u"port2"_s).toString(), QString::number(m_target.udpPort));
    }

    void presenceBothWays()
    {
        startService();
        auto a = console();
        QVERIFY(a->joinAndWait());
        QCOMPARE(a->last(THREAD_CMD::P_LOGIN_SUCCEED)->uid, kConsole);
        QCOMPARE(a->last(THREAD_CMD::P_LOGIN_SUCCEED)->gid, m_gid);
        // The simulated terminal is there already; the disabled and offline ones are not.
        QVERIFY(a->waitFor(THREAD_CMD::P_USER_ENTER, kSimulated));
        QCOMPARE(a->last(THREAD_CMD::P_USER_ENTER)->value1.toString(), u"Gate radio"_s);
        // The count of 2 is the console plus the online simulated terminal.
        QCOMPARE(a->last(THREAD_CMD::P_SYNC_ONLINECOUNT)->value1.toInt(), 2);

        auto b = terminal();
        QVERIFY(b->joinAndWait());
        QVERIFY(a->waitFor(THREAD_CMD::P_USER_ENTER, kTerminal));
        QCOMPARE(a->last(THREAD_CMD::P_USER_ENTER)->value1.toString(), u"Forklift 1"_s);
        QVERIFY(b->waitFor(THREAD_CMD::P_USER_ENTER, kConsole));
        QVERIFY(b->waitFor(THREAD_CMD::P_USER_ENTER, kSimulated));
        // Three members are now online: the console, the simulated terminal and the signed-in
        // terminal.
        QCOMPARE(b->last(THREAD_CMD::P_SYNC_ONLINECOUNT)->value1.toInt(), 3);
        QCOMPARE(m_service->talk()->onlineCount(m_gid), 3);
        // The offline terminal that signed in is online for the web side too (and gets its task
        // messages) until it leaves; the simulated one stays as it was.
        QCOMPARE(m_service->store().device(kTerminal)->online, 1);

        b->stop();
        QVERIFY(a->waitFor(THREAD_CMD::P_USER_LEAVE, kTerminal));
        // Exactly one leave event: the terminal's departure is not reported twice.
        QCOMPARE(a->count(THREAD_CMD::P_USER_LEAVE), 1);
        QVERIFY(waitUntil([&] { return m_service->talk()->onlineCount(m_gid) == 2; }));
        QCOMPARE(m_service->store().device(kTerminal)->online, 0);
        QCOMPARE(m_service->store().device(kSimulated)->online, 1);
    }

    void talkIsRelayedAndRecorded()
    {
        startService();
        auto a = console();
        auto b = terminal();
        QVERIFY(a->joinAndWait());
        QVERIFY(b->joinAndWait());

        b->send(THREAD_CMD::C_REQ_MIC);
        QVERIFY(b->waitFor(THREAD_CMD::P_START_RECORD));
        QVERIFY(a->waitFor(THREAD_CMD::P_USER_START_SPEAKING, kTerminal));
        QCOMPARE(a->last(THREAD_CMD::P_USER_START_SPEAKING)->value1.toString(), u"Forklift 1"_s);
        QCOMPARE(m_service->talk()->floorHolder(m_gid), kTerminal);

        const QList<qint16> samples = referenceSamples();
        const QList<QByteArray> chunks = bigEndianChunks(samples);
        // At least 50 chunks, that is at least five packets of speech.
        QVERIFY(chunks.size() >= 50);
        for (const QByteArray &chunk : chunks)
            b->sendPcm(chunk);
        const CodecPath expected = throughCodec(samples);
        // The floor is released only after all the audio has reached the listener, so the release
        // cannot cut off packets still in flight.
        QVERIFY(waitUntil([&] { return a->audio().size() >= expected.pcm.size(); }));
        b->send(THREAD_CMD::C_RLS_MIC);
        QVERIFY(a->waitFor(THREAD_CMD::P_USER_STOP_SPEAKING, kTerminal));
        QCOMPARE(m_service->talk()->floorHolder(m_gid), 0);

        // The listener hears exactly what the codec makes of the speech: the server passes the
        // frames on untouched, in order, ten per packet.
        QCOMPARE(a->count(THREAD_CMD::P_USER_AUDIO), chunks.size() / 10);
        QCOMPARE(a->audio().size(), expected.pcm.size());
        QVERIFY(a->audio() == expected.pcm);
        QVERIFY(energy(a->audio()) > 1e5);
        // The talker does not hear itself.
        QCOMPARE(b->count(THREAD_CMD::P_USER_AUDIO), 0);

        // The day's recording holds one whole block per packet, naming the speaker.
        const QString path = m_service->talk()->recordings().pathOf(m_gid, QDateTime::fromSecsSinceEpoch(m_service->now()).date());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray rec = file.readAll();
        // Each 178-byte block holds the speaker's uid at offset 4, a timestamp at offset 8 that
        // must be within 30 seconds of the service clock, and the packet's 130 frame bytes at
        // offset 18.
        QCOMPARE(rec.size(), 36 + 178 * (chunks.size() / 10));
        for (qsizetype i = 0; i < chunks.size() / 10; ++i) {
            const char *block = rec.constData() + 36 + 178 * i;
            QCOMPARE(qFromLittleEndian<quint32>(block + 4), quint32(kTerminal));
            QVERIFY(qAbs(qint64(qFromLittleEndian<quint32>(block + 8)) - m_service->now()) < 30);
            QVERIFY(QByteArrayView(block + 18, 130) == QByteArrayView(expected.frames).sliced(130 * i, 130));
        }

        // A second spurt by the console grows the file by whole blocks naming the console.
        a->send(THREAD_CMD::C_REQ_MIC);
        QVERIFY(a->waitFor(THREAD_CMD::P_START_RECORD));
        // Twenty chunks make two packets, so the file must grow by exactly 2 × 178 = 356 bytes.
        // The wait is for the size, because the write can land after the stop event.
        for (int i = 0; i < 20; ++i)
            a->sendPcm(chunks.at(i));
        QVERIFY(b->waitFor(THREAD_CMD::P_USER_AUDIO, std::nullopt, 2));
        a->send(THREAD_CMD::C_RLS_MIC);
        QVERIFY(b->waitFor(THREAD_CMD::P_USER_STOP_SPEAKING, kConsole));
        QVERIFY(waitUntil([&] { return QFileInfo(path).size() == rec.size() + 2 * 178; }));
        file.seek(rec.size());
        const QByteArray more = file.readAll();
        QCOMPARE(qFromLittleEndian<quint32>(more.constData() + 4), quint32(kConsole));
        QCOMPARE(qFromLittleEndian<quint32>(more.constData() + 178 + 4), quint32(kConsole));

    }

    void secondFloorRequestIsRefused()
    {
        startService();
        auto a = console();
        QVERIFY(a->joinAndWait());
        RawClient raw(m_target);
        QVERIFY(raw.signIn(kTerminal, m_gid));
        a->send(THREAD_CMD::C_REQ_MIC);
        QVERIFY(a->waitFor(THREAD_CMD::P_START_RECORD));
        QVERIFY(waitUntil([&] { return !raw.withCode(vorlink::PKT_USER_START_SPEAKING).isEmpty(); }));

        // A floor request built by hand with uid, gid, a one-byte value and a name. The answer's
        // byte at offset 5 is 1 when the request is refused and 0 when it is granted, as the two
        // checks here show.
        raw.sendTcp(P::make(vorlink::PKT_REQ_MIC, {PROTOCAL_PARAM::integer(4, kTerminal), PROTOCAL_PARAM::integer(4, m_gid),
                                                   PROTOCAL_PARAM::integer(1, 3), PROTOCAL_PARAM::text(u"raw"_s)}));
        QVERIFY(waitUntil([&] { return !raw.withCode(vorlink::PKT_REQ_MIC).isEmpty(); }));
        QCOMPARE(P::getByte(raw.withCode(vorlink::PKT_REQ_MIC).constFirst(), 5), 1);
        QCOMPARE(m_service->talk()->floorHolder(m_gid), kConsole);
        // The refused request must not produce any start-speaking event at the console.
        QCOMPARE(a->count(THREAD_CMD::P_USER_START_SPEAKING), 0);

        // Once the console lets go, the same request is granted.
        a->send(THREAD_CMD::C_RLS_MIC);
        QVERIFY(waitUntil([&] { return !raw.withCode(vorlink::PKT_USER_STOP_SPEAKING).isEmpty(); }));
        raw.sendTcp(P::make(vorlink::PKT_REQ_MIC, {PROTOCAL_PARAM::integer(4, kTerminal), PROTOCAL_PARAM::integer(4, m_gid),
                                                   PROTOCAL_PARAM::integer(1, 0)}));
        // The second answer is the second PKT_REQ_MIC packet held in withCode.
        QVERIFY(waitUntil([&] { return raw.withCode(vorlink::PKT_REQ_MIC).size() == 2; }));
        QCOMPARE(P::getByte(raw.withCode(vorlink::PKT_REQ_MIC).constLast(), 5), 0);
        QVERIFY(a->waitFor(THREAD_CMD::P_USER_START_SPEAKING, kTerminal));
    }

    void floorIsTakenBackAfterTheLimit()
    {
        // Sets a 400 ms floor limit, so the grant is taken back almost at once.
        startService(400);
        auto a = console();
        auto b = terminal();
        QVERIFY(a->joinAndWait());
        QVERIFY(b->joinAndWait());
        a->send(THREAD_CMD::C_REQ_MIC);
        QVERIFY(a->waitFor(THREAD_CMD::P_START_RECORD));
        QVERIFY(b->waitFor(THREAD_CMD::P_USER_START_SPEAKING, kConsole));
        // The holder and the listener both hear that the floor is gone.
        QVERIFY(a->waitFor(THREAD_CMD::P_USER_STOP_SPEAKING, kConsole));
        QVERIFY(b->waitFor(THREAD_CMD::P_USER_STOP_SPEAKING, kConsole));
        QCOMPARE(m_service->talk()->floorHolder(m_gid), 0);
        // Voice the old holder still sends is not passed on.
        for (const QByteArray &chunk : bigEndianChunks(referenceSamples()).mid(0, 20))
            a->sendPcm(chunk);
        // The floor request from b is answered only after a's stale chunks were sent, so they have
        // had time to reach the server before b's audio count is checked.
        b->send(THREAD_CMD::C_REQ_MIC);
        QVERIFY(b->waitFor(THREAD_CMD::P_START_RECORD));
        QVERIFY(a->waitFor(THREAD_CMD::P_USER_START_SPEAKING, kTerminal));
        QCOMPARE(b->count(THREAD_CMD::P_USER_AUDIO), 0);
    }

    void broadcastMode()
    {
        startService();
        auto a = console();
        QVERIFY(a->joinAndWait());
        RawClient raw(m_target);
        QVERIFY(raw.signIn(kTerminal, m_gid));
        // A terminal holds the floor; the console's broadcast takes it back.
        raw.sendTcp(P::make(vorlink::PKT_REQ_MIC, {PROTOCAL_PARAM::integer(4, kTerminal), PROTOCAL_PARAM::integer(4, m_gid),
                                                   PROTOCAL_PARAM::integer(1, 0)}));
        QVERIFY(a->waitFor(THREAD_CMD::P_USER_START_SPEAKING, kTerminal));
        a->send(THREAD_CMD::C_REQ_ENTER_GB_MODE);
        QVERIFY(a->waitFor(THREAD_CMD::P_GB_MODE_ENTER));
        // The raw terminal is told that broadcast mode has started, as well as the console.
        QVERIFY(waitUntil([&] { return !raw.withCode(vorlink::PKT_GB_MODE_ENTER).isEmpty(); }));
        QVERIFY(a->waitFor(THREAD_CMD::P_USER_STOP_SPEAKING, kTerminal));
        QCOMPARE(m_service->talk()->floorHolder(m_gid), 0);

        // While it is on, only the broadcaster gets the floor.
        raw.sendTcp(P::make(vorlink::PKT_REQ_MIC, {PROTOCAL_PARAM::integer(4, kTerminal), PROTOCAL_PARAM::integer(4, m_gid),
                                                   PROTOCAL_PARAM::integer(1, 0)}));
        // The terminal's second floor request, made during broadcast, is refused with 1 at offset
        // 5.
        QVERIFY(waitUntil([&] { return raw.withCode(vorlink::PKT_REQ_MIC).size() == 2; }));
        QCOMPARE(P::getByte(raw.withCode(vorlink::PKT_REQ_MIC).constLast(), 5), 1);
        a->send(THREAD_CMD::C_REQ_MIC);
        QVERIFY(a->waitFor(THREAD_CMD::P_START_RECORD));
        a->send(THREAD_CMD::C_RLS_MIC);
        QVERIFY(waitUntil([&] { return !raw.withCode(vorlink::PKT_USER_STOP_SPEAKING).isEmpty(); }));

        // Only the broadcaster ends it.
        raw.sendTcp(P::make(vorlink::PKT_REQ_EXIT_GB_MODE, {}));
        a->send(THREAD_CMD::C_REQ_EXIT_GB_MODE);
        QVERIFY(a->waitFor(THREAD_CMD::P_GB_MODE_EXIT));
        QVERIFY(waitUntil([&] { return !raw.withCode(vorlink::PKT_GB_MODE_EXIT).isEmpty(); }));
        QCOMPARE(a->count(THREAD_CMD::P_GB_MODE_EXIT), 1);
    }

    void pointToPointCall()
    {
        startService();
        auto a = console();
        auto b = terminal();
        QVERIFY(a->joinAndWait());
        QVERIFY(b->joinAndWait());
        // A third member: the gate radio signs in for real (it takes the place of its simulated self).
        RawClient third(m_target);
        // With the real gate radio signed in, three clients share the group besides the simulated
        // entries.
        QVERIFY(third.signIn(kSimulated, m_gid));

        a->send(THREAD_CMD::C_REQ_P2P, kTerminal);
        QVERIFY(a->waitFor(THREAD_CMD::P_P2P_MODE_ENTER));
        QCOMPARE(a->last(THREAD_CMD::P_P2P_MODE_ENTER)->uid, kTerminal);
        QVERIFY(b->waitFor(THREAD_CMD::P_P2P_MODE_ENTER));
        QCOMPARE(b->last(THREAD_CMD::P_P2P_MODE_ENTER)->uid, kConsole);

        // A call to a member that is already in one is refused.
        third.sendTcp(P::make(vorlink::PKT_REQ_P2P, {PROTOCAL_PARAM::integer(4, m_gid), PROTOCAL_PARAM::integer(4, kConsole)}));
        QVERIFY(waitUntil([&] { return !third.withCode(vorlink::PKT_P2P_MODE_ENTER).isEmpty(); }));
        // The third member's call to the console is refused, with 1 at offset 5.
        QCOMPARE(P::getByte(third.withCode(vorlink::PKT_P2P_MODE_ENTER).constFirst(), 5), 1);

        // Voice goes between the two only.
        a->send(THREAD_CMD::C_REQ_MIC);
        QVERIFY(a->waitFor(THREAD_CMD::P_START_RECORD));
        QVERIFY(b->waitFor(THREAD_CMD::P_USER_START_SPEAKING, kConsole));
        // Thirty chunks are sent, which is three packets, and the wait is for all three at b.
        for (const QByteArray &chunk : bigEndianChunks(referenceSamples()).mid(0, 30))
            a->sendPcm(chunk);
        QVERIFY(b->waitFor(THREAD_CMD::P_USER_AUDIO, std::nullopt, 3));
        a->send(THREAD_CMD::C_RLS_MIC);
        QVERIFY(b->waitFor(THREAD_CMD::P_USER_STOP_SPEAKING, kConsole));
        // The group floor stayed free for the others meanwhile, and nothing reached them.
        QCOMPARE(m_service->talk()->floorHolder(m_gid), 0);
        // settle gives late packets time to arrive before the counts are checked for zero.
        QVERIFY(third.settle());
        QCOMPARE(third.withCode(vorlink::PKT_USER_AUDIO).size(), 0);
        QCOMPARE(third.withCode(vorlink::PKT_USER_START_SPEAKING).size(), 0);
        // A private call is not recorded.
        QVERIFY(!QFileInfo::exists(
            m_service->talk()->recordings().pathOf(m_gid, QDateTime::fromSecsSinceEpoch(m_service->now()).date())));

        b->send(THREAD_CMD::C_REQ_EXIT_P2P, kConsole);
        QVERIFY(a->waitFor(THREAD_CMD::P_P2P_MODE_EXIT));
        QVERIFY(b->waitFor(THREAD_CMD::P_P2P_MODE_EXIT));
    }

    void simulatedTerminalAnswersACall()
    {
        startService();
        auto a = console();
        QVERIFY(a->joinAndWait());
        QVERIFY(a->waitFor(THREAD_CMD::P_USER_ENTER, kSimulated));
        a->send(THREAD_CMD::C_REQ_P2P, kSimulated);
        QVERIFY(a->waitFor(THREAD_CMD::P_P2P_MODE_ENTER, kSimulated));
        // The simulated terminal answers on its own timing, hence waits of 10 and 20 seconds.
        QVERIFY(a->waitFor(THREAD_CMD::P_USER_START_SPEAKING, kSimulated, 1, 10000));
        QVERIFY(a->waitFor(THREAD_CMD::P_USER_STOP_SPEAKING, kSimulated, 1, 20000));
        QVERIFY(a->count(THREAD_CMD::P_USER_AUDIO) >= 5);
        QVERIFY(energy(a->audio()) > 1e4);
        a->send(THREAD_CMD::C_REQ_EXIT_P2P, kSimulated);
        QVERIFY(a->waitFor(THREAD_CMD::P_P2P_MODE_EXIT));
    }

    // Each row changes one thing about an otherwise good sign-in: the token, the group or the uid.
    void refusedSignIn_data()
    {
        QTest::addColumn<qint64>("uid");
        QTest::addColumn<int>("group");        // 0: the group, 1: another account's group
        QTest::addColumn<int>("token");        // 0 good, 1 garbage, 2 another uid's, 3 an hour old, 4 wrong K
        QTest::newRow("garbage token") << kConsole << 0 << 1;
        QTest::newRow("token of another member") << kConsole << 0 << 2;
        QTest::newRow("token an hour old") << kConsole << 0 << 3;
        QTest::newRow("wrong key") << kConsole << 0 << 4;
        QTest::newRow("another account's group") << kConsole << 1 << 0;
        QTest::newRow("console of another account") << kOtherConsole << 0 << 0;
        QTest::newRow("terminal not in the group") << kOutsider << 0 << 0;
        QTest::newRow("disabled terminal") << kDisabled << 0 << 0;
    }

    void refusedSignIn()
    {
        QFETCH(qint64, uid);
        QFETCH(int, group);
        QFETCH(int, token);
        startService();
        auto a = console();
        QVERIFY(a->joinAndWait());
        // Records how many events the console had before the attempt, so the check below shows the
        // attempt produced none.
        const int eventsBefore = int(a->events.size());
        const qint64 gid = group == 0 ? m_gid : m_otherGid;
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QByteArray t;
        switch (token) {
        case 0: t = loginToken(m_target, uid, gid, now); break;
        // A garbage token: 172 bytes of 'A'.
        case 1: t = QByteArray(172, 'A'); break;
        case 2: t = loginToken(m_target, kTerminal, gid, now); break;
        case 3: t = loginToken(m_target, uid, gid, now - 3600); break;
        // A token signed with a login key one higher than the server's.
        case 4: t = loginToken(m_target, uid, gid, now, m_target.loginKey + 1); break;
        }
        RawClient raw(m_target);
        QVERIFY(raw.connectTcp());
        raw.sendTcp(loginPacket(uid, gid, t, "intruder"));
        // The server closes the connection without sending a single packet.
        QVERIFY(waitUntil([&] { return raw.closed(); }));
        QCOMPARE(raw.tcpPackets.size(), 0);
        QVERIFY(settle(*a, [&] { return m_service->talk()->floorHolder(m_gid) == 0; }));
        QCOMPARE(a->events.size(), eventsBefore);
        // The online count stays at 2: the console and the simulated terminal.
        QCOMPARE(m_service->talk()->onlineCount(m_gid), 2);
    }

    void tokenWithinTheWindowIsAccepted()
    {
        startService();
        // The client's clock may be a few minutes off the server's.
        RawClient raw(m_target);
        QVERIFY(raw.connectTcp());
        // A token 240 seconds old is accepted, while the 3600-second one in refusedSignIn is
        // refused.
        raw.sendTcp(loginPacket(kConsole, m_gid, loginToken(m_target, kConsole, m_gid, QDateTime::currentSecsSinceEpoch() - 240),
                                "late"));
        QVERIFY(waitUntil([&] { return raw.withCode(vorlink::PKT_LOGIN).size() == 1; }));
        const QByteArray answer = raw.withCode(vorlink::PKT_LOGIN).constFirst();
        // The login answer carries the uid at byte 14 and the gid at byte 18.
        QCOMPARE(qint64(P::getInt(answer, 14)), kConsole);
        QCOMPARE(qint64(P::getInt(answer, 18)), m_gid);
    }

    void badPacketsChangeNothing()
    {
        startService();
        auto a = console();
        QVERIFY(a->joinAndWait());
        RawClient raw(m_target);
        QVERIFY(raw.signIn(kTerminal, m_gid));
        QVERIFY(a->waitFor(THREAD_CMD::P_USER_ENTER, kTerminal));
        QVERIFY(settle(*a, [&] { return m_service->talk()->floorHolder(m_gid) == 0; }));
        const int eventsBefore = int(a->events.size());

        // Builds a packet holding only uid and gid, then drops its 14-byte header to leave the
        // 8-byte id body that the requests below start with.
        const QByteArray id = P::make(0, {PROTOCAL_PARAM::integer(4, kTerminal), PROTOCAL_PARAM::integer(4, m_gid)}).mid(14);
        // Every request cut short, by one byte and down to a bare header, plus unknown codes.
        const QList<QByteArray> whole = {
            P::make(vorlink::PKT_HELLO, {PROTOCAL_PARAM::bytes(id)}),
            P::make(vorlink::PKT_REQ_MIC, {PROTOCAL_PARAM::bytes(id), PROTOCAL_PARAM::integer(1, 3), PROTOCAL_PARAM::text(u"raw"_s)}),
            P::make(vorlink::PKT_RLS_MIC, {PROTOCAL_PARAM::bytes(id)}),
            P::make(vorlink::PKT_REQ_P2P, {PROTOCAL_PARAM::integer(4, m_gid), PROTOCAL_PARAM::integer(4, kConsole)}),
            P::make(vorlink::PKT_REQ_EXIT_P2P, {PROTOCAL_PARAM::integer(4, m_gid), PROTOCAL_PARAM::integer(4, kConsole)}),
            P::make(vorlink::PKT_REQ_ENTER_GB_MODE, {PROTOCAL_PARAM::integer(1, 60)}),
            P::make(vorlink::PKT_LOGIN, {PROTOCAL_PARAM::bytes(id)}),
        };
        for (const QByteArray &p : whole) {
            // Tries every length from a bare 14-byte header up to one byte short of the whole
            // packet, over both TCP and UDP.
            for (qsizetype cut = 14; cut < p.size(); ++cut) {
                QByteArray shortened = p.left(cut);
                // The length field counts the bytes after its own 4 bytes. For a cut at 20 bytes
                // it holds 16, so the server gets a consistent frame with a short body.
                qToBigEndian(quint32(cut - 4), shortened.data()); // a well-formed header for the short body
                raw.sendTcp(shortened);
                raw.sendUdp(shortened);
            }
        }
        // Each unknown code is sent with the id plus 140 filler bytes.
        for (const int code : {0, 13, 21, 36, 41, 99, 255})
            raw.sendTcp(P::make(code, {PROTOCAL_PARAM::bytes(id), PROTOCAL_PARAM::bytes(QByteArray(140, '\x5A'))}));
        // Voice from a member that does not hold the floor, and from an address it never gave.
        const QByteArray voice = P::make(vorlink::PKT_VOICE, {PROTOCAL_PARAM::bytes(id), PROTOCAL_PARAM::bytes(QByteArray(130, '\x04'))});
        raw.sendUdp(voice);
        QUdpSocket stranger;
        QVERIFY(stranger.bind(QHostAddress(QHostAddress::LocalHost), 0));
        // A 20-byte keep-alive sent from a socket that never signed in.
        stranger.writeDatagram(P::make(vorlink::PKT_HELLO, {PROTOCAL_PARAM::bytes(id)}).left(20), QHostAddress(QHostAddress::LocalHost),
                               m_target.udpPort);
        QVERIFY(settle(*a, [&] { return m_service->talk()->floorHolder(m_gid) == 0; }));

        // Nothing reached the console, and the server's state is as before.
        QCOMPARE(a->events.size(), eventsBefore);
        QCOMPARE(m_service->talk()->floorHolder(m_gid), 0);
        // The count of 3 is the console, the simulated terminal and the raw terminal.
        QCOMPARE(m_service->talk()->onlineCount(m_gid), 3);
        QVERIFY(raw.withCode(vorlink::PKT_REQ_MIC).isEmpty());
        QVERIFY(raw.withCode(vorlink::PKT_P2P_MODE_ENTER).isEmpty());
        QVERIFY(raw.withCode(vorlink::PKT_GB_MODE_ENTER).isEmpty());
        QVERIFY(raw.withCode(vorlink::PKT_HELLO).isEmpty());
        QVERIFY(!raw.closed());

        // The connection still works: a whole keep-alive is answered with the online count.
        raw.sendTcp(whole.constFirst());
        QVERIFY(waitUntil([&] { return raw.withCode(vorlink::PKT_HELLO).size() == 1; }));
        // The answer to the keep-alive carries the online count, which is 3.
        QCOMPARE(P::getShort(raw.withCode(vorlink::PKT_HELLO).constFirst()), 3);
    }

    void hugePacketClosesOnlyThatConnection()
    {
        startService();
        auto a = console();
        QVERIFY(a->joinAndWait());
        RawClient raw(m_target);
        QVERIFY(raw.signIn(kTerminal, m_gid));
        QByteArray header = P::make(vorlink::PKT_HELLO, {});
        // The length field claims almost 2 GiB, and 70000 real bytes follow. The server must drop
        // only this connection.
        qToBigEndian(quint32(0x7FFFFFF0), header.data());
        raw.sendTcp(header + QByteArray(70000, '\0'));
        QVERIFY(waitUntil([&] { return raw.closed(); }));
        QVERIFY(a->waitFor(THREAD_CMD::P_USER_LEAVE, kTerminal));
        // The console stays connected and only sees the terminal leave.
        QCOMPARE(a->count(THREAD_CMD::S_DISCONNECTED), 0);
    }

    void silentMemberIsDropped()
    {
        // Sets a 400 ms silence limit and keeps the 60-second floor limit.
        startService(60000, 400);
        // The console keeps talking to the server; the raw client says nothing after signing in.
        EngineClient a(m_target, kConsole, m_gid, u"Console"_s, 100);
        QVERIFY(a.joinAndWait());
        RawClient raw(m_target);
        QVERIFY(raw.signIn(kTerminal, m_gid));
        QVERIFY(a.waitFor(THREAD_CMD::P_USER_ENTER, kTerminal));
        QVERIFY(a.waitFor(THREAD_CMD::P_USER_LEAVE, kTerminal));
        QVERIFY(waitUntil([&] { return raw.closed(); }));
        // A connection that never signs in is dropped as well.
        RawClient idle(m_target);
        QVERIFY(idle.connectTcp());
        QVERIFY(waitUntil([&] { return idle.closed(); }));
        // Time must pass: longer than the silence limit, counted in the console's keep-alive rounds.
        const int answers = a.count(THREAD_CMD::P_SYNC_ONLINECOUNT);
        QVERIFY(a.waitFor(THREAD_CMD::P_SYNC_ONLINECOUNT, std::nullopt, answers + 2 * 6));
        QCOMPARE(a.count(THREAD_CMD::S_DISCONNECTED), 0);
        // After the drops, only the console and the simulated terminal remain online.
        QCOMPARE(m_service->talk()->onlineCount(m_gid), 2);
    }
};

QTEST_GUILESS_MAIN(TestTalkServer)
#include "tst_talk_server.moc"
