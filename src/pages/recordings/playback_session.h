#pragma once
// The playback screen's logic without widgets: download of one recording, conversion to the
// generated AMR file (on a worker thread, block by block), the player, who speaks at the
// position, the list of transmissions and saving. The screen shows it and forwards input.
//
// Files live in the user's temporary folder: <gid>.vrec (downloaded) and <gid>.amr (generated).
// Leaving (the screen's back hook) or destroying the session cancels the download and the
// conversion and stops the sound.
// Thread: UI thread (the conversion and the WAV decoding run on the global thread pool and
// touch only their files and a shared cancel flag).

#include "rec_item.h"
#include "recording_file.h"
#include "recording_player.h"
#include "records.h"

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <atomic>
#include <memory>

namespace vorlink {

class Manager;

class PlaybackSession;

// Who a uid is: "Console" for a console user (80000001 and above), else the name of the member
// with that uid, else "<Unknown>".
QString speakerNameOf(quint32 uid, const QList<SIMPLE_DEVICE> &members);

// One row per transmission: speaker, local start time, duration. The row at the position is
// the current one while something is played.
class TransmissionModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { SpeakerRole = Qt::UserRole + 1, StartRole, DurationRole, CurrentRole };
    explicit TransmissionModel(PlaybackSession *session);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    void setTransmissions(QList<Transmission> list);
    const QList<Transmission> &transmissions() const { return m_list; }
    void setCurrent(qsizetype row);
    qsizetype current() const { return m_current; }
    // Speaker names change when the member list arrives.
    void namesChanged();

private:
    PlaybackSession *m_session;
    QList<Transmission> m_list;
    qsizetype m_current = -1;
};

class PlaybackSession : public QObject {
    Q_OBJECT
public:
    // `transport` (the web API and the download) outlives the session.
    PlaybackSession(Manager *transport, REC_ITEM item, QString folder, QObject *parent = nullptr);
    ~PlaybackSession() override;

    // The preparation: members, download, conversion, then the player plays once.
    QCoro::Task<void> prepare();
    // Cancels the download and the conversion and stops the sound; nothing happens afterwards.
    void leave();

    const REC_ITEM &item() const { return m_item; }
    QString recPath() const { return m_recPath; }
    QString amrPath() const { return m_amrPath; }
    const QList<SIMPLE_DEVICE> &members() const { return m_members; }
    const QVector<AMR_BLOCK> &blocks() const { return m_blocks; }
    qint64 amrByteCount() const { return m_amrByteCount; }
    bool downloaded() const { return m_downloaded; }
    bool isPlaying() const { return m_isPlaying; }
    bool dragging() const { return m_dragging; }
    double sliderValue() const { return m_sliderValue; }
    double totalSeconds() const { return m_totalSeconds; }
    QString positionText() const { return m_positionText; }
    QString totalText() const { return m_totalText; }
    QString speakerText() const { return m_speakerText; }
    QString timeText() const { return m_timeText; }
    bool busy() const { return m_busy; }
    RecordingPlayer *player() const { return m_player.get(); }
    TransmissionModel *transmissions() const { return m_transmissions; }

    // Who a uid is: a console user ("Console"), a member's name, or "<Unknown>".
    QString speakerName(quint32 uid) const;

    // The position display for whole seconds `s` at `ms` milliseconds.
    void updatePosition(qint64 s, qint64 ms);

    // True once there is something to play: downloaded, converted and the player set up.
    bool canPlay() const;
    // Both do nothing until canPlay().
    void play();
    void pause();
    void togglePlay();
    // Seeks by `deltaMs` from the position and keeps playing (or paused).
    void seekBy(qint64 deltaMs);
    // Plays from the start of a transmission.
    void playTransmission(qsizetype row);

    // The slider, in seconds.
    void sliderStart();
    void sliderMove(double value);
    void sliderEnd(double value);

    // Saving. Each answers "" on success or the reason; nothing is written before the
    // conversion finished (amrByteCount 0), which answers "" with `done` false.
    QCoro::Task<QString> saveAmr(QString path, bool *done = nullptr);
    QCoro::Task<QString> saveWav(QString path, bool *done = nullptr);
    QCoro::Task<QString> saveTransmissionWav(qsizetype row, QString path, bool *done = nullptr);

Q_SIGNALS:
    // Anything shown changed.
    void changed();
    // A toast for `seconds`; hideToast() removes it.
    void toast(const QString &message, double seconds);
    void hideToast();
    void busyChanged(bool busy);

private:
    QCoro::Task<void> loadMembers();
    QCoro::Task<QString> decodeToWav(qint64 firstFrame, qint64 frames, QString path, bool *done);
    void setUpPlayer();
    void setBusy(bool busy);

    Manager *const m_transport;
    REC_ITEM m_item;
    QString m_folder;
    QString m_recPath;
    QString m_amrPath;
    QList<SIMPLE_DEVICE> m_members;
    QVector<AMR_BLOCK> m_blocks;
    qint64 m_amrByteCount = 0;
    bool m_downloaded = false;
    bool m_isPlaying = false;
    bool m_dragging = false;
    bool m_left = false;
    bool m_busy = false;
    double m_sliderValue = 0;
    double m_totalSeconds = 0;
    QString m_positionText;
    QString m_totalText;
    QString m_speakerText;
    QString m_timeText;
    std::unique_ptr<RecordingPlayer> m_player;
    TransmissionModel *m_transmissions;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    QPointer<QObject> m_download; // aborts the download when deleted
};

} // namespace vorlink
