// vorlink-talk end to end against the loopback talk server: arguments, JSON lines, commands,
// --talk and --record, reconnecting and ending, and --mic and --play on the real audio plug-ins
// (file devices, and a PulseAudio server of the test's own).

#include "audio_test_support.h"
#include "settle.h"
#include "test_talk_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <QtEndian>

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include <cmath>
#include <csignal>
#include <sys/types.h>

using namespace testsupport;

namespace {

// Written into deployment.ini as the talk login key; every client here reads it from there through
// --deployment.
constexpr qint64 kLoginKey = 987654321;

// Builds a 44-byte PCM WAV header followed by the samples, e.g. 400 bytes of stereo at 8000 Hz
// give a RIFF size of 436, a byte rate of 32000 and a block align of 4; the parameters also let
// tests make files the program must refuse.
QByteArray wavFile(const QByteArray &pcm, quint32 rate = 8000, quint16 channels = 1, quint16 bits = 16)
{
    QByteArray h(44, '\0');
    std::memcpy(h.data(), "RIFF", 4);
    qToLittleEndian<quint32>(quint32(36 + pcm.size()), h.data() + 4);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, h.data() + 16);
    qToLittleEndian<quint16>(1, h.data() + 20);
    qToLittleEndian<quint16>(channels, h.data() + 22);
    qToLittleEndian<quint32>(rate, h.data() + 24);
    qToLittleEndian<quint32>(rate * channels * bits / 8, h.data() + 28);
    qToLittleEndian<quint16>(quint16(channels * bits / 8), h.data() + 32);
    qToLittleEndian<quint16>(bits, h.data() + 34);
    std::memcpy(h.data() + 36, "data", 4);
    qToLittleEndian<quint32>(quint32(pcm.size()), h.data() + 40);
    return h + pcm;
}

// A sine of amplitude 6000 sampled at 8 kHz, so 8000 samples last one second; at 500 Hz one cycle
// is 16 samples.
QList<qint16> toneSamples(int count, double hz)
{
    QList<qint16> samples;
    for (int i = 0; i < count; ++i)
        samples.append(qint16(std::lround(6000 * std::sin(2 * M_PI * hz * i / 8000.0))));
    return samples;
}

// Writes the low byte first, so the result does not depend on the host's byte order.
QByteArray littleEndian(const QList<qint16> &samples)
{
    QByteArray out;
    for (qint16 s : samples) {
        out += char(quint16(s) & 0xFF);
        out += char(quint16(s) >> 8);
    }
    return out;
}

// The pitch of little-endian samples, from their zero crossings.
double pitchOf(const QByteArray &pcm)
{
    // A sine changes sign twice per cycle, so the pitch is half the sign changes divided by the
    // length in seconds, e.g. one second of 440 Hz gives about 880 changes and 440 Hz.
    int crossings = 0;
    const qsizetype samples = pcm.size() / 2;
    for (qsizetype i = 1; i < samples; ++i)
        crossings += (qFromLittleEndian<qint16>(pcm.constData() + 2 * (i - 1)) < 0)
                     != (qFromLittleEndian<qint16>(pcm.constData() + 2 * i) < 0);
    // Empty input gives 0 instead of dividing by zero.
    return samples ? crossings / 2.0 / (samples / 8000.0) : 0;
}

// The part of little-endian samples that is not silence (and not the codec's faint noise).
QByteArray loudPart(const QByteArray &pcm)
{
    // first and last are byte offsets of the first and last samples louder than 300; -1 means none
    // found yet.
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i + 1 < pcm.size(); i += 2) {
        if (std::abs(qFromLittleEndian<qint16>(pcm.constData() + i)) > 300) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    // The span runs from the first loud sample through the last one, whose two bytes the +2
    // includes; e.g. loud samples at offsets 10 and 20 give 12 bytes, and all-quiet input gives an
    // empty array.
    return first < 0 ? QByteArray() : pcm.mid(first, last - first + 2);
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    // Truncate makes a file name written again, such as tone.wav, hold only its new content.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// One vorlink-talk process with its output split into lines. `env` entries are "NAME=VALUE" to set,
// or "NAME" to remove from the environment.
class Client {
public:
    // The environment edits are applied on top of the full system environment; stdinFromNull makes
    // the program see end of input at once.
    explicit Client(const QStringList &args, const QStringList &env = {}, const QString &program = QStringLiteral(TALK_EXE),
                    bool stdinFromNull = false)
    {
        if (stdinFromNull)
            process.setStandardInputFile(QProcess::nullDevice());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString &entry : env) {
            const qsizetype eq = entry.indexOf(QLatin1Char('='));
            if (eq < 0)
                environment.remove(entry);
            else
                environment.insert(entry.left(eq), entry.mid(eq + 1));
        }
        process.setProcessEnvironment(environment);
        // Output is appended to buffer and cut at each newline; a partial last line waits in
        // buffer until its newline comes, and stored lines never include the newline.
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [this] {
            buffer += process.readAllStandardOutput();
            qsizetype nl;
            while ((nl = buffer.indexOf('\n')) >= 0) {
                lines.append(buffer.left(nl));
                buffer.remove(0, nl + 1);
            }
        });
        // Starting is asynchronous; tests wait for the program's events instead of for the start.
        process.start(program, args);
    }
    // A process still running after a failed check is killed, so no child outlives its test; the
    // wait is bounded at 5 s.
    ~Client()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // Every line is parsed again on each call; a line that is not a JSON object becomes an empty
    // object and matches no event.
    QList<QJsonObject> events() const
    {
        QList<QJsonObject> out;
        for (const QByteArray &line : lines)
            out.append(QJsonDocument::fromJson(line).object());
        return out;
    }
    // Counts lines whose "event" field equals the name; a polled wait therefore parses all lines
    // on every poll.
    int count(const char *event) const
    {
        int n = 0;
        for (const QJsonObject &e : events())
            n += e.value(QStringLiteral("event")).toString() == QLatin1String(event);
        return n;
    }
    // n is a total since the program started, not a number of new events, so callers waiting for a
    // later occurrence pass the earlier count plus one.
    bool waitForEvent(const char *event, int n = 1, int timeoutMs = 8000)
    {
        return waitUntil([&] { return count(event) >= n; }, timeoutMs);
    }
    // Each command is one line on the program's standard input.
    void command(const QByteArray &line) { process.write(line + '\n'); }
    bool waitForExit(int timeoutMs = 8000)
    {
        return waitUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    }

    QProcess process;
    // Holds the bytes after the last newline that have not yet made a full line.
    QByteArray buffer;
    // Every complete output line in arrival order; tests read them directly or through events().
    QList<QByteArray> lines;
};

// A talk group of several consoles: signs them in, tells each who is online, gives the floor to
// one at a time and relays the voice of the holder to the others' UDP addresses. Written from the
// packet format, like TestTalkServer, for two clients talking to each other.
class RelayServer : public QObject {
public:
    RelayServer()
    {
        // Port 0 lets the system pick free ports, which tcpPort() and udpPort() read back for the
        // clients' arguments.
        m_tcp.listen(QHostAddress::LocalHost, 0);
        m_udp.bind(QHostAddress::LocalHost, 0);
        connect(&m_tcp, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_tcp.nextPendingConnection()) {
                // A new member has uid 0, meaning not signed in yet, and no UDP address.
                m_members.append({s, {}, 0, 0, {}});
                connect(s, &QTcpSocket::readyRead, this, [this, s] { onTcp(s); });
                connect(s, &QTcpSocket::disconnected, this, [this, s] { onGone(s); });
            }
        });
        connect(&m_udp, &QUdpSocket::readyRead, this, [this] { onUdp(); });
    }
    // The lambdas on each socket capture this; cutting them keeps onTcp and onGone from running
    // while the member list is being destroyed.
    ~RelayServer() override
    {
        // Sockets still open go with the listening server, after the member list.
        for (const Member &m : m_members)
            m.socket->disconnect(this);
    }
    quint16 tcpPort() const { return m_tcp.serverPort(); }
    quint16 udpPort() const { return m_udp.localPort(); }
    // One count per datagram written, so one voice packet relayed to two listeners adds 2.
    int voiceRelayed = 0;
    int voiceReceived = 0; // from anyone, holder of the floor or not
    QMap<quint32, int> voiceFrom;    // voice packets received, by sender
    QMap<quint32, int> releasesFrom; // floor releases received, by sender

private:
    // uid stays 0 until the sign-in packet, and udpPort stays 0 until a UDP keep-alive from that
    // uid arrives; voice is relayed only to members with a known UDP port.
    struct Member {
        QTcpSocket *socket;
        QByteArray buffer;
        quint32 uid;
        quint32 gid;
        QByteArray name;
        QHostAddress udpAddress = {};
        quint16 udpPort = 0;
    };

    // Linear search; the pointer returned points into m_members and holds only until the list
    // changes.
    Member *find(QTcpSocket *s)
    {
        for (Member &m : m_members) {
            if (m.socket == s)
                return &m;
        }
        return nullptr;
    }
    // Skips the sender and every member that has not signed in.
    void toOthers(const Member &from, const QByteArray &p)
    {
        for (const Member &m : m_members) {
            if (m.socket != from.socket && m.uid != 0)
                m.socket->write(p);
        }
    }
    // Code 20 carries uid, gid, 1 for entered or 0 for left, a name length byte and the name;
    // jsonLinesAndCommands sends the same layout to a client as P_USER_ENTER.
    static QByteArray presence(const Member &m, bool entered)
    {
        return packet(20, 0, be32(m.uid) + be32(m.gid) + be32(entered ? 1 : 0) + u8(int(m.name.size())) + m.name);
    }

    void onTcp(QTcpSocket *s)
    {
        // A socket already removed by onGone is ignored.
        Member *m = find(s);
        if (!m)
            return;
        m->buffer += s->readAll();
        // The first 4 bytes give the length of the rest, so a packet is that length plus 4, e.g. a
        // length of 10 means 14 bytes; handling waits for the 14-byte minimum and the whole
        // packet, and any remainder stays buffered for the next read.
        while (m->buffer.size() >= 14 && m->buffer.size() >= qint64(readBe32(m->buffer, 0)) + 4) {
            const qsizetype total = qsizetype(readBe32(m->buffer, 0)) + 4;
            const QByteArray p = m->buffer.left(total);
            m->buffer.remove(0, total);
            handle(*m, p);
        }
    }

    void handle(Member &m, const QByteArray &p)
    {
        switch (codeOf(p)) {
        // Sign-in: uid at offset 14, gid at 18, a token length byte at 27 and a name length byte
        // at 28, the name after the token from 31, e.g. a token of 8 bytes and a name of 3 put the
        // name at 39 to 41.
        case 1: {
            m.uid = readBe32(p, 14);
            m.gid = readBe32(p, 18);
            const int tokenLength = quint8(p[27]);
            m.name = p.mid(31 + tokenLength, quint8(p[28]));
            // The reply goes first, so the newcomer sees its own login before the presence of
            // others.
            m.socket->write(packet(1, 0, be32(m.uid) + be32(m.gid)));
            for (const Member &other : m_members) {
                if (other.socket != m.socket && other.uid != 0)
                    m.socket->write(presence(other, true));
            }
            toOthers(m, presence(m, true));
            break;
        }
        // The online count is the number of connections, those not yet signed in included.
        case 2:
            m.socket->write(packet(2, 0, be16(quint16(m_members.size()))));
            break;
        case 3:
            // The floor is granted when it is free or already held by the same uid; the others get
            // code 6 with the speaker's uid and name, and any other request is refused with status
            // 1.
            if (m_holder == 0 || m_holder == m.uid) {
                m_holder = m.uid;
                m.socket->write(packet(3, 0, {}));
                toOthers(m, packet(6, 0, be32(m.uid) + u8(int(m.name.size())) + m.name));
            } else {
                m.socket->write(packet(3, 1, {}));
            }
            break;
        case 4:
            // Counted for every release, even from a member that never held the floor;
            // talkAtOnceRefusedSendsNothing relies on that.
            ++releasesFrom[m.uid];
            m.socket->write(packet(4, 0, {}));
            // Only the holder's release frees the floor and tells the others with code 8.
            if (m_holder == m.uid) {
                m_holder = 0;
                toOthers(m, packet(8, 0, be32(m.uid)));
            }
            break;
        default:
            break;
        }
    }

    void onUdp()
    {
        while (m_udp.hasPendingDatagrams()) {
            const QNetworkDatagram d = m_udp.receiveDatagram();
            const QByteArray p = d.data();
            // Every datagram carries the sender's uid at offset 14.
            const quint32 uid = readBe32(p, 14);
            for (Member &m : m_members) {
                // A keep-alive (code 2) records where the member's UDP packets come from, and
                // relayed voice goes back there.
                if (m.uid == uid && codeOf(p) == 2) {
                    m.udpAddress = d.senderAddress();
                    m.udpPort = quint16(d.senderPort());
                }
            }
            // Voice is counted before the holder check, so voice sent without the floor still
            // shows up in voiceFrom.
            if (codeOf(p) == 5) {
                ++voiceReceived;
                ++voiceFrom[uid];
            }
            if (codeOf(p) != 5 || uid != m_holder)
                continue;
            for (const Member &m : m_members) {
                if (m.uid != uid && m.udpPort != 0) {
                    // The voice frames start at offset 22 and are resent as code 7 to every other
                    // member with a known UDP port.
                    m_udp.writeDatagram(packet(7, 0, p.mid(22)), m.udpAddress, m.udpPort);
                    ++voiceRelayed;
                }
            }
        }
    }

    void onGone(QTcpSocket *s)
    {
        for (qsizetype i = 0; i < m_members.size(); ++i) {
            if (m_members[i].socket != s)
                continue;
            // takeAt copies the member out before the others are told, so its uid and name are
            // still at hand.
            const Member gone = m_members.takeAt(i);
            if (gone.uid != 0)
                toOthers(gone, presence(gone, false));
            // A holder that drops its connection frees the floor for the others.
            if (m_holder == gone.uid)
                m_holder = 0;
            // Deleted later because this runs inside the socket's own signal.
            s->deleteLater();
            return;
        }
    }

    QTcpServer m_tcp;
    QUdpSocket m_udp;
    QList<Member> m_members;
    // 0 means the floor is free; a uid of 0 is never a holder.
    quint32 m_holder = 0;
};

} // namespace

class TestTalkCli : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void badArguments_data();
    void badArguments();
    void jsonLinesAndCommands();
    void talkAndRecord();
    void reconnectsAfterDisconnect_data();
    void reconnectsAfterDisconnect();
    void lossEndsTheTransmission();
    void runsUnattendedUntilTheTime();
    void endsOnSignals_data();
    void endsOnSignals();
    void twoClientsTalk();
    void switchToAnotherServer();
    void audioErrors_data();
    void audioErrors();
    void micTalksAndPlayHears_data();
    void micTalksAndPlayHears();
    void micAndPlayOnPulseAudio();
    void underrunsOfTheSoundOutput();
    void talkAtOnceIsHeardWhole();
    void talkAtOnceRefusedSendsNothing();

private:
    QStringList relayArgs(const RelayServer &server, const char *uid, const char *name) const;
    QStringList baseArgs(const TestTalkServer &server) const;

    // Holds deployment.ini, talk.pem and every WAV file the tests write; it is removed when the
    // test object is destroyed.
    QTemporaryDir m_dir;
    QString m_deployment;
};

void TestTalkCli::initTestCase()
{
    QVERIFY(m_dir.isValid());
    writeFile(m_dir.filePath(QStringLiteral("talk.pem")), publicKeyPem());
    m_deployment = m_dir.filePath(QStringLiteral("deployment.ini"));
    // publicKeyFile names talk.pem, written just above into the same folder.
    writeFile(m_deployment, "[api]\norigin=https://api.example.net\n[web]\norigin=https://www.example.net\n"
                            "[talk]\nloginKey=" +
                                QByteArray::number(kLoginKey) + "\npublicKeyFile=talk.pem\n");
    // Three files the program must refuse in badArguments: stereo, 44.1 kHz, and text that is not
    // a WAV.
    writeFile(m_dir.filePath(QStringLiteral("stereo.wav")), wavFile(QByteArray(400, '\0'), 8000, 2));
    writeFile(m_dir.filePath(QStringLiteral("fast.wav")), wavFile(QByteArray(400, '\0'), 44100));
    writeFile(m_dir.filePath(QStringLiteral("text.wav")), "hello, not audio");
}

QStringList TestTalkCli::baseArgs(const TestTalkServer &server) const
{
    // Fixed aid 31, uid 1001 and gid 7; later checks expect these numbers in the login event and
    // in packets.
    return {QStringLiteral("--server"),     QStringLiteral("127.0.0.1"),
            QStringLiteral("--tcp-port"),   QString::number(server.tcpPort()),
            QStringLiteral("--udp-port"),   QString::number(server.udpPort()),
            QStringLiteral("--aid"),        QStringLiteral("31"),
            QStringLiteral("--uid"),        QStringLiteral("1001"),
            QStringLiteral("--gid"),        QStringLiteral("7"),
            QStringLiteral("--deployment"), m_deployment};
}

void TestTalkCli::badArguments_data()
{
    // An "@" at the start of a value stands for the temporary folder.
    QTest::addColumn<QStringList>("change"); // pairs: option, value ("" value drops the option)
    QTest::addColumn<QString>("named");
    auto row = [](const char *tag, QStringList change, const char *named) {
        QTest::newRow(tag) << change << QString::fromUtf8(named);
    };
    row("missing server", {QStringLiteral("--server"), QString()}, "--server");
    row("server not numeric", {QStringLiteral("--server"), QStringLiteral("localhost")}, "--server");
    row("port not a number", {QStringLiteral("--tcp-port"), QStringLiteral("http")}, "--tcp-port");
    row("port out of range", {QStringLiteral("--udp-port"), QStringLiteral("70000")}, "--udp-port");
    row("uid negative", {QStringLiteral("--uid"), QStringLiteral("-4")}, "--uid");
    row("unknown option", {QStringLiteral("--colour"), QStringLiteral("red")}, "--colour");
    row("hello interval zero", {QStringLiteral("--hello-interval-ms"), QStringLiteral("0")}, "--hello-interval-ms");
    row("exit-after not a number", {QStringLiteral("--exit-after"), QStringLiteral("soon")}, "--exit-after");
    // "@/none.wav" becomes <dir>//none.wav, a file that does not exist.
    row("talk file missing", {QStringLiteral("--talk"), QStringLiteral("@/none.wav")}, "none.wav");
    row("talk file stereo", {QStringLiteral("--talk"), QStringLiteral("@stereo.wav")}, "stereo.wav");
    row("talk file 44.1 kHz", {QStringLiteral("--talk"), QStringLiteral("@fast.wav")}, "fast.wav");
    row("talk file not a WAV", {QStringLiteral("--talk"), QStringLiteral("@text.wav")}, "text.wav");
    row("record into a missing folder", {QStringLiteral("--record"), QStringLiteral("@/no/such/out.wav")}, "out.wav");
    row("deployment missing", {QStringLiteral("--deployment"), QStringLiteral("@/gone.ini")}, "gone.ini");
}

void TestTalkCli::badArguments()
{
    QFETCH(QStringList, change);
    QFETCH(QString, named);
    TestTalkServer server;
    QStringList args = baseArgs(server);
    const QString option = change[0];
    QString value = change[1];
    // Only a leading "@" is expanded here.
    if (value.startsWith(QLatin1Char('@')))
        value = m_dir.path() + QLatin1Char('/') + value.mid(1);
    // An option already in the base arguments gets its value replaced, or is removed with its
    // value when the value is empty (as in "missing server"); any other option is appended with
    // its value.
    const qsizetype at = args.indexOf(option);
    if (at >= 0) {
        if (value.isEmpty())
            args.remove(at, 2);
        else
            args[at + 1] = value;
    } else {
        args << option << value;
    }
    Client client(args);
    QVERIFY(client.waitForExit());
    QCOMPARE(client.process.exitStatus(), QProcess::NormalExit);
    // Exit code 2 with stderr naming the option or file, nothing on stdout and no connection: the
    // arguments are refused before anything is sent.
    QCOMPARE(client.process.exitCode(), 2);
    const QString err = QString::fromUtf8(client.process.readAllStandardError());
    QVERIFY2(err.contains(named), qPrintable(err));
    QVERIFY(client.process.readAllStandardOutput().isEmpty());
    QCOMPARE(server.connectionCount(), 0);
}

void TestTalkCli::jsonLinesAndCommands()
{
    TestTalkServer server;
    server.autoGrantFloor = true;
    Client client(baseArgs(server) << QStringLiteral("--name") << QStringLiteral("调度台"));
    QVERIFY(client.waitForEvent("P_LOGIN_SUCCEED"));
    QVERIFY(server.waitForUdpCode(2));
    // The login line is compared byte for byte, so the field order and spacing of the JSON are
    // fixed too.
    QCOMPARE(client.lines.first(), QByteArray(R"({"event":"P_LOGIN_SUCCEED","uid":1001,"gid":7})"));
    // The name goes into the sign-in.
    QVERIFY(server.tcpPacketsWithCode(1).first().endsWith(QStringLiteral("调度台").toUtf8()));

    // The quotes in the name test the JSON escaping of the output.
    const QByteArray speaker = QStringLiteral("Li \"Lei\"").toUtf8();
    server.sendTcp(packet(2, 0, be16(12)));
    server.sendTcp(packet(6, 0, be32(2002) + u8(speaker.size()) + speaker));
    server.sendTcp(packet(20, 0, be32(3003) + be32(7) + be32(1) + u8(3) + "Bob"));
    server.sendTcp(packet(8, 0, be32(2002)));
    // 26 bytes are two 13-byte frames, which decode to 2 × 160 samples × 2 bytes = 640 bytes, the
    // figure of the P_USER_AUDIO line.
    server.sendTcp(packet(7, 0, QByteArray(26, '\x3C')));
    QVERIFY(client.waitForEvent("P_USER_AUDIO"));
    const QList<QByteArray> expected = {
        R"({"event":"P_SYNC_ONLINECOUNT","count":12})",
        R"({"event":"P_USER_START_SPEAKING","uid":2002,"name":"Li \"Lei\""})",
        R"({"event":"P_USER_ENTER","uid":3003,"name":"Bob"})",
        R"({"event":"P_USER_STOP_SPEAKING","uid":2002})",
    };
    QCOMPARE(client.lines.mid(1, 4), expected);
    // The turn's figures follow the line that ended it: every field, in its documented order.
    const char *turnPattern = R"re({"event":"TRANSMISSION","direction":"received","uid":2002,"name":"Li \\"Lei\\"",)re"
                              R"re("startedAt":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d)","accessMs":null,)re"
                              R"re("durationMs":\d+,"packets":0,"bytes":0,"jitterMs":null,"gaps":0,"longestGapMs":0,"underruns":0})re";
    // The anchored pattern demands the whole line, so an extra or reordered field fails.
    const QRegularExpression turnLine(QRegularExpression::anchoredPattern(QString::fromUtf8(turnPattern)));
    QVERIFY2(turnLine.match(QString::fromUtf8(client.lines.at(5))).hasMatch(), client.lines.at(5).constData());
    QCOMPARE(client.lines.at(6), QByteArray(R"({"event":"P_USER_AUDIO","bytes":640})"));

    // Push to talk: the request at once, then 20 ms chunks while the floor is ours.
    client.command("ptt-down");
    QVERIFY(client.waitForEvent("P_START_RECORD"));
    // At least two voice datagrams show the floor was granted and audio went out before the
    // release.
    QVERIFY(server.waitForUdpCode(5, 2));
    client.command("ptt-up");
    QVERIFY(server.waitForTcpCode(4));
    // The release carries the console's uid and gid.
    QCOMPARE(server.tcpPacketsWithCode(4).first(), packet(4, 0, be32(1001) + be32(7)));
    // The console's own transmission: granted, its voice packets counted as they went out.
    QVERIFY(client.waitForEvent("TRANSMISSION", 2));
    QJsonObject sent;
    for (const QJsonObject &e : client.events())
        if (e.value(QStringLiteral("event")) == QLatin1String("TRANSMISSION"))
            sent = e;
    QCOMPARE(sent.value(QStringLiteral("direction")).toString(), QStringLiteral("sent"));
    QCOMPARE(sent.value(QStringLiteral("uid")).toInteger(), 1001);
    QCOMPARE(sent.value(QStringLiteral("name")).toString(), QStringLiteral("调度台"));
    // Unlike a received turn, a sent one has a non-negative access time; with nothing received its
    // jitter stays null.
    QVERIFY(sent.value(QStringLiteral("accessMs")).toInteger(-1) >= 0);
    QVERIFY(sent.value(QStringLiteral("jitterMs")).isNull());
    const qint64 packets = sent.value(QStringLiteral("packets")).toInteger();
    QVERIFY(packets >= 2);
    // Each voice packet carries ten 13-byte frames, hence 130 bytes per packet.
    QCOMPARE(sent.value(QStringLiteral("bytes")).toInteger(), packets * 130);
    // Datagrams may still be arriving, so the server's count is polled until it equals the
    // reported packets.
    QTRY_COMPARE(qint64(server.udpDatagramsWithCode(5).size()), packets);

    client.command("gb-enter");
    QVERIFY(server.waitForTcpCode(37));
    client.command("gb-exit");
    QVERIFY(server.waitForTcpCode(38));
    client.command("p2p 42");
    QVERIFY(server.waitForTcpCode(9));
    // The point-to-point request carries the group id, then the target uid.
    QCOMPARE(server.tcpPacketsWithCode(9).first(), packet(9, 0, be32(7) + be32(42)));
    // A line far too long to be a command is dropped whole, end included.
    client.process.write(QByteArray(200000, 'x') + "p2p 43\n");
    client.command("bogus words");
    client.command("p2p-exit 42");
    QVERIFY(server.waitForTcpCode(11));
    const QByteArray err = client.process.readAllStandardError();
    QVERIFY(err.contains("input line too long"));
    QVERIFY(err.contains("unknown command: bogus words"));
    QVERIFY(!err.contains("xxx"));
    // One code 9 packet in all shows that the "p2p 43" at the end of the long line did not run.
    QCOMPARE(server.tcpPacketsWithCode(9).size(), 1);

    // A switch with only a group id signs in again on a new connection to the same server.
    client.command("switch 8");
    QVERIFY(client.waitForEvent("P_LOGIN_SUCCEED", 2));
    QCOMPARE(server.connectionCount(), 2);
    // The group id sits at offset 18 of the sign-in.
    QCOMPARE(readBe32(server.tcpPacketsWithCode(1).first(), 18), 8u);

    client.command("quit");
    QVERIFY(client.waitForExit());
    QVERIFY2(client.process.exitCode() == 0, client.process.readAllStandardError().constData());
    // Two disconnects: the connection left by the switch and the one left by quit.
    QVERIFY(waitUntil([&] { return server.disconnects == 2; }));
    // Standard output held JSON objects only.
    for (const QByteArray &line : client.lines)
        QVERIFY2(QJsonDocument::fromJson(line).isObject(), line.constData());
}

void TestTalkCli::talkAndRecord()
{
    TestTalkServer server;
    server.autoGrantFloor = true;
    const QList<qint16> samples = toneSamples(8000, 500); // one second: 50 chunks, 5 voice packets
    const QString talk = m_dir.filePath(QStringLiteral("tone.wav"));
    const QString record = m_dir.filePath(QStringLiteral("heard.wav"));
    writeFile(talk, wavFile(littleEndian(samples)));
    Client client(baseArgs(server) << QStringLiteral("--talk") << talk << QStringLiteral("--record") << record);

    // After the sign-in the floor is requested; once granted the file is streamed in real time
    // and the floor released at its end.
    QVERIFY(server.waitForTcpCode(3));
    QElapsedTimer streaming;
    streaming.start();
    // The release may take up to 10 s; the file lasts one second.
    QVERIFY(server.waitForTcpCode(4, 1, 10000));
    // Timed from the floor request seen at the server; a one-second file cannot end in under 700
    // ms if it is streamed in real time.
    QVERIFY2(streaming.elapsed() >= 700, "the file went out faster than real time");
    // Reads every datagram still queued before counting.
    server.drainUdp();
    const QList<QByteArray> voice = server.udpDatagramsWithCode(5);
    QCOMPARE(voice.size(), 5);

    // The frames are the file's samples through a fresh encoder, in order.
    void *encoder = Encoder_Interface_init(0);
    QByteArray frames;
    for (int c = 0; c < 50; ++c) {
        short speech[160];
        std::copy(samples.begin() + c * 160, samples.begin() + (c + 1) * 160, speech);
        unsigned char out[64];
        Encoder_Interface_Encode(encoder, MR475, speech, out, 0);
        frames += QByteArray(reinterpret_cast<const char *>(out), 13);
    }
    Encoder_Interface_exit(encoder);
    QByteArray sent;
    for (const QByteArray &v : voice)
        sent += v.mid(22);
    // Compared as hex so that a mismatch prints readably.
    QCOMPARE(sent.toHex(), frames.toHex());

    // What comes back is recorded.
    for (const QByteArray &v : voice)
        server.sendUdp(packet(7, 0, v.mid(22)));
    QVERIFY(client.waitForEvent("P_USER_AUDIO", 5));
    // Valid while the client still runs...
    QFile running(record);
    QVERIFY(running.open(QIODevice::ReadOnly));
    // Each packet decodes to 10 × 160 samples × 2 bytes = 3200 bytes, so 5 packets make 16000
    // bytes after the 44-byte header.
    QCOMPARE(running.size(), 44 + 5 * 3200);
    // The header's data size is already current while the program is still running.
    QCOMPARE(qFromLittleEndian<quint32>(running.read(44).constData() + 40), quint32(5 * 3200));
    running.close();

    client.command("quit");
    QVERIFY(client.waitForExit());
    QVERIFY2(client.process.exitCode() == 0, client.process.readAllStandardError().constData());

    // ...and after it ended: header sizes right, samples as a fresh decoder gives them.
    QFile f(record);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray wav = f.readAll();
    QCOMPARE(wav.size(), 44 + 16000);
    QCOMPARE(wav.left(4), QByteArray("RIFF"));
    QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 4), quint32(36 + 16000));
    QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
    QCOMPARE(qFromLittleEndian<quint16>(wav.constData() + 22), quint16(1));
    QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 24), quint32(8000));
    QCOMPARE(qFromLittleEndian<quint16>(wav.constData() + 34), quint16(16));
    QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 40), quint32(16000));
    void *decoder = Decoder_Interface_init();
    QByteArray pcm;
    for (int i = 0; i < 50; ++i) {
        // The buffer is zeroed and only the 13 bytes of one frame are copied in before each
        // decode.
        unsigned char in[130] = {};
        std::copy_n(reinterpret_cast<const unsigned char *>(frames.constData()) + i * 13, 13, in);
        short out[160];
        Decoder_Interface_Decode(decoder, in, out, 0);
        pcm += littleEndian(QList<qint16>(out, out + 160));
    }
    Decoder_Interface_exit(decoder);
    // The recording must equal, sample for sample, what a fresh decoder makes of the sent frames.
    QCOMPARE(wav.mid(44), pcm);
}

void TestTalkCli::reconnectsAfterDisconnect_data()
{
    QTest::addColumn<bool>("reconnect");
    QTest::newRow("reconnects") << true;
    QTest::newRow("--no-reconnect") << false;
}

void TestTalkCli::reconnectsAfterDisconnect()
{
    QFETCH(bool, reconnect);
    TestTalkServer server;
    // A 300 ms delay lets the test see that the new connection is not made at once.
    QStringList args = baseArgs(server) << QStringLiteral("--reconnect-delay-ms") << QStringLiteral("300");
    if (!reconnect)
        args << QStringLiteral("--no-reconnect");
    Client client(args);
    QVERIFY(client.waitForEvent("P_LOGIN_SUCCEED"));
    QElapsedTimer sinceClose;
    server.closeClient();
    sinceClose.start();
    QVERIFY(client.waitForEvent("S_DISCONNECTED"));
    if (reconnect) {
        QVERIFY(client.waitForEvent("P_LOGIN_SUCCEED", 2));
        QVERIFY(sinceClose.elapsed() >= 250); // after the delay, not at once
        QCOMPARE(server.connectionCount(), 2);
    } else {
        // Time must pass: no second connection well past the 300 ms reconnect delay.
        vorlink::test::watchFor(800, [&server] { return server.connectionCount() != 1; });
        QCOMPARE(server.connectionCount(), 1);
    }
    // Exactly one disconnect event, in both rows.
    QCOMPARE(client.count("S_DISCONNECTED"), 1);
    client.command("quit");
    QVERIFY(client.waitForExit());
    QVERIFY2(client.process.exitCode() == 0, client.process.readAllStandardError().constData());
}

void TestTalkCli::lossEndsTheTransmission()
{
    TestTalkServer server;
    server.autoGrantFloor = true;
    Client client(baseArgs(server) << QStringLiteral("--reconnect-delay-ms") << QStringLiteral("200"));
    QVERIFY(client.waitForEvent("P_LOGIN_SUCCEED"));
    client.command("ptt-down");
    QVERIFY(client.waitForEvent("P_START_RECORD"));
    // At least one voice datagram shows the floor is held when the connection is cut.
    QVERIFY(server.waitForUdpCode(5, 1));
    // The connection goes while the floor is held, with no ptt-up.
    server.closeClient();
    QVERIFY(client.waitForEvent("S_DISCONNECTED"));
    QVERIFY(client.waitForEvent("P_LOGIN_SUCCEED", 2));
    QCOMPARE(server.connectionCount(), 2);
    // The next ptt-down asks for the floor on the new connection, and the voice follows.
    server.drainUdp();
    // Counted after draining, so the wait below needs voice sent on the new connection.
    const int voice = server.udpDatagramsWithCode(5).size();
    client.command("ptt-down");
    // A floor request seen on the new connection.
    QVERIFY(server.waitForTcpCode(3, 1));
    QVERIFY(client.waitForEvent("P_START_RECORD", 2));
    QVERIFY(server.waitForUdpCode(5, voice + 1));
    client.command("ptt-up");
    QVERIFY(server.waitForTcpCode(4, 1));
    client.command("quit");
    QVERIFY(client.waitForExit());
    QVERIFY2(client.process.exitCode() == 0, client.process.readAllStandardError().constData());
}

void TestTalkCli::runsUnattendedUntilTheTime()
{
    // Standard input from /dev/null ends at once; the run goes on, keeping the group alive,
    // until --exit-after.
    TestTalkServer server;
    Client client(baseArgs(server) << QStringLiteral("--exit-after") << QStringLiteral("1.5") << QStringLiteral("--hello-interval-ms")
                                   << QStringLiteral("200"),
                  {}, QStringLiteral(TALK_EXE), true);
    QVERIFY(client.waitForEvent("P_LOGIN_SUCCEED"));
    QVERIFY(client.waitForExit());
    QVERIFY2(client.process.exitCode() == 0, client.process.readAllStandardError().constData());
    QVERIFY(waitUntil([&] { return server.disconnects == 1; }));
    // The keep-alive at the login and then every 200 ms until the end: the run lasted.
    QVERIFY2(server.tcpPacketsWithCode(2).size() >= 4, qPrintable(QString::number(server.tcpPacketsWithCode(2).size())));
}

void TestTalkCli::endsOnSignals_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestTalkCli::endsOnSignals()
{
    // A signal ends the run as "quit" does: the group is left, the exit code is 0.
    QFETCH(int, signal);
    TestTalkServer server;
    // Standard input ends at once, so only the signal can end this run.
    Client client(baseArgs(server), {}, QStringLiteral(TALK_EXE), true);
    QVERIFY(client.waitForEvent("P_LOGIN_SUCCEED"));
    // The signal goes straight to the child's process id.
    QCOMPARE(::kill(pid_t(client.process.processId()), signal), 0);
    QVERIFY(client.waitForExit());
    // A normal exit with code 0 shows the program handled the signal instead of being killed by
    // it.
    QCOMPARE(client.process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(client.process.exitCode() == 0, client.process.readAllStandardError().constData());
    QVERIFY(waitUntil([&] { return server.disconnects == 1; }));
}

void TestTalkCli::twoClientsTalk()
{
    RelayServer server;
    // The same arguments relayArgs builds, with uid and name per client.
    auto args = [&](const char *uid, const char *name) {
        return QStringList{QStringLiteral("--server"),     QStringLiteral("127.0.0.1"),
                           QStringLiteral("--tcp-port"),   QString::number(server.tcpPort()),
                           QStringLiteral("--udp-port"),   QString::number(server.udpPort()),
                           QStringLiteral("--aid"),        QStringLiteral("31"),
                           QStringLiteral("--uid"),        QString::fromLatin1(uid),
                           QStringLiteral("--gid"),        QStringLiteral("7"),
                           QStringLiteral("--name"),       QString::fromUtf8(name),
                           QStringLiteral("--deployment"), m_deployment};
    };
    const QString talk = m_dir.filePath(QStringLiteral("a440.wav"));
    const QString heard = m_dir.filePath(QStringLiteral("b-heard.wav"));
    writeFile(talk, wavFile(littleEndian(toneSamples(8000, 440))));

    Client listener(args("2002", "Bea") << QStringLiteral("--record") << heard);
    // Waiting here also signs the listener in before the talker starts, so it receives Ann's
    // entry.
    QVERIFY(listener.waitForEvent("P_SYNC_ONLINECOUNT")); // its keep-alive got through
    // The talker streams the file after its sign-in and the floor grant.
    Client talker(args("1001", "Ann") << QStringLiteral("--talk") << talk);

    // The stop comes after the one-second file is sent.
    QVERIFY(listener.waitForEvent("P_USER_STOP_SPEAKING", 1, 10000));
    QVERIFY(talker.waitForEvent("P_START_RECORD"));
    QVERIFY(listener.lines.contains(R"({"event":"P_USER_ENTER","uid":1001,"name":"Ann"})"));
    QVERIFY(listener.lines.contains(R"({"event":"P_USER_START_SPEAKING","uid":1001,"name":"Ann"})"));
    QVERIFY(talker.lines.contains(R"({"event":"P_USER_ENTER","uid":2002,"name":"Bea"})"));
    // One second of audio is 5 voice packets of 10 frames.
    QVERIFY(waitUntil([&] { return listener.count("P_USER_AUDIO") == 5; }));

    talker.command("quit");
    // The talker's quit reaches the listener as a leave.
    QVERIFY(listener.waitForEvent("P_USER_LEAVE"));
    listener.command("quit");
    QVERIFY(talker.waitForExit() && listener.waitForExit());
    QVERIFY2(talker.process.exitCode() == 0, talker.process.readAllStandardError().constData());
    QVERIFY2(listener.process.exitCode() == 0, listener.process.readAllStandardError().constData());

    // What the listener recorded is the talker's tone.
    QFile f(heard);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray wav = f.readAll();
    // 5 packets of 3200 bytes after the header.
    QCOMPARE(wav.size(), 44 + 5 * 3200);
    QList<qint16> samples;
    // The first packet's 3200 bytes are skipped, leaving the codec's start out of the pitch count.
    for (qsizetype i = 44 + 3200; i + 1 < wav.size(); i += 2)
        samples.append(qFromLittleEndian<qint16>(wav.constData() + i));
    int crossings = 0;
    for (qsizetype i = 1; i < samples.size(); ++i)
        crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    const double hz = crossings / 2.0 / (samples.size() / 8000.0);
    // A 10% tolerance around 440 Hz.
    QVERIFY2(std::abs(hz - 440) < 44, qPrintable(QStringLiteral("heard %1 Hz").arg(hz)));
}

void TestTalkCli::switchToAnotherServer()
{
    TestTalkServer first;
    TestTalkServer second;
    Client client(baseArgs(first) << QStringLiteral("--reconnect-delay-ms") << QStringLiteral("200"));
    QVERIFY(client.waitForEvent("P_LOGIN_SUCCEED"));
    // The form is "switch <gid> <host> <tcp port> <udp port>".
    client.command("switch 9 127.0.0.1 " + QByteArray::number(second.tcpPort()) + ' '
                   + QByteArray::number(second.udpPort()));
    QVERIFY(client.waitForEvent("P_LOGIN_SUCCEED", 2));
    QVERIFY(second.waitForUdpCode(2)); // keep-alives go to the new server's UDP port
    QCOMPARE(readBe32(second.tcpPacketsWithCode(1).first(), 18), 9u);
    QVERIFY(waitUntil([&] { return first.disconnects == 1; }));

    // A bad switch changes nothing.
    client.command("switch 9 localhost 1 2");
    client.command("switch nine");
    QByteArray err;
    QVERIFY(waitUntil([&] {
        err += client.process.readAllStandardError();
        return err.count("usage: switch") == 2;
    }));
    // Still two logins and one connection to the second server: neither bad switch reconnected.
    QCOMPARE(client.count("P_LOGIN_SUCCEED"), 2);
    QCOMPARE(second.connectionCount(), 1);

    // Reconnecting goes to where the last switch pointed.
    second.closeClient();
    QVERIFY(client.waitForEvent("P_LOGIN_SUCCEED", 3));
    QCOMPARE(second.connectionCount(), 2);
    // The first server saw no new connection after the switch.
    QCOMPARE(first.connectionCount(), 1);
    client.command("quit");
    QVERIFY(client.waitForExit());
    QVERIFY2(client.process.exitCode() == 0, client.process.readAllStandardError().constData());
}

QStringList TestTalkCli::relayArgs(const RelayServer &server, const char *uid, const char *name) const
{
    return {QStringLiteral("--server"),     QStringLiteral("127.0.0.1"),
            QStringLiteral("--tcp-port"),   QString::number(server.tcpPort()),
            QStringLiteral("--udp-port"),   QString::number(server.udpPort()),
            QStringLiteral("--aid"),        QStringLiteral("31"),
            QStringLiteral("--uid"),        QString::fromLatin1(uid),
            QStringLiteral("--gid"),        QStringLiteral("7"),
            QStringLiteral("--name"),       QString::fromUtf8(name),
            QStringLiteral("--deployment"), m_deployment};
}

void TestTalkCli::audioErrors_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QStringList>("env");
    QTest::addColumn<QStringList>("pluginsBeside"); // non-empty: run a copy of the program from a
                                                    // folder holding only these plug-ins
    QTest::addColumn<QString>("named");
    // "@" is replaced with the temporary folder by resolve.
    const QString tone = QStringLiteral("@tone.wav");
    QTest::newRow("--mic with --talk") << QStringList{QStringLiteral("--mic"), QStringLiteral("--talk"), tone}
                                       << QStringList{} << QStringList{} << QStringLiteral("--mic and --talk");
    // A list holding one empty name runs a bare copy with no plug-in beside it; the empty name is
    // never copied.
    QTest::newRow("no playback plug-in") << QStringList{QStringLiteral("--play")} << QStringList{}
                                         << QStringList{QString()} << QStringLiteral("wavesink_plugin");
    // Only the playback plug-in is present, so capture is what is missing.
    QTest::newRow("no capture plug-in") << QStringList{QStringLiteral("--play"), QStringLiteral("--mic")}
                                        << QStringList{} << QStringList{QStringLiteral("wavesink_plugin")}
                                        << QStringLiteral("wavesource_plugin");
    QTest::newRow("capture input refused")
        << QStringList{QStringLiteral("--mic")} << QStringList{QStringLiteral("VORLINK_AUDIO_IN=file:@stereo.wav")}
        << QStringList{} << QStringLiteral("stereo.wav");
    QTest::newRow("capture input unknown")
        << QStringList{QStringLiteral("--mic"), QStringLiteral("--play")}
        << QStringList{QStringLiteral("VORLINK_AUDIO_IN=radio"), QStringLiteral("VORLINK_AUDIO_OUT=null")} << QStringList{}
        << QStringLiteral("unknown audio input \"radio\"");
}

void TestTalkCli::audioErrors()
{
    QFETCH(QStringList, extra);
    QFETCH(QStringList, env);
    QFETCH(QStringList, pluginsBeside);
    QFETCH(QString, named);
    // 800 samples, a tenth of a second, for the row that passes --talk with --mic.
    writeFile(m_dir.filePath(QStringLiteral("tone.wav")), wavFile(littleEndian(toneSamples(800, 440))));
    // Every "@" in a string is replaced, not only a leading one, e.g.
    // "VORLINK_AUDIO_IN=file:@stereo.wav" gets the folder after "file:".
    auto resolve = [&](QString text) { return text.replace(QLatin1Char('@'), m_dir.path() + QLatin1Char('/')); };
    for (QString &e : extra)
        e = resolve(e);
    for (QString &e : env)
        e = resolve(e);

    QString program = QStringLiteral(TALK_EXE);
    QTemporaryDir bare;
    if (!pluginsBeside.isEmpty()) {
        // The program alone in a folder (plus the plug-ins named), with no extra search path.
        program = bare.filePath(QStringLiteral("vorlink-talk"));
        // The copy lives in its own temporary folder, removed when the test function ends.
        QVERIFY(QFile::copy(QStringLiteral(TALK_EXE), program));
        for (const QString &plugin : pluginsBeside) {
            if (!plugin.isEmpty())
                QVERIFY(QFile::copy(vorlink::test::builtPluginPath(plugin), bare.filePath(plugin + QStringLiteral(".so"))));
        }
        // A name without "=" removes the variable, so only the plug-ins beside the copy can be
        // found.
        env << QStringLiteral("VORLINK_PLUGIN_PATH");
    }

    TestTalkServer server;
    Client client(baseArgs(server) + extra, env, program);
    // 15 s allows for the plug-in search before the error.
    QVERIFY(client.waitForExit(15000));
    QCOMPARE(client.process.exitStatus(), QProcess::NormalExit);
    const QString err = QString::fromUtf8(client.process.readAllStandardError());
    QVERIFY2(client.process.exitCode() == 2, qPrintable(err));
    QVERIFY2(err.contains(named), qPrintable(err));
    QVERIFY(client.process.readAllStandardOutput().isEmpty());
    // No connection: audio setup fails before the client connects.
    QCOMPARE(server.connectionCount(), 0);
}

void TestTalkCli::micTalksAndPlayHears_data()
{
    QTest::addColumn<bool>("listenerCaptures");
    QTest::newRow("listener only plays") << false;
    // The listener's own capture runs from a file that is still playing while it hears the talker:
    // the two file back-ends of one client must not get in each other's way.
    QTest::newRow("listener's capture runs too") << true;
}

void TestTalkCli::micTalksAndPlayHears()
{
    QFETCH(bool, listenerCaptures);
    // The talker's microphone is a WAV file of a 440 Hz tone; the listener records what it hears
    // and plays it into a WAV file.
    RelayServer server;
    // The data tag with spaces made dashes and apostrophes removed, e.g. "listener's capture runs
    // too" gives "listeners-capture-runs-too", so each row writes its own files.
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-').remove(u'\'');
    const QString tone = m_dir.filePath(QStringLiteral("mic440.wav"));
    const QString heard = m_dir.filePath(QStringLiteral("mic-heard-%1.wav").arg(tag));
    const QString played = m_dir.filePath(QStringLiteral("mic-played-%1.wav").arg(tag));
    const QString listenerMic = m_dir.filePath(QStringLiteral("mic700.wav"));
    // A ten-second microphone, longer than the talk below.
    writeFile(tone, wavFile(littleEndian(toneSamples(8000 * 10, 440))));
    // Sixty seconds of 700 Hz, so the listener's capture is still running while it hears the
    // talker.
    writeFile(listenerMic, wavFile(littleEndian(toneSamples(8000 * 60, 700))));
    // Removed first, so the reads below see only this run's output.
    QFile::remove(played);

    // The listener records what it hears with --record and plays it through --play into the file
    // given by VORLINK_AUDIO_OUT.
    QStringList listenerArgs = relayArgs(server, "2002", "Bea") << QStringLiteral("--record") << heard << QStringLiteral("--play");
    QStringList listenerEnv{QStringLiteral("VORLINK_AUDIO_OUT=file:") + played};
    if (listenerCaptures) {
        listenerArgs << QStringLiteral("--mic");
        listenerEnv << QStringLiteral("VORLINK_AUDIO_IN=file:") + listenerMic;
    }
    Client listener(listenerArgs, listenerEnv);
    // The listener signs in before the talker starts.
    QVERIFY(listener.waitForEvent("P_SYNC_ONLINECOUNT"));
    Client talker(relayArgs(server, "1001", "Ann") << QStringLiteral("--mic"),
                  {QStringLiteral("VORLINK_AUDIO_IN=file:") + tone});
    QVERIFY(talker.waitForEvent("P_SYNC_ONLINECOUNT"));
    QVERIFY(listener.waitForEvent("P_USER_ENTER"));

    // Capture runs, but nothing goes out before the floor is held.
    // Time must pass: capture runs in real time.
    QTest::qWait(600);
    QCOMPARE(server.voiceReceived, 0);

    talker.command("ptt-down");
    QVERIFY(talker.waitForEvent("P_START_RECORD"));
    // Six packets of audio heard before the release.
    QVERIFY(listener.waitForEvent("P_USER_AUDIO", 6, 10000));
    talker.command("ptt-up");
    QVERIFY(listener.waitForEvent("P_USER_STOP_SPEAKING"));
    // After the release nothing more is sent.
    // Time must pass: capture runs in real time.
    QTest::qWait(600);
    // Figures taken after the release settles, then checked again 600 ms later: neither may grow.
    const int received = server.voiceReceived;
    const int heardPackets = listener.count("P_USER_AUDIO");
    // Time must pass: capture runs in real time.
    QTest::qWait(600);
    QCOMPARE(server.voiceReceived, received);
    QCOMPARE(listener.count("P_USER_AUDIO"), heardPackets);

    // Everything heard is played (the file device plays in real time).
    vorlink::test::Wav out;
    QString error;
    QVERIFY(waitUntil([&] {
        // Polled, since the file device is still writing in real time.
        return vorlink::test::readWav(played, &out, &error) && out.data.size() >= heardPackets * 3200;
    }, 10000));

    talker.command("quit");
    listener.command("quit");
    QVERIFY(talker.waitForExit() && listener.waitForExit());
    QVERIFY2(talker.process.exitCode() == 0, talker.process.readAllStandardError().constData());
    QVERIFY2(listener.process.exitCode() == 0, listener.process.readAllStandardError().constData());
    // Both programs printed only JSON objects.
    for (const QByteArray &line : talker.lines + listener.lines)
        QVERIFY2(QJsonDocument::fromJson(line).isObject(), line.constData());

    // The recording holds the microphone's tone...
    vorlink::test::Wav rec;
    QVERIFY2(vorlink::test::readWav(heard, &rec, &error), qPrintable(error));
    // The recording holds exactly 3200 bytes per packet heard.
    QCOMPARE(rec.data.size(), heardPackets * 3200);
    // The first packet is skipped to leave the codec's start out of the pitch.
    const double hz = pitchOf(rec.data.mid(3200));
    QVERIFY2(std::abs(hz - 440) < 44, qPrintable(QStringLiteral("heard %1 Hz").arg(hz)));
    // ...and what was played is exactly what was heard, in order.
    QVERIFY2(vorlink::test::readWav(played, &out, &error), qPrintable(error));
    QCOMPARE(out.rate, 8000);
    QCOMPARE(out.channels, 1);
    QCOMPARE(out.bits, 16);
    QCOMPARE(out.data.size(), rec.data.size());
    // Played output and recording must be equal byte for byte.
    QVERIFY(out.data == rec.data);
}

void TestTalkCli::micAndPlayOnPulseAudio()
{
    // Two complete push-to-talk clients on one sound server: each talks from a microphone of its
    // own (sine sources of 440 and 700 Hz) and plays what it hears on the server's one output.
    vorlink::test::PrivatePulse pulse;
    QString error;
    // The test is skipped, not failed, when no PulseAudio server can be started.
    if (!pulse.start({QStringLiteral("module-sine-source source_name=mic_a frequency=440 rate=8000"),
                      QStringLiteral("module-sine-source source_name=mic_b frequency=700 rate=8000")},
                     &error))
        QSKIP(qPrintable(QStringLiteral("no PulseAudio server: %1").arg(error)));
    QVERIFY(pulse.pactl({QStringLiteral("info")}));

    RelayServer server;
    // Both audio variables are removed so that neither client uses the file or null devices;
    // PULSE_SOURCE then picks each client's sine source.
    const QStringList common{QStringLiteral("PULSE_SERVER=") + pulse.server(), QStringLiteral("VORLINK_AUDIO_IN"),
                             QStringLiteral("VORLINK_AUDIO_OUT"), QStringLiteral("PULSE_SINK=vorlink_pipe")};
    Client a(relayArgs(server, "1001", "Ann") << QStringLiteral("--mic") << QStringLiteral("--play"),
             common + QStringList{QStringLiteral("PULSE_SOURCE=mic_a")});
    Client b(relayArgs(server, "2002", "Bea") << QStringLiteral("--mic") << QStringLiteral("--play"),
             common + QStringList{QStringLiteral("PULSE_SOURCE=mic_b")});
    QVERIFY(a.waitForEvent("P_SYNC_ONLINECOUNT"));
    QVERIFY(b.waitForEvent("P_SYNC_ONLINECOUNT"));
    // At least one entry seen shows that both clients are in the group.
    QVERIFY(waitUntil([&] { return a.count("P_USER_ENTER") + b.count("P_USER_ENTER") >= 1; }));

    // One talks, the other is heard on the output; then the other way round.
    auto talk = [&](Client &talker, Client &listener, double expectedHz) {
        // Earlier counts are taken so that the second call waits for new events, not for those of
        // the first.
        const int before = listener.count("P_USER_AUDIO");
        const int stopsBefore = listener.count("P_USER_STOP_SPEAKING");
        const int grantsBefore = talker.count("P_START_RECORD");
        pulse.clearPlayed();
        talker.command("ptt-down");
        QVERIFY(talker.waitForEvent("P_START_RECORD", grantsBefore + 1));
        QVERIFY(listener.waitForEvent("P_USER_AUDIO", before + 5, 10000));
        talker.command("ptt-up");
        QVERIFY(listener.waitForEvent("P_USER_STOP_SPEAKING", stopsBefore + 1));
        // Each packet heard is 3200 bytes of sound to be played.
        const qsizetype heardBytes = (listener.count("P_USER_AUDIO") - before) * 3200;
        QByteArray sound;
        QVERIFY2(waitUntil([&] {
                     sound = loudPart(pulse.played());
                     // One packet short is allowed for what the codec makes quiet at the start.
                     return sound.size() >= heardBytes - 3200;
                 }, 10000),
                 qPrintable(QStringLiteral("%1 of %2 bytes played").arg(sound.size()).arg(heardBytes)));
        // The middle of what was played: clear of the codec's start and of the other's last words.
        const qsizetype quarter = sound.size() / 8 * 2;
        const double hz = pitchOf(sound.mid(quarter, sound.size() / 2));
        // A 10% tolerance around the expected pitch.
        QVERIFY2(std::abs(hz - expectedHz) < expectedHz / 10, qPrintable(QStringLiteral("played %1 Hz (%2 loud bytes of %3)").arg(hz).arg(sound.size()).arg(pulse.played().size())));
        // Let the output fall silent before the other one talks.
        QVERIFY(waitUntil([&] {
            // The last 1600 bytes, 100 ms, must be quiet before the next talk.
            const QByteArray tail = pulse.played().right(1600);
            return tail.size() == 1600 && loudPart(tail).isEmpty();
        }, 10000));
    };
    talk(a, b, 440);
    // A failed check inside the lambda returns only from the lambda, so the test stops here
    // itself.
    if (QTest::currentTestFailed())
        return;
    talk(b, a, 700);
    if (QTest::currentTestFailed())
        return;

    a.command("quit");
    b.command("quit");
    QVERIFY(a.waitForExit() && b.waitForExit());
    QVERIFY2(a.process.exitCode() == 0, a.process.readAllStandardError().constData());
    QVERIFY2(b.process.exitCode() == 0, b.process.readAllStandardError().constData());
}

void TestTalkCli::talkAtOnceIsHeardWhole()
{
    // With --talk-at-once the file starts at the press; the listener hears all of it, from its
    // first frame, exactly as its decoder makes the talker's samples.
    RelayServer server;
    const QList<qint16> samples = toneSamples(8000, 440);
    const QString talk = m_dir.filePath(QStringLiteral("at-once.wav"));
    const QString heard = m_dir.filePath(QStringLiteral("at-once-heard.wav"));
    writeFile(talk, wavFile(littleEndian(samples)));
    Client listener(relayArgs(server, "2002", "Bea") << QStringLiteral("--record") << heard);
    QVERIFY(listener.waitForEvent("P_SYNC_ONLINECOUNT"));
    Client talker(relayArgs(server, "1001", "Ann")
                  << QStringLiteral("--talk") << talk << QStringLiteral("--talk-at-once"));

    // The stop comes after the one-second file has been sent.
    QVERIFY(listener.waitForEvent("P_USER_STOP_SPEAKING", 1, 10000));
    QVERIFY(talker.waitForEvent("P_START_RECORD"));
    QVERIFY(waitUntil([&] { return listener.count("P_USER_AUDIO") == 5; }));
    // One release from the talker: the file's end let go of the press once.
    QCOMPARE(server.releasesFrom.value(1001), 1);
    talker.command("quit");
    listener.command("quit");
    QVERIFY(talker.waitForExit() && listener.waitForExit());
    QVERIFY2(talker.process.exitCode() == 0, talker.process.readAllStandardError().constData());
    QVERIFY2(listener.process.exitCode() == 0, listener.process.readAllStandardError().constData());

    // One encoder and one decoder in step give the exact samples the listener should have, from
    // the first frame on.
    void *encoder = Encoder_Interface_init(0);
    void *decoder = Decoder_Interface_init();
    QByteArray expected;
    for (int c = 0; c < 50; ++c) {
        short speech[160];
        std::copy(samples.begin() + c * 160, samples.begin() + (c + 1) * 160, speech);
        unsigned char frame[64];
        Encoder_Interface_Encode(encoder, MR475, speech, frame, 0);
        short out[160];
        Decoder_Interface_Decode(decoder, frame, out, 0);
        expected += littleEndian(QList<qint16>(out, out + 160));
    }
    Encoder_Interface_exit(encoder);
    Decoder_Interface_exit(decoder);
    QFile f(heard);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Everything after the header must match, so no frame was lost at the start.
    QCOMPARE(f.readAll().mid(44), expected);
}

void TestTalkCli::talkAtOnceRefusedSendsNothing()
{
    // Someone else holds the floor: the request is refused without a word, the press is let go
    // after its grant time-out, and nothing of what was kept reaches the group.
    RelayServer server;
    Client holder(relayArgs(server, "2002", "Bea"));
    // The holder takes the floor first, so the talker's request is refused.
    QVERIFY(holder.waitForEvent("P_LOGIN_SUCCEED"));
    holder.command("ptt-down");
    QVERIFY(holder.waitForEvent("P_START_RECORD"));
    const QString talk = m_dir.filePath(QStringLiteral("refused.wav"));
    writeFile(talk, wavFile(littleEndian(toneSamples(8000, 440))));
    Client talker(relayArgs(server, "1001", "Ann")
                  << QStringLiteral("--talk") << talk << QStringLiteral("--talk-at-once"));
    // The talker's release is counted even though it never held the floor.
    QVERIFY(waitUntil([&] { return server.releasesFrom.value(1001) == 1; }, 10000));
    // The talker never reported a grant.
    QVERIFY(!talker.lines.contains(R"({"event":"P_START_RECORD"})"));
    // Marker: the talker's leaving reaches the holder after anything it could have sent.
    talker.command("quit");
    QVERIFY(talker.waitForExit());
    QVERIFY(holder.waitForEvent("P_USER_LEAVE"));
    // The server received no voice from the talker at all, not even voice the relay would have
    // dropped.
    QCOMPARE(server.voiceFrom.value(1001), 0);
    // The holder's voice did arrive, so a count of zero means nothing was sent, not that UDP was
    // dead.
    QVERIFY(server.voiceFrom.value(2002) > 0);
    holder.command("quit");
    QVERIFY(holder.waitForExit());
}

void TestTalkCli::underrunsOfTheSoundOutput()
{
    // The sound output plays in real time and discards; the figures ask it how far it got.
    TestTalkServer server;
    // The null output discards what it plays, at real-time speed.
    Client client(baseArgs(server) << QStringLiteral("--play"), {QStringLiteral("VORLINK_AUDIO_OUT=null")});
    QVERIFY(client.waitForEvent("P_LOGIN_SUCCEED"));
    QVERIFY(server.waitForUdpCode(2));
    // Each frame is one byte 0x04 followed by 12 zero bytes, 13 in all.
    const auto voice = [](int frames) {
        QByteArray body;
        for (int i = 0; i < frames; ++i)
            body += char(0x04) + QByteArray(12, '\0');
        return packet(7, 0, body);
    };
    // Code 6 starts the turn that the voice belongs to.
    server.sendTcp(packet(6, 0, be32(2002) + u8(3) + "Bob"));
    // A second of sound, then 200 ms more at once: the output is far from done with the first.
    server.sendUdp(voice(50));
    // 50 frames last one second and 10 more add 200 ms, sent at once.
    server.sendUdp(voice(10));
    QVERIFY(client.waitForEvent("P_USER_AUDIO", 2));
    // Time must pass: the output has to play the 1.2 s it was given and run dry.
    QTest::qWait(2500);
    server.sendUdp(voice(10));
    QVERIFY(client.waitForEvent("P_USER_AUDIO", 3));
    // Code 8 ends the turn and brings its TRANSMISSION line.
    server.sendTcp(packet(8, 0, be32(2002)));
    QVERIFY(client.waitForEvent("TRANSMISSION"));
    QJsonObject turn;
    for (const QJsonObject &e : client.events())
        if (e.value(QStringLiteral("event")) == QLatin1String("TRANSMISSION"))
            turn = e;
    QCOMPARE(turn.value(QStringLiteral("direction")).toString(), QStringLiteral("received"));
    QCOMPARE(turn.value(QStringLiteral("packets")).toInteger(), 3);
    // 70 frames of 13 bytes, 910 bytes in the three packets.
    QCOMPARE(turn.value(QStringLiteral("bytes")).toInteger(), 70 * 13);
    QCOMPARE(turn.value(QStringLiteral("underruns")).toInteger(), 1);
    QCOMPARE(turn.value(QStringLiteral("gaps")).toInteger(), 1);
    // One gap between packets, the 2.5 s wait, which also caused the one underrun.
    QVERIFY(turn.value(QStringLiteral("longestGapMs")).toInteger() >= 2500);
    client.command("quit");
    QVERIFY(client.waitForExit());
}

QTEST_GUILESS_MAIN(TestTalkCli)
#include "tst_talk_cli.moc"
