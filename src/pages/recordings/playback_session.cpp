/*
 * Downloads a group recording, converts it off the UI thread into an AMR file with per-block data,
 * and plays it with a RecordingPlayer, while TransmissionModel lists the transmissions and marks
 * the one playing. prepare runs the whole path: it removes old files, loads the group's members
 * for speaker names, downloads, converts, then sets up the player. Progress and errors go out as
 * toast, and changed tells views to read the state again. leave sets m_left and a shared cancel
 * flag; each coroutine checks its QPointer and m_left after every await, and background work holds
 * the cancel flag through a shared_ptr.
 */
#include "playback_session.h"

#include "conv.h"
#include "manager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <cmath>

namespace vorlink {

namespace {

QString downloadText()
{
    //% "Downloading..."
    return qtTrId("download");
}

QString generatingText()
{
    //% "Generating audio data..."
    return qtTrId("gen_amr_data");
}

QString timeOfDay(quint32 unixSeconds)
{
    return QDateTime::fromSecsSinceEpoch(unixSeconds).toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

QString speakerNameOf(quint32 uid, const QList<SIMPLE_DEVICE> &members)
{
    // A uid at or above kConsoleUidBase is named as a console without a lookup; a uid not among
    // the members gives "<Unknown>".
    if (uid >= kConsoleUidBase) {
        //% "Console"
        return qtTrId("console");
    }
    for (const SIMPLE_DEVICE &d : members)
        if (quint32(d.tuid) == uid)
            return d.name;
    return QStringLiteral("<Unknown>");
}

// --- TransmissionModel ---------------------------------------------------------------------

TransmissionModel::TransmissionModel(PlaybackSession *session)
    : QAbstractListModel(session)
    , m_session(session)
{
}

int TransmissionModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_list.size());
}

QVariant TransmissionModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_list.size())
        return {};
    const Transmission &t = m_list.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case SpeakerRole:
        return m_session->speakerName(t.speakerUid);
    case StartRole:
        return timeOfDay(t.startedAt);
    case DurationRole:
        //% " s"
        return QString(QString::number(t.durationMs() / 1000.0, 'f', 1) + qtTrId("rec_seconds"));
    case CurrentRole:
        return index.row() == m_current;
    default:
        return {};
    }
}

void TransmissionModel::setTransmissions(QList<Transmission> list)
{
    beginResetModel();
    m_list = std::move(list);
    // After a reset no row is current, since the old rows are gone.
    m_current = -1;
    endResetModel();
}

void TransmissionModel::setCurrent(qsizetype row)
{
    if (row == m_current)
        return;
    const qsizetype old = m_current;
    m_current = row;
    // Both the row losing the mark and the row gaining it are refreshed; -1 stands for no row on
    // either side.
    if (old >= 0)
        Q_EMIT dataChanged(index(int(old)), index(int(old)), {CurrentRole});
    if (row >= 0)
        Q_EMIT dataChanged(index(int(row)), index(int(row)), {CurrentRole});
}

void TransmissionModel::namesChanged()
{
    if (!m_list.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_list.size()) - 1), {SpeakerRole, Qt::DisplayRole});
}

// --- PlaybackSession -------------------------------------------------------------------------

PlaybackSession::PlaybackSession(Manager *transport, REC_ITEM item, QString folder, QObject *parent)
    : QObject(parent)
    , m_transport(transport)
    , m_item(std::move(item))
    , m_folder(std::move(folder))
    , m_positionText(hmsText(0))
    , m_totalText(QStringLiteral("-:-:-"))
    , m_transmissions(new TransmissionModel(this))
    , m_cancel(std::make_shared<std::atomic<bool>>(false))
{
    const QDir dir(m_folder);
    // Both files are named after the group id: .vrec holds the download and .amr the converted
    // audio.
    m_recPath = dir.filePath(QString::number(m_item.gid) + QStringLiteral(".vrec"));
    m_amrPath = dir.filePath(QString::number(m_item.gid) + QStringLiteral(".amr"));
}

PlaybackSession::~PlaybackSession()
{
    leave();
}

void PlaybackSession::leave()
{
    m_left = true;
    m_cancel->store(true);
    // m_download is null once its token is gone, and deleting null does nothing, so leave may run
    // again from the destructor.
    delete m_download.data();
    if (m_player)
        m_player->stop();
}

void PlaybackSession::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}

QString PlaybackSession::speakerName(quint32 uid) const
{
    return speakerNameOf(uid, m_members);
}

QCoro::Task<void> PlaybackSession::loadMembers()
{
    QPointer<PlaybackSession> self(this);
    const ApiAnswer answer = co_await m_transport->api()->getPocDeviceListInGroup(m_item.gid);
    // self is tested first: if the session was destroyed during the await, reading m_left would
    // touch freed memory. On a failed answer the members stay as they were.
    if (!self || m_left || !answer.ok())
        co_return;
    const QJsonValue payload = answer.payload();
    m_members.clear();
    const QJsonArray list = payload.toArray();
    for (const QJsonValue &v : list)
        m_members.append(SIMPLE_DEVICE::fromJson(v.toObject()));
    m_transmissions->namesChanged();
}

QCoro::Task<void> PlaybackSession::prepare()
{
    QPointer<PlaybackSession> self(this);
    if (m_folder.isEmpty()) {
        // Without a folder of our own there is nowhere safe to put the files.
        Q_EMIT toast(QStringLiteral("000000000 -> no temporary folder"), 2);
        co_return;
    }
    Q_EMIT toast(downloadText(), 60);
    // Old files are removed first, so a failed download or conversion cannot leave an earlier
    // recording to play.
    QFile::remove(m_recPath);
    QFile::remove(m_amrPath);
    co_await loadMembers();
    if (!self || m_left)
        co_return;

    // The token is owned by the session and handed to downloadFile; leave deletes it early.
    auto *token = new QObject(this);
    m_download = token;
    // The callback holds only a QPointer, so a progress report after the session is gone or left
    // is dropped.
    const std::function<void(int)> onProgress = [self](int percent) {
        if (self && !self->m_left)
            Q_EMIT self->toast(downloadText() + QLatin1Char(' ') + QString::number(percent) + QLatin1Char('%'), 60);
    };
    // The size check's length: a file shorter than that is not the recording.
    const qint64 expected = m_item.fsize > 0 ? m_item.fsize : -1;
    const DownloadResult result =
        co_await m_transport->downloadFile(m_item.dlurl, m_recPath, expected, onProgress, token);
    if (!self || m_left)
        co_return;
    // Deleted once the download has returned, so leave has nothing left to delete.
    delete m_download.data();
    m_downloaded = result.ok();
    if (!m_downloaded) {
        //% "Download audio data failed."
        QString text = qtTrId("playback_p1");
        if (!result.message.isEmpty())
            text += QLatin1Char(' ') + result.message;
        // A toast with the download's own message is shown with 5 instead of 2.
        Q_EMIT toast(text, result.message.isEmpty() ? 2 : 5);
        Q_EMIT changed();
        co_return;
    }

    Q_EMIT toast(generatingText(), 60);
    setBusy(true);
    const std::shared_ptr<std::atomic<bool>> cancel = m_cancel;
    // The worker gets copies of the paths and its own share of the cancel flag, so it never reads
    // the session's members.
    const QString rec = m_recPath, amr = m_amrPath;
    // The future is named: g++ 12 may destroy a temporary of a co_await expression twice.
    QFuture<ConversionResult> converting =
        QtConcurrent::run([rec, amr, cancel] { return convertRecording(rec, amr, cancel.get()); });
    ConversionResult converted = co_await converting;
    if (!self || m_left)
        co_return;
    setBusy(false);
    if (!converted.ok) {
        Q_EMIT toast(QStringLiteral("000000000 -> ") + converted.error, 2);
        Q_EMIT changed();
        co_return;
    }
    m_blocks = std::move(converted.blocks);
    m_amrByteCount = converted.amrBytes;
    // Whole blocks times kRecBlockMs, divided by 1000.0 so fractions of a second are kept; hmsText
    // below gets the truncated whole seconds.
    m_totalSeconds = m_blocks.size() * kRecBlockMs / 1000.0;
    m_totalText = hmsText(qint64(m_totalSeconds));
    m_transmissions->setTransmissions(buildTransmissions(m_blocks));
    Q_EMIT hideToast();
    setUpPlayer();
    Q_EMIT changed();
}

void PlaybackSession::setUpPlayer()
{
    if (!m_player) {
        m_player = std::make_unique<RecordingPlayer>();
        RecordingPlayer *p = m_player.get();
        connect(p, &RecordingPlayer::processingStateChanged, this, [this](RecordingPlayer::ProcessingState state) {
            using S = RecordingPlayer::ProcessingState;
            // At the end the player is rewound to 0 and paused, so the next play starts from the
            // beginning with no transmission marked.
            if (state == S::Completed) {
                m_isPlaying = false;
                m_positionText = hmsText(0);
                m_sliderValue = 0;
                m_transmissions->setCurrent(-1);
                m_player->seek(0);
                m_player->pause();
                Q_EMIT changed();
            }
        });
        connect(p, &RecordingPlayer::playingChanged, this, [this](bool playing) {
            // A playing report while the state is Completed counts as not playing.
            m_isPlaying = playing && m_player->processingState() != RecordingPlayer::ProcessingState::Completed;
            if (!m_isPlaying && m_player->processingState() == RecordingPlayer::ProcessingState::Completed)
                m_transmissions->setCurrent(-1);
            Q_EMIT changed();
        });
        connect(p, &RecordingPlayer::positionChanged, this, [this](qint64 ms) {
            // While the slider is dragged its value is shown, and the player's reports are
            // ignored.
            if (m_dragging)
                return;
            updatePosition(ms / 1000, ms);
            Q_EMIT changed();
        });
    }
    // On failure the toast names the file and its error, and the player is not started.
    if (!m_player->setFilePath(m_amrPath)) {
        Q_EMIT toast(m_amrPath + QStringLiteral(": ") + QFile(m_amrPath).errorString(), 2);
        return;
    }
    // The current position is shown before playback starts.
    updatePosition(m_player->positionMs() / 1000, m_player->positionMs());
    m_player->play();
}

void PlaybackSession::updatePosition(qint64 s, qint64 ms)
{
    m_sliderValue = double(s);
    m_positionText = hmsText(s);
    const qint64 index = blockIndexAt(ms);
    // A position outside the blocks leaves speaker and time texts as they were.
    if (index < 0 || index >= m_blocks.size())
        return;
    const AMR_BLOCK &b = m_blocks.at(index);
    m_speakerText = speakerName(b.speakerUid);
    m_timeText = timeOfDay(b.recordedAt);
    // While playing, the mark follows the transmission under the position; while paused, e.g.
    // during a drag, the marked row is kept.
    m_transmissions->setCurrent(m_player && m_player->playing()
                                    ? transmissionAt(m_transmissions->transmissions(), index)
                                    : m_transmissions->current());
}

bool PlaybackSession::canPlay() const
{
    // m_downloaded turns true only after a good download, and the player exists only after a good
    // conversion.
    return m_downloaded && m_player != nullptr;
}

void PlaybackSession::play()
{
    // Nothing to play before the player is set up (still preparing, or the conversion failed).
    // The position stays as it is shown until the player reports another.
    if (canPlay() && !m_isPlaying)
        m_player->play();
}

void PlaybackSession::pause()
{
    if (canPlay() && m_isPlaying)
        m_player->pause();
}

void PlaybackSession::togglePlay()
{
    if (m_isPlaying)
        pause();
    else
        play();
}

void PlaybackSession::seekBy(qint64 deltaMs)
{
    if (!m_player || m_player->frameCount() == 0)
        return;
    // E.g. at 1000 ms a step of -5000 lands on 0; a step past the end lands on durationMs - 1,
    // inside the recording.
    const qint64 target = std::clamp<qint64>(m_player->positionMs() + deltaMs, 0, m_player->durationMs() - 1);
    m_player->seek(target);
}

void PlaybackSession::playTransmission(qsizetype row)
{
    const QList<Transmission> &list = m_transmissions->transmissions();
    if (!m_player || row < 0 || row >= list.size())
        return;
    // The row is marked here directly rather than waiting for the next position report.
    m_player->seek(list.at(row).startMs());
    m_transmissions->setCurrent(row);
    m_player->play();
}

void PlaybackSession::sliderStart()
{
    m_dragging = true;
    // Pausing keeps the player from moving the position under the slider during the drag.
    if (m_player)
        m_player->pause();
}

void PlaybackSession::sliderMove(double value)
{
    // Slider values are seconds, floored to whole ones: 12.7 becomes 12 s, i.e. 12000 ms.
    const qint64 s = qint64(std::floor(value));
    updatePosition(s, s * 1000);
    Q_EMIT changed();
}

void PlaybackSession::sliderEnd(double value)
{
    m_dragging = false;
    if (!m_player)
        return;
    m_player->seek(qint64(std::floor(value)) * 1000);
    // Playback always resumes after a drag, since sliderStart paused it.
    m_player->play();
}

QCoro::Task<QString> PlaybackSession::saveAmr(QString path, bool *done)
{
    if (done)
        *done = false;
    // With nothing converted this returns an empty string with done still false, so the caller
    // tells failure by done, not by the text.
    if (m_amrByteCount <= 0)
        co_return QString();
    QPointer<PlaybackSession> self(this);
    Q_EMIT toast(generatingText(), 60);
    const QString amr = m_amrPath;
    QFuture<QString> copying = QtConcurrent::run([amr, path] { return copyFileAtomically(amr, path); });
    const QString error = co_await copying;
    // The copy finishes even if the session is gone; only the toast is skipped.
    if (self)
        Q_EMIT self->hideToast();
    if (done)
        *done = error.isEmpty();
    co_return error;
}

QCoro::Task<QString> PlaybackSession::decodeToWav(qint64 firstFrame, qint64 frames, QString path, bool *done)
{
    if (done)
        *done = false;
    if (m_amrByteCount <= 0)
        co_return QString();
    QPointer<PlaybackSession> self(this);
    Q_EMIT toast(generatingText(), 60);
    const QString amr = m_amrPath;
    const std::shared_ptr<std::atomic<bool>> cancel = m_cancel;
    QFuture<QString> decoding = QtConcurrent::run([amr, path, firstFrame, frames, cancel] {
        return writeWavFromAmr(amr, path, firstFrame, frames, cancel.get());
    });
    const QString error = co_await decoding;
    if (self)
        Q_EMIT self->hideToast();
    if (done)
        *done = error.isEmpty();
    co_return error;
}

QCoro::Task<QString> PlaybackSession::saveWav(QString path, bool *done)
{
    // Starts at frame 0 with a count of -1, against the block range that saveTransmissionWav
    // passes.
    return decodeToWav(0, -1, std::move(path), done);
}

QCoro::Task<QString> PlaybackSession::saveTransmissionWav(qsizetype row, QString path, bool *done)
{
    const QList<Transmission> &list = m_transmissions->transmissions();
    if (row < 0 || row >= list.size()) {
        if (done)
            *done = false;
        // This method is not itself a coroutine, so a bad row needs a finished task: an
        // immediately called coroutine lambda returning an empty string, with done false.
        return [](QString) -> QCoro::Task<QString> { co_return QString(); }(QString());
    }
    const Transmission t = list.at(row);
    // Blocks are turned into frames: firstBlock 3 and blockCount 2 start at 3 * kRecFramesPerBlock
    // and take 2 * kRecFramesPerBlock frames.
    return decodeToWav(t.firstBlock * kRecFramesPerBlock, t.blockCount * kRecFramesPerBlock, std::move(path), done);
}

} // namespace vorlink
