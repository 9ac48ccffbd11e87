#pragma once
// The simulated service's talk server: signalling on TCP, voice and keep-alive copies on UDP,
// in the talk protocol's packets (14-byte header, big-endian body).
//
// - Sign-in (code 1): the token is decrypted with the server's private key and checked (uid and
//   gid as in the packet, time within the window, digest of K); the member must be admitted to
//   the group by the directory. A refusal closes the connection without an answer. The answer
//   carries uid and gid; the newcomer then hears of every member already online (code 20), and
//   those members hear of the newcomer.
// - Keep-alive (code 2) is answered with the group's online count on the transport it came by;
//   the UDP keep-alive, accepted only from the address of the member's TCP connection, tells the
//   server where to send voice. A member heard on neither transport for the silence limit is
//   dropped, as is a connection that does not sign in within that time, and a member that leaves
//   more than 256 KiB of answers unread.
// - Floor (codes 3, 4): granted with status 0 when free, refused with status 1 when held; the
//   start (6) and stop (8) go to the others; a floor held for the floor limit is taken back
//   (code 8 to everyone, the holder included). Voice (5) from the holder's UDP endpoint is relayed
//   as code 7 to the others and appended to the group's recording of the day.
// - Broadcast (37 -> 39 to the group, 38 -> 40): while it is on, only the broadcaster gets the
//   floor; entering it takes the floor back from anyone else.
// - Point-to-point (9 -> 10 to both, status 0 and the peer at 18; 11 -> 12 to both): the two
//   leave group talk and share a floor of their own; their voice goes only to each other and is
//   not recorded.
// - Simulated terminals: the directory's online terminals sit in their groups; in a group where a
//   client listens, one of them now and then takes the floor and speaks a phrase, and a terminal
//   called point-to-point answers the caller. Chatter can be switched off.
// - Packets too short for their code, unknown codes and packets before sign-in (other than the
//   login) are ignored; a TCP stream announcing a packet above 64 KiB closes the connection. A
//   voice datagram is exactly uid, gid and 130 bytes of frames; any other length is dropped.
//
// Thread: created, used and destroyed on one thread whose event loop serves the sockets (in
// vorlink-sim, the main thread, shared with the web side and the store).

#include "recording_writer.h"
#include "speech_bank.h"
#include "talk_directory.h"
#include "talk_sign_in.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <random>

class QTcpServer;
class QTcpSocket;
class QUdpSocket;

namespace vorlink::sim {

struct TalkServerSettings {
    QHostAddress listen = QHostAddress(QHostAddress::LocalHost);
    quint16 tcpPort = 0;                // 0: any free port
    quint16 udpPort = 0;
    qint64 loginKey = 0;                // K
    QByteArray privateKeyPem;
    qint64 tokenWindowSeconds = 300;
    int floorLimitMs = 60000;
    int silenceLimitMs = 90000;
    QString recordingsDir;              // empty: nothing is recorded
    bool chatter = true;
    int chatterMinMs = 15000;           // pause between two phrases of simulated terminals
    int chatterMaxMs = 45000;
    int chatterFirstMs = 8000;          // at most this long after a client joins a quiet group
    int p2pAnswerDelayMs = 1500;
    int directoryRefreshMs = 10000;     // how often the simulated terminals follow the store
};

class TalkServer : public QObject
{
    Q_OBJECT
public:
    TalkServer(TalkDirectory &directory, TalkServerSettings settings, std::function<qint64()> clock,
               QObject *parent = nullptr);
    ~TalkServer() override;

    bool start(QString *error);
    quint16 tcpPort() const;
    quint16 udpPort() const;
    const TalkServerSettings &settings() const { return m_settings; }
    RecordingWriter &recordings() { return m_recorder; }

    // For tests and the summary: who is online in a group (signed-in clients and simulated
    // terminals), and who holds its floor (0: nobody).
    int onlineCount(qint64 gid) const;
    QList<qint64> onlineMembers(qint64 gid) const;
    qint64 floorHolder(qint64 gid) const;
    // Brings the simulated terminals in line with the directory now.
    void refreshTerminals();

private:
    struct Member;
    struct Floor;
    struct Call;
    struct Group;
    struct Connection;

    void onNewConnection();
    void onTcpReadable(QTcpSocket *socket);
    void onTcpClosed(QTcpSocket *socket);
    void onUdpReadable();
    void onTcpPacket(QTcpSocket *socket, QByteArrayView packet);
    void onUdpPacket(const QHostAddress &from, quint16 port, QByteArrayView packet);
    void sweep();

    void login(QTcpSocket *socket, Connection &conn, QByteArrayView packet);
    void hello(Member &m, bool udp);
    void reqMic(Member &m, QByteArrayView packet);
    void rlsMic(Member &m);
    void voice(Member &m, const QByteArray &frames);
    void enterBroadcast(Member &m);
    void exitBroadcast(Member &m);
    void reqP2P(Member &m, QByteArrayView packet);
    void exitP2P(Member &m, QByteArrayView packet);

    Group &group(qint64 gid);
    Member *findMember(qint64 gid, qint64 uid) const;
    void addMember(std::unique_ptr<Member> member);
    void removeMember(qint64 gid, qint64 uid, bool closeSocket);
    void endCall(Member &m, bool tellLeaver);
    // The floor the member talks on: its call's, else its group's.
    Floor &floorOf(Member &m);
    QList<Member *> audience(Member &speaker) const;
    bool grantFloor(Member &m, Floor &floor);
    void releaseFloor(Floor &floor, bool tellHolder);

    void sendTo(Member &m, const QByteArray &packet, bool preferUdp = false);
    void sendToGroup(qint64 gid, const QByteArray &packet, qint64 exceptUid = 0, bool preferUdp = false);
    static QByteArray presencePacket(const Member &m, bool entered);

    // Simulated terminals.
    // The terminal must hold the floor it talks on; one block goes out per tick.
    void startSpeech(Member &terminal, const SpeechBank::Blocks &blocks);
    void tick();
    void stopSpeech(Member &terminal, bool releaseTheFloor);
    void scheduleChatter(Group &g, int minMs, int maxMs);
    int randomBetween(int lo, int hi);

    qint64 elapsedMs() const { return m_monotonic.elapsed(); }

    TalkDirectory &m_directory;
    TalkServerSettings m_settings;
    std::function<qint64()> m_clock;
    TalkSignIn m_signIn;
    RecordingWriter m_recorder;
    SpeechBank m_speech;
    QTcpServer *m_tcp = nullptr;
    QUdpSocket *m_udp = nullptr;
    QTimer m_sweepTimer;
    QTimer m_tickTimer;                 // 200 ms: voice of talking terminals, chatter
    QTimer m_refreshTimer;
    QElapsedTimer m_monotonic;
    std::mt19937 m_random;
    QHash<QTcpSocket *, std::shared_ptr<Connection>> m_connections;
    std::map<qint64, std::unique_ptr<Group>> m_groups;
};

} // namespace vorlink::sim
