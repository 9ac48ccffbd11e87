#pragma once
// Group recordings, one file per group and day, in the recording file format the console plays:
//   a 36-byte header, then blocks of 178 bytes: 4 bytes sequence number, uint32 LE speaker uid,
//   uint32 LE Unix seconds, 6 reserved bytes, ten AMR-NB 4.75 frames of 13 bytes (200 ms of
//   voice), 30 reserved bytes.
// The demo groups get simulated talk: spurts of generated voice, really AMR-encoded, spoken by
// the group's terminals and by the account's console (uid = account id + 80 000 000).
// Thread: any (a VoiceBank belongs to one thread).

#include "sim_store.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QVector>

namespace vorlink::sim {

inline constexpr int kRecHeaderSize = 36;
inline constexpr int kRecBlockSize = 178;
inline constexpr int kRecFramesPerBlock = 10;
inline constexpr int kAmrFrameSize = 13;
inline constexpr int kRecHistoryDays = 13;

struct TalkSpurt {
    qint64 speakerUid = 0;
    qint64 start = 0;   // Unix seconds
    int blocks = 0;     // 200 ms each
    int voice = 0;      // which generated voice speaks
};

// The simulated talk of a demo group on a day, up to now; empty when the group has no demo
// seed, the day is outside the history, or nobody talked that day.
QList<TalkSpurt> recordingPlan(const Group &group, const QList<qint64> &terminalUids, qint64 consoleUid, QDate day,
                               qint64 now);
qint64 recordingSize(const QList<TalkSpurt> &plan);

// Encoded AMR-NB 4.75 frames of a few generated voices, made once on first use.
class VoiceBank
{
public:
    static constexpr int kVoices = 6;
    static constexpr int kFramesPerVoice = 150; // 3 seconds, looped
    // kFramesPerVoice frames of 13 bytes each; empty when the encoder cannot be created.
    const QByteArray &frames(int voice);

private:
    QVector<QByteArray> m_frames = QVector<QByteArray>(kVoices);
};

QByteArray recordingFile(qint64 gid, QDate day, const QList<TalkSpurt> &plan, VoiceBank &voices);

} // namespace vorlink::sim
