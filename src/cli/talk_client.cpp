#include "talk_client.h"

#include "amr_bindings.h"
#include "poc_worker.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <cstdio>
#include <unistd.h>

namespace vorlink {

namespace {

constexpr int kChunkMs = 20;
constexpr qsizetype kMaxCommandBytes = 64 * 1024;

QByteArray jsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2); // strip [ and ]
}

void diagnostic(const QString &text)
{
    std::fprintf(stderr, "vorlink-talk: %s\n", qPrintable(text));
    std::fflush(stderr);
}

TalkSessionSettings sessionSettings(const TalkOptions &options)
{
    TalkSessionSettings settings;
    settings.reqMicDelay = std::chrono::milliseconds(0); // no beep to wait for
    settings.reloginDelay = std::chrono::milliseconds(options.reconnectDelayMs);
    settings.relogin = !options.noReconnect;
    settings.capture = options.mic;
    settings.playback = options.play;
    // --mic and --play are asked for by name: a device that does not open ends the run.
    settings.requireDevices = true;
    settings.talkAtOnce = options.talkAtOnce;
    return settings;
}

} // namespace

TalkClient::TalkClient(TalkOptions options, PocEngineConfig config, QByteArray talkPcm, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_session(std::move(config), sessionSettings(m_options))
    , m_talkPcm(std::move(talkPcm))
{
    m_session.setIdentity(m_options.aid, m_options.uid, m_options.name.value_or(QString()));
    connect(&m_session, &TalkSession::engineEvent, this, &TalkClient::onEvent);
    connect(m_session.figures(), &CallFigures::transmissionEnded, this, [this](const TransmissionFigures &figures) {
        m_figureLines.append(transmissionLine(figures));
        // Ended by a command (a release, the close) rather than by an event: printed next turn.
        QMetaObject::invokeMethod(this, &TalkClient::flushFigures, Qt::QueuedConnection);
    });
    connect(&m_session, &TalkSession::failed, this, [](const QString &why) { diagnostic(why); });
    connect(&m_session, &TalkSession::stateChanged, this, [this] {
        // A press that talks at once ends in the session when its floor never comes.
        if (m_streaming && !m_session.pttPressed()) {
            stopStreaming();
            m_autoTalk = false;
        }
    });

    m_streamTimer.setTimerType(Qt::PreciseTimer);
    m_streamTimer.setInterval(kChunkMs / 2);
    connect(&m_streamTimer, &QTimer::timeout, this, &TalkClient::streamTick);

    m_exitTimer.setSingleShot(true);
    connect(&m_exitTimer, &QTimer::timeout, this, &TalkClient::quit);
}

TalkClient::~TalkClient()
{
    flushFigures();
}

void TalkClient::start()
{
    open();
}

QCoro::Task<void> TalkClient::open()
{
    QPointer<TalkClient> self(this);
    // As the talk screen opens: capture, playback, then the engine.
    const bool opened = co_await m_session.open();
    if (!self || m_quitting)
        co_return;
    if (!opened) {
        emit finished(2);
        co_return;
    }
    if (!join()) {
        emit finished(2);
        co_return;
    }
    m_stdin = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_stdin, &QSocketNotifier::activated, this, &TalkClient::onStdinReadable);
    if (m_options.exitAfterSeconds)
        m_exitTimer.start(int(*m_options.exitAfterSeconds * 1000));
}

bool TalkClient::join()
{
    m_session.beginJoin(m_options.gid);
    return m_session.joinGroup(m_options.gid, TalkServer{m_options.server, m_options.tcpPort, m_options.udpPort});
}

QByteArray TalkClient::eventLine(const THREAD_MSG &msg)
{
    QByteArray line = "{\"event\":" + jsonString(threadCmdName(msg.cmd));
    if (msg.uid)
        line += ",\"uid\":" + QByteArray::number(*msg.uid);
    if (msg.gid)
        line += ",\"gid\":" + QByteArray::number(*msg.gid);
    if (msg.value1.typeId() == QMetaType::QString)
        line += ",\"name\":" + jsonString(msg.value1.toString());
    if (msg.cmd == THREAD_CMD::P_SYNC_ONLINECOUNT)
        line += ",\"count\":" + QByteArray::number(msg.value1.toInt());
    if (msg.cmd == THREAD_CMD::P_USER_AUDIO)
        line += ",\"bytes\":" + QByteArray::number(msg.value1.toByteArray().size());
    line += "}\n";
    return line;
}

QByteArray TalkClient::transmissionLine(const TransmissionFigures &f)
{
    const auto orNull = [](const auto &value, auto &&text) -> QByteArray { return value ? text(*value) : "null"; };
    const QDateTime at = f.startedAt.toOffsetFromUtc(f.startedAt.offsetFromUtc());
    QByteArray line = "{\"event\":\"TRANSMISSION\"";
    line += ",\"direction\":" + QByteArray(f.sent() ? "\"sent\"" : "\"received\"");
    line += ",\"uid\":" + QByteArray::number(f.uid);
    line += ",\"name\":" + jsonString(f.name);
    line += ",\"startedAt\":" + jsonString(at.toString(Qt::ISODateWithMs));
    line += ",\"accessMs\":" + orNull(f.accessMs, [](qint64 v) { return QByteArray::number(v); });
    line += ",\"durationMs\":" + QByteArray::number(f.durationMs);
    line += ",\"packets\":" + QByteArray::number(f.packets);
    line += ",\"bytes\":" + QByteArray::number(f.bytes);
    line += ",\"jitterMs\":" + orNull(f.jitterMs, [](double v) { return QByteArray::number(v, 'f', 1); });
    line += ",\"gaps\":" + QByteArray::number(f.gaps);
    line += ",\"longestGapMs\":" + QByteArray::number(f.longestGapMs);
    line += ",\"underruns\":" + QByteArray::number(f.underruns);
    line += "}\n";
    return line;
}

void TalkClient::printLine(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

void TalkClient::flushFigures()
{
    for (const QByteArray &line : std::exchange(m_figureLines, {}))
        printLine(line);
}

void TalkClient::onEvent(const THREAD_MSG &msg)
{
    printLine(eventLine(msg));
    flushFigures();

    switch (msg.cmd) {
    case THREAD_CMD::P_LOGIN_SUCCEED:
        if (!m_talkPcm.isEmpty() && !m_autoTalkDone) {
            m_autoTalkDone = true;
            m_autoTalk = true;
            press();
        }
        break;
    case THREAD_CMD::P_START_RECORD:
        if (!m_session.recording() || m_streaming)
            break;
        if (!m_options.talkAtOnce)
            startStreaming();
        else if (m_autoTalk)
            releaseFloor(); // the --talk file was kept whole before the grant, and has gone out now
        break;
    case THREAD_CMD::P_USER_AUDIO:
        if (m_recorder && !m_recorder->append(msg.value1.toByteArray()))
            diagnostic(QStringLiteral("cannot append to the record file"));
        break;
    case THREAD_CMD::S_DISCONNECTED:
        // The transmission ended with the connection; the next ptt-down asks for the floor again.
        stopStreaming();
        m_autoTalk = false;
        m_pttHeld = false;
        break;
    default:
        break;
    }
}

void TalkClient::onStdinReadable()
{
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
        // The end of input (or /dev/null) ends the reading of commands, not the run.
        m_stdin->setEnabled(false);
        if (!m_skipToNewline && !m_stdinBuffer.trimmed().isEmpty())
            handleCommand(QString::fromUtf8(m_stdinBuffer));
        m_stdinBuffer.clear();
        return;
    }
    m_stdinBuffer.append(buffer, qsizetype(n));
    qsizetype newline;
    while ((newline = m_stdinBuffer.indexOf('\n')) >= 0 && !m_quitting) {
        const QByteArray line = m_stdinBuffer.left(newline);
        m_stdinBuffer.remove(0, newline + 1);
        if (m_skipToNewline) {
            m_skipToNewline = false; // the end of a line too long to be a command
            continue;
        }
        handleCommand(QString::fromUtf8(line));
    }
    if (m_stdinBuffer.size() > kMaxCommandBytes) {
        // No command is this long: input that never ends a line must not fill the memory.
        diagnostic(QStringLiteral("input line too long, dropped"));
        m_stdinBuffer.clear();
        m_skipToNewline = true;
    }
}

void TalkClient::handleCommand(const QString &line)
{
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return;
    const QString &verb = words.first();
    auto usage = [&](const QString &form) {
        diagnostic(QStringLiteral("usage: %1 (got: %2)").arg(form, line.trimmed()));
    };

    if (verb == QLatin1String("quit") && words.size() == 1) {
        quit();
    } else if (verb == QLatin1String("ptt-down") && words.size() == 1) {
        if (!m_session.loggedIn())
            return diagnostic(QStringLiteral("ptt-down: not signed in to the group, nothing requested"));
        m_pttHeld = true;
        press();
    } else if (verb == QLatin1String("ptt-up") && words.size() == 1) {
        m_pttHeld = false;
        m_autoTalk = false;
        releaseFloor();
    } else if (verb == QLatin1String("gb-enter") && words.size() == 1) {
        m_session.enterBroadcast();
    } else if (verb == QLatin1String("gb-exit") && words.size() == 1) {
        m_session.exitBroadcast();
    } else if (verb == QLatin1String("p2p") || verb == QLatin1String("p2p-exit")) {
        const auto peer = words.size() == 2 ? parseId(words[1]) : std::nullopt;
        if (!peer)
            return usage(verb + QStringLiteral(" UID"));
        if (verb == QLatin1String("p2p"))
            m_session.requestP2P(*peer);
        else
            m_session.exitP2P(*peer);
    } else if (verb == QLatin1String("switch")) {
        const auto gid = words.size() == 2 || words.size() == 5 ? parseId(words[1]) : std::nullopt;
        if (!gid)
            return usage(QStringLiteral("switch GID [IP TCP UDP]"));
        TalkOptions next = m_options;
        next.gid = *gid;
        if (words.size() == 5) {
            const auto tcp = parsePort(words[3]);
            const auto udp = parsePort(words[4]);
            if (!isNumericAddress(words[2]) || !tcp || !udp)
                return usage(QStringLiteral("switch GID [IP TCP UDP]"));
            next.server = words[2];
            next.tcpPort = *tcp;
            next.udpPort = *udp;
        }
        m_options = next;
        stopStreaming();
        m_autoTalk = false;
        join();
    } else {
        diagnostic(QStringLiteral("unknown command: %1").arg(line.trimmed()));
    }
}

void TalkClient::press()
{
    m_session.pressTalk();
    // Talking at once, the voice starts with the press (the session keeps it until the grant).
    if (m_options.talkAtOnce && m_session.pttPressed() && !m_streaming)
        startStreaming();
}

void TalkClient::startStreaming()
{
    m_streaming = true;
    if (m_options.mic)
        return; // the capture's own rhythm paces the voice
    m_talkPosition = 0;
    m_chunksSent = 0;
    m_streamClock.start();
    streamTick(); // the first chunk at once
    if (m_streaming)
        m_streamTimer.start();
}

void TalkClient::stopStreaming()
{
    m_streaming = false;
    m_streamTimer.stop();
}

QByteArray TalkClient::nextChunk()
{
    // The file's little-endian samples become a big-endian chunk, as the capture delivers them;
    // past its end (or without one) the chunk is silence.
    QByteArray chunk(kPcmChunkBytes, '\0');
    const qsizetype available = std::min<qsizetype>(kPcmChunkBytes, m_talkPcm.size() - m_talkPosition);
    for (qsizetype i = 0; i + 1 < available; i += 2) {
        chunk[i] = m_talkPcm[m_talkPosition + i + 1];
        chunk[i + 1] = m_talkPcm[m_talkPosition + i];
    }
    m_talkPosition += std::max<qsizetype>(available, 0);
    return chunk;
}

void TalkClient::streamTick()
{
    // Paced by the clock, not by the timer: late ticks catch up, so 20 ms of audio goes out per
    // 20 ms of real time on average.
    const qint64 due = m_streamClock.elapsed() / kChunkMs + 1;
    while (m_streaming && m_chunksSent < due) {
        if (m_autoTalk && !m_pttHeld && m_talkPosition >= m_talkPcm.size()) {
            if (!m_session.recording()) {
                // Kept whole, still waiting for the floor: let go at the grant, once it has gone out.
                stopStreaming();
                return;
            }
            // The --talk file has been sent whole.
            m_autoTalk = false;
            releaseFloor();
            return;
        }
        if (m_autoTalk && m_talkPosition >= m_talkPcm.size())
            m_autoTalk = false; // ptt still held: silence from here on
        m_session.feedPcm(nextChunk());
        ++m_chunksSent;
    }
}

void TalkClient::releaseFloor()
{
    stopStreaming();
    m_session.releaseTalk();
}

void TalkClient::quit()
{
    if (m_quitting)
        return;
    m_quitting = true;
    m_exitTimer.stop();
    stopStreaming();
    if (m_stdin)
        m_stdin->setEnabled(false);
    close();
}

QCoro::Task<void> TalkClient::close()
{
    QPointer<TalkClient> self(this);
    // As the talk screen closes: playback, capture, then the worker (whose end the session
    // waits for, within a time limit).
    co_await m_session.close();
    if (!self)
        co_return;
    flushFigures();
    if (m_session.hasEnded()) {
        emit finished(0);
        co_return;
    }
    connect(&m_session, &TalkSession::ended, this, [this] { emit finished(0); });
    // Should the worker hang, leave anyway.
    QTimer::singleShot(PocWorker::kJoinLimitMs, this, [this] { emit finished(0); });
}

} // namespace vorlink
