// How long the console itself takes on the talk road, measured with the real talk session and
// engine worker against a talk server of this program's own on loopback (TCP and UDP):
//
//   downlink  a voice packet of ten frames sent by the server over UDP -> its decoded PCM handed
//             to the playback channel ("play" reaching the "wavesink" channel's handler, which
//             stands where the playback plug-in is): the engine's socket, the decoding, the
//             hop to the session's thread and the channel call.
//   press     TalkSession::pressTalk() -> the floor request (code 3) read by the server: the
//             hop to the engine, the packet and loopback TCP. Talking at once, and with the half
//             second the request waits for the talk-permit tone. The keyboard and the window
//             system before the press are not counted (the X server delivers a key in well
//             under a millisecond here).
//   uplink    a 20 ms chunk fed to the session as the capture delivers it, in real time -> the
//             voice packet that carries it read by the server: for the first chunk of a packet
//             (waiting for the nine after it: the 200 ms batching) and for the last (the work only).
//
// The console's share of mouth-to-ear is then: the capture's 20 ms chunk (its first sample is
// 20 ms old when the chunk arrives), plus uplink for the first chunk of a packet, plus downlink.
// Network, server and the listener's sound device are outside it.
//
// Prints each figure's median and 99th percentile and a verdict against the targets; exit
// status 0 when all are met, 1 when one is not, 2 when the run broke off. Take the figures from
// a Release build without the sanitizers (see the README).

#include "method_channel.h"
#include "talk_session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <QCoro/QCoroTask>

#include <opencore-amrnb/interf_enc.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

using namespace vorlink;

namespace {

QElapsedTimer g_clock;

double nowMs()
{
    return double(g_clock.nsecsElapsed()) / 1e6;
}

QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (24 - 8 * i));
    return b;
}

quint32 readBe32(const QByteArray &bytes, int offset)
{
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v = v << 8 | quint8(bytes.at(offset + i));
    return v;
}

QByteArray packet(int code, int status, const QByteArray &body)
{
    return be32(quint32(body.size() + 10)) + char(code) + char(status) + be32(0) + QByteArray("\x02\x01[]", 4) + body;
}

QByteArray publicKeyPem()
{
    EVP_PKEY *key = EVP_RSA_gen(1024);
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key);
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, int(size));
    BIO_free(bio);
    EVP_PKEY_free(key);
    return pem;
}

// 20 ms of a 440 Hz tone from sample `start`, big-endian as the capture delivers it.
QByteArray chunkAt(int start)
{
    QByteArray chunk(320, '\0');
    for (int i = 0; i < 160; ++i) {
        const auto s = quint16(qint16(std::lround(6000 * std::sin(2 * M_PI * 440 * (start + i) / 8000.0))));
        chunk[2 * i] = char(s >> 8);
        chunk[2 * i + 1] = char(s & 0xFF);
    }
    return chunk;
}

QByteArray tenFrames()
{
    void *encoder = Encoder_Interface_init(0);
    QByteArray frames;
    for (int f = 0; f < 10; ++f) {
        short speech[160];
        for (int i = 0; i < 160; ++i)
            speech[i] = short(std::lround(6000 * std::sin(2 * M_PI * 440 * (f * 160 + i) / 8000.0)));
        unsigned char out[64];
        Encoder_Interface_Encode(encoder, MR475, speech, out, 0);
        frames.append(reinterpret_cast<const char *>(out), 13);
    }
    Encoder_Interface_exit(encoder);
    return frames;
}

// The talk server's side: signs the console in, grants every floor request, answers releases and
// keep-alives as the talk server does, and notes when each packet of interest arrives.
class LoopbackServer : public QObject {
public:
    LoopbackServer()
    {
        m_tcp.listen(QHostAddress::LocalHost, 0);
        m_udp.bind(QHostAddress::LocalHost, 0);
        connect(&m_tcp, &QTcpServer::newConnection, this, [this] {
            m_client = m_tcp.nextPendingConnection();
            connect(m_client, &QTcpSocket::readyRead, this, [this] { onTcp(); });
        });
        connect(&m_udp, &QUdpSocket::readyRead, this, [this] { onUdp(); });
    }
    quint16 tcpPort() const { return m_tcp.serverPort(); }
    quint16 udpPort() const { return m_udp.localPort(); }
    void sendVoice(const QByteArray &frames) { m_udp.writeDatagram(packet(7, 0, frames), m_peer, m_peerPort); }
    bool knowsPeer() const { return m_peerPort != 0; }

    std::vector<double> requests; // when each floor request was read
    int releases = 0;
    bool answerReleases = true; // off: a server that leaves a release unanswered (and unacknowledged)
    std::vector<double> voice; // when each voice packet was read

private:
    void onTcp()
    {
        const double at = nowMs();
        m_buffer += m_client->readAll();
        while (m_buffer.size() >= 14 && m_buffer.size() >= qsizetype(readBe32(m_buffer, 0)) + 4) {
            const QByteArray p = m_buffer.left(qsizetype(readBe32(m_buffer, 0)) + 4);
            m_buffer.remove(0, p.size());
            switch (quint8(p.at(4))) {
            case 1:
                m_client->write(packet(1, 0, p.mid(14, 8)));
                break;
            case 3:
                requests.push_back(at);
                m_client->write(packet(3, 0, {}));
                break;
            case 2: // keep-alive: answered with the online count, as the talk server does
                m_client->write(packet(2, 0, QByteArray("\x00\x01", 2)));
                break;
            case 4: // answered as the talk server does (the answer also carries the ACK at once)
                ++releases;
                if (answerReleases)
                    m_client->write(packet(4, 0, {}));
                break;
            default:
                break;
            }
        }
    }
    void onUdp()
    {
        while (m_udp.hasPendingDatagrams()) {
            const double at = nowMs();
            const QNetworkDatagram d = m_udp.receiveDatagram();
            m_peer = d.senderAddress();
            m_peerPort = quint16(d.senderPort());
            if (d.data().size() > 4 && quint8(d.data().at(4)) == 5)
                voice.push_back(at);
        }
    }

    QTcpServer m_tcp;
    QUdpSocket m_udp;
    QTcpSocket *m_client = nullptr;
    QByteArray m_buffer;
    QHostAddress m_peer;
    quint16 m_peerPort = 0;
};

bool waitFor(const std::function<bool()> &done, int timeoutMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

struct Figure {
    double p50;
    double p99;
};

Figure percentiles(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return v.at(std::min(v.size() - 1, std::size_t(std::ceil(q * double(v.size())) - 1))); };
    return {at(0.50), at(0.99)};
}

int brokeOff(const char *step)
{
    std::fprintf(stderr, "bench_talk_latency: broke off: %s\n", step);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int downlinkRuns = 1000;
    int pressRuns = 200;
    int waitRuns = 10;
    int uplinkSeconds = 10;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        const int value = args.at(i + 1).toInt();
        if (args.at(i) == QLatin1String("--downlink-runs"))
            downlinkRuns = value;
        else if (args.at(i) == QLatin1String("--press-runs"))
            pressRuns = value;
        else if (args.at(i) == QLatin1String("--uplink-seconds"))
            uplinkSeconds = value;
    }
    if (downlinkRuns < 1 || pressRuns < 1 || uplinkSeconds < 1) {
        std::fprintf(stderr, "usage: bench_talk_latency [--downlink-runs N] [--press-runs N] [--uplink-seconds S]\n");
        return 2;
    }
    g_clock.start();

    // The playback channel: the plug-in's place, answering at once and noting each "play".
    std::vector<double> plays;
    MethodChannel(QStringLiteral("wavesink"))
        .setMethodCallHandler([&](const QString &method, const QVariant &, const MethodChannel::ResultCallback &reply) {
            if (method == QLatin1String("play"))
                plays.push_back(nowMs());
            reply(MethodResult::success(0));
        });

    LoopbackServer server;
    PocEngineConfig config;
    config.loginKey = 1234567890123;
    config.publicKeyPem = publicKeyPem();
    config.helloIntervalMs = 500; // the server learns the engine's UDP port from its keep-alive
    TalkSessionSettings settings;
    settings.capture = false; // the chunks are fed as the capture delivers them
    settings.playback = true;
    settings.requireDevices = true;
    TalkSession session(config, settings);
    session.setIdentity(31, 1001, QStringLiteral("Console"));
    if (!QCoro::waitFor(session.open()))
        return brokeOff("the session did not open");
    if (!session.joinGroup(7, TalkServer{QStringLiteral("127.0.0.1"), server.tcpPort(), server.udpPort()}))
        return brokeOff("the session refused the loopback server");
    if (!waitFor([&] { return session.loggedIn() && server.knowsPeer(); }))
        return brokeOff("no sign-in");

    // Downlink.
    const QByteArray frames = tenFrames();
    std::vector<double> downlink;
    for (int i = 0; i < downlinkRuns; ++i) {
        const std::size_t before = plays.size();
        const double sent = nowMs();
        server.sendVoice(frames);
        if (!waitFor([&] { return plays.size() > before; }))
            return brokeOff("a voice packet was not played");
        downlink.push_back(plays.at(before) - sent);
    }

    // Press to floor request, talking at once and waiting for the tone.
    auto presses = [&](bool atOnce, int runs) -> std::optional<std::vector<double>> {
        TalkSessionSettings s = session.settings();
        s.talkAtOnce = atOnce;
        session.setSettings(s);
        std::vector<double> out;
        for (int i = 0; i < runs; ++i) {
            const std::size_t before = server.requests.size();
            const int released = server.releases;
            const double pressed = nowMs();
            session.pressTalk();
            if (!waitFor([&] { return server.requests.size() > before; }))
                return std::nullopt;
            out.push_back(server.requests.at(before) - pressed);
            if (!waitFor([&] { return session.recording(); }))
                return std::nullopt;
            session.releaseTalk();
            if (!waitFor([&] { return server.releases > released; }))
                return std::nullopt;
        }
        return out;
    };
    const auto atOnce = presses(true, pressRuns);
    const auto waiting = presses(false, waitRuns);
    if (!atOnce || !waiting)
        return brokeOff("a floor request or its grant did not come");

    // A press right after a release, to a server that does not answer releases: nothing of the
    // server's carries the acknowledgement of the release at once, so a socket that holds small
    // writes until the last one is acknowledged delays the floor request by the peer's delayed ACK.
    auto pressesAfterRelease = [&](int runs) -> std::optional<std::vector<double>> {
        TalkSessionSettings s = session.settings();
        s.talkAtOnce = true;
        session.setSettings(s);
        server.answerReleases = false;
        std::vector<double> out;
        for (int i = 0; i < runs; ++i) {
            const std::size_t first = server.requests.size();
            session.pressTalk();
            if (!waitFor([&] { return server.requests.size() > first && session.recording(); }))
                return std::nullopt;
            session.releaseTalk();
            const double pressed = nowMs();
            session.pressTalk();
            if (!waitFor([&] { return server.requests.size() > first + 1 && session.recording(); }))
                return std::nullopt;
            out.push_back(server.requests.at(first + 1) - pressed);
            const int released = server.releases;
            session.releaseTalk();
            if (!waitFor([&] { return server.releases > released; }))
                return std::nullopt;
        }
        server.answerReleases = true;
        return out;
    };
    const auto afterRelease = pressesAfterRelease(std::max(1, pressRuns / 4));
    if (!afterRelease)
        return brokeOff("a floor request after a release or its grant did not come");
    const Figure again = percentiles(*afterRelease);

    // Uplink, in real time: a chunk every 20 ms by the clock (late ticks catch up, as a capture
    // device's buffer does).
    {
        TalkSessionSettings s = session.settings();
        s.talkAtOnce = false;
        s.reqMicDelay = std::chrono::milliseconds(0);
        s.talkLimitSeconds = uplinkSeconds + 10;
        session.setSettings(s);
    }
    session.pressTalk();
    if (!waitFor([&] { return session.recording(); }))
        return brokeOff("no grant for the uplink");
    const int chunks = uplinkSeconds * 50;
    const std::size_t voiceBefore = server.voice.size();
    std::vector<double> fed;
    QTimer capture;
    capture.setTimerType(Qt::PreciseTimer);
    capture.setInterval(2);
    const double start = nowMs();
    QObject::connect(&capture, &QTimer::timeout, &app, [&] {
        while (int(fed.size()) < chunks && nowMs() - start >= 20.0 * double(fed.size())) {
            fed.push_back(nowMs());
            session.feedPcm(chunkAt(int(fed.size() - 1) * 160));
        }
    });
    capture.start();
    if (!waitFor([&] { return server.voice.size() >= voiceBefore + std::size_t(chunks / 10); },
                 uplinkSeconds * 1000 + 5000))
        return brokeOff("the voice packets did not all arrive");
    capture.stop();
    session.releaseTalk();
    std::vector<double> firstChunk;
    std::vector<double> lastChunk;
    for (int n = 0; n < chunks / 10; ++n) {
        const double received = server.voice.at(voiceBefore + std::size_t(n));
        firstChunk.push_back(received - fed.at(std::size_t(n * 10)));
        lastChunk.push_back(received - fed.at(std::size_t(n * 10 + 9)));
    }
    QCoro::waitFor(session.close());

    const Figure down = percentiles(downlink);
    const Figure once = percentiles(*atOnce);
    const Figure wait = percentiles(*waiting);
    const Figure first = percentiles(firstChunk);
    const Figure last = percentiles(lastChunk);
    const double share = 20.0 + first.p99 + down.p99;
    const double shareMedian = 20.0 + first.p50 + down.p50;
    struct Line {
        const char *what;
        Figure f;
        std::size_t n;
        const char *target;
        bool met;
    };
    const Line lines[] = {
        {"downlink: UDP voice packet -> PCM at the playback channel", down, downlink.size(), "p99 < 1 ms",
         down.p99 < 1.0},
        {"press -> floor request on the wire, talking at once", once, atOnce->size(), "p99 < 5 ms", once.p99 < 5.0},
        {"press -> floor request on the wire, waiting for the tone", wait, waiting->size(), "p99 < 505 ms",
         wait.p99 < 505.0},
        {"press right after a release (unanswered) -> floor request, at once", again, afterRelease->size(),
         "p99 < 5 ms", again.p99 < 5.0},
        {"uplink: first chunk of a packet -> UDP packet (200 ms batching)", first, firstChunk.size(), "-", true},
        {"uplink: last chunk of a packet -> UDP packet (the work)", last, lastChunk.size(), "-", true},
    };
    bool met = true;
    std::printf("%-68s %10s %10s %6s  %s\n", "figure (ms)", "p50", "p99", "n", "target");
    for (const Line &l : lines) {
        std::printf("%-68s %10.3f %10.3f %6zu  %s%s\n", l.what, l.f.p50, l.f.p99, l.n, l.target,
                    l.met ? "" : "  NOT MET");
        met = met && l.met;
    }
    const bool shareMet = share < 250.0;
    std::printf("%-68s %10.3f %10.3f %6s  %s%s\n",
                "console's share of mouth-to-ear (20 ms chunk + uplink first + downlink)", shareMedian, share, "-",
                "p99 sum < 250 ms", shareMet ? "" : "  NOT MET");
    met = met && shareMet;
    std::printf("verdict: %s\n", met ? "all targets met" : "a target is not met");
    return met ? 0 : 1;
}
