#include "talk_client.h"

#include "amr_bindings.h"
#include "wave_sink.h"
#include "wave_source.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <cstdio>
#include <unistd.h>

namespace vorlink {

namespace {

constexpr int kChunkMs = 20;
constexpr int kExitWaitMs = 3000;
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

THREAD_MSG command(THREAD_CMD cmd)
{
    return THREAD_MSG(cmd);
}

} // namespace

TalkClient::TalkClient(TalkOptions options, PocEngineConfig config, QByteArray talkPcm, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_worker(std::move(config))
    , m_talkPcm(std::move(talkPcm))
{
    connect(&m_worker, &PocWorker::message, this, &TalkClient::onEvent);
    connect(&m_worker, &PocWorker::finished, this, [this] { emit finished(0); });

    m_reconnectTimer.setSingleShot(true);
    m_reconnectTimer.setInterval(m_options.reconnectDelayMs);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &TalkClient::sendSwitch);

    m_streamTimer.setTimerType(Qt::PreciseTimer);
    m_streamTimer.setInterval(kChunkMs / 2);
    connect(&m_streamTimer, &QTimer::timeout, this, &TalkClient::streamTick);

    m_exitTimer.setSingleShot(true);
    connect(&m_exitTimer, &QTimer::timeout, this, &TalkClient::quit);
}

TalkClient::~TalkClient() = default;

void TalkClient::start()
{
    if (!m_options.mic && !m_options.play) {
        startEngine();
        return;
    }
    QCoro::connect(openAudio(), this, [this](bool opened) {
        if (opened)
            startEngine();
        else
            emit finished(2);
    });
}

QCoro::Task<bool> TalkClient::openAudio()
{
    // As the talk screen opens: capture first, then playback, each awaited.
    if (m_options.mic) {
        QPointer<TalkClient> self(this);
        const MethodResult started = co_await WaveSource::startRecord([self](const QByteArray &chunk) {
            if (self)
                self->onMicChunk(chunk);
        });
        if (!started.isSuccess()) {
            diagnostic(QStringLiteral("the capture plug-in cannot start: %1")
                           .arg(started.isError() ? started.errorMessage : QStringLiteral("no answer on \"wavesource\"")));
            co_return false;
        }
        m_micOpen = true;
    }
    if (m_options.play) {
        const MethodResult started = co_await WaveSink::start();
        if (!started.isSuccess()) {
            diagnostic(QStringLiteral("the playback plug-in cannot start: %1")
                           .arg(started.isError() ? started.errorMessage : QStringLiteral("no answer on \"wavesink\"")));
            co_await closeAudio();
            co_return false;
        }
        m_playOpen = true;
    }
    co_return true;
}

QCoro::Task<void> TalkClient::closeAudio()
{
    // As the talk screen closes: playback first, then capture.
    if (m_playOpen) {
        m_playOpen = false;
        co_await WaveSink::stop();
    }
    if (m_micOpen) {
        m_micOpen = false;
        co_await WaveSource::stopRecord();
    }
}

void TalkClient::startEngine()
{
    m_worker.start();
    sendSwitch();

    m_stdin = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_stdin, &QSocketNotifier::activated, this, &TalkClient::onStdinReadable);

    if (m_options.exitAfterSeconds)
        m_exitTimer.start(int(*m_options.exitAfterSeconds * 1000));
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

void TalkClient::onEvent(const THREAD_MSG &msg)
{
    const QByteArray line = eventLine(msg);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);

    switch (msg.cmd) {
    case THREAD_CMD::P_LOGIN_SUCCEED:
        if (!m_talkPcm.isEmpty() && !m_autoTalkDone) {
            m_autoTalkDone = true;
            m_autoTalk = true;
            m_worker.send(command(THREAD_CMD::C_REQ_MIC));
        }
        break;
    case THREAD_CMD::P_START_RECORD:
        if ((m_pttHeld || m_autoTalk) && !m_streaming)
            startStreaming();
        break;
    case THREAD_CMD::P_USER_AUDIO:
        if (m_playOpen)
            WaveSink::play(msg.value1.toByteArray()); // not awaited: the answer carries nothing
        if (m_recorder && !m_recorder->append(msg.value1.toByteArray()))
            diagnostic(QStringLiteral("cannot append to the record file"));
        break;
    case THREAD_CMD::S_DISCONNECTED:
        stopStreaming();
        m_autoTalk = false;
        scheduleReconnect();
        break;
    default:
        break;
    }
}

void TalkClient::sendSwitch()
{
    if (m_quitting)
        return;
    THREAD_MSG msg(THREAD_CMD::C_SWITCH_GROUP);
    msg.aid = m_options.aid;
    msg.uid = m_options.uid;
    msg.gid = m_options.gid;
    msg.name = m_options.name;
    msg.value1 = m_options.server;
    msg.value2 = m_options.tcpPort;
    msg.value3 = m_options.udpPort;
    m_worker.send(msg);
}

void TalkClient::scheduleReconnect()
{
    if (!m_options.noReconnect && !m_quitting)
        m_reconnectTimer.start();
}

void TalkClient::onStdinReadable()
{
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
        m_stdin->setEnabled(false);
        if (!m_skipToNewline && !m_stdinBuffer.trimmed().isEmpty())
            handleCommand(QString::fromUtf8(m_stdinBuffer));
        m_stdinBuffer.clear();
        quit(); // end of input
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
        m_pttHeld = true;
        m_worker.send(command(THREAD_CMD::C_REQ_MIC));
    } else if (verb == QLatin1String("ptt-up") && words.size() == 1) {
        m_pttHeld = false;
        m_autoTalk = false;
        releaseFloor();
    } else if (verb == QLatin1String("gb-enter") && words.size() == 1) {
        m_worker.send(command(THREAD_CMD::C_REQ_ENTER_GB_MODE));
    } else if (verb == QLatin1String("gb-exit") && words.size() == 1) {
        m_worker.send(command(THREAD_CMD::C_REQ_EXIT_GB_MODE));
    } else if (verb == QLatin1String("p2p") || verb == QLatin1String("p2p-exit")) {
        const auto peer = words.size() == 2 ? parseId(words[1]) : std::nullopt;
        if (!peer)
            return usage(verb + QStringLiteral(" UID"));
        THREAD_MSG msg(verb == QLatin1String("p2p") ? THREAD_CMD::C_REQ_P2P : THREAD_CMD::C_REQ_EXIT_P2P);
        msg.uid = *peer;
        m_worker.send(msg);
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
        m_reconnectTimer.stop();
        stopStreaming();
        m_autoTalk = false;
        sendSwitch();
    } else {
        diagnostic(QStringLiteral("unknown command: %1").arg(line.trimmed()));
    }
}

void TalkClient::onMicChunk(const QByteArray &chunk)
{
    // Captured sound goes to the engine unchanged while the floor is ours; otherwise it is dropped.
    if (!m_streaming || m_quitting)
        return;
    THREAD_MSG msg(THREAD_CMD::C_RECORD_PCM);
    msg.value1 = chunk;
    m_worker.send(msg);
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
            // The --talk file has been sent whole.
            m_autoTalk = false;
            releaseFloor();
            return;
        }
        if (m_autoTalk && m_talkPosition >= m_talkPcm.size())
            m_autoTalk = false; // ptt still held: silence from here on
        THREAD_MSG msg(THREAD_CMD::C_RECORD_PCM);
        msg.value1 = nextChunk();
        m_worker.send(msg);
        ++m_chunksSent;
    }
}

void TalkClient::releaseFloor()
{
    stopStreaming();
    m_worker.send(command(THREAD_CMD::C_RLS_MIC));
}

void TalkClient::quit()
{
    if (m_quitting)
        return;
    m_quitting = true;
    m_reconnectTimer.stop();
    m_exitTimer.stop();
    stopStreaming();
    if (m_stdin)
        m_stdin->setEnabled(false);
    // The worker ends after C_EXIT; should it (or a plug-in) hang, leave anyway.
    QTimer::singleShot(kExitWaitMs, this, [this] { emit finished(0); });
    if (!m_micOpen && !m_playOpen) {
        m_worker.send(command(THREAD_CMD::C_EXIT));
        return;
    }
    QCoro::connect(closeAudio(), this, [this] { m_worker.send(command(THREAD_CMD::C_EXIT)); });
}

} // namespace vorlink
