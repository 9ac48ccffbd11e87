#pragma once
// Appends what is said in a group to that group's recording of the day, the file the web side
// hands out for playback: <dir>/<gid>/<yyyy-MM-dd>.vrec, a 36-byte header and blocks of 178
// bytes (sequence number, uint32 LE speaker uid, uint32 LE Unix seconds, 6 reserved bytes, ten
// 13-byte AMR-NB frames, 30 reserved bytes). The day is the local date of the block's time.
// A file that ends in a partial block (a write cut short) is cut back to its last whole block
// before the next one goes in, so that blocks always stay aligned.
// Thread: one thread at a time.

#include <QByteArray>
#include <QDate>
#include <QString>

namespace vorlink::sim {

class RecordingWriter
{
public:
    explicit RecordingWriter(QString dir) : m_dir(std::move(dir)) {}

    QString dir() const { return m_dir; }
    QString pathOf(qint64 gid, QDate day) const;

    // Appends one block of ten frames (130 bytes) spoken by speakerUid at unixSeconds.
    // False when the frames are not 130 bytes or the file cannot be written.
    bool append(qint64 gid, qint64 speakerUid, qint64 unixSeconds, const QByteArray &frames);

    static constexpr int kHeaderSize = 36;
    static constexpr int kBlockSize = 178;
    static constexpr int kVoiceOffset = 18;
    static constexpr int kVoiceSize = 130;

private:
    QString m_dir;
};

} // namespace vorlink::sim
