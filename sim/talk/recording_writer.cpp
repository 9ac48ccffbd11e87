/*
 * Appends voice blocks to one file per group per local day. Each call opens the file, writes a
 * fresh header if the file is shorter than one, cuts off a partial trailing block, writes the new
 * block at the aligned end, rewrites the block count at offset 16 and flushes. Nothing stays open
 * between calls, so each append stands alone.
 */
#include "recording_writer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace vorlink::sim {

namespace {

// All header and block fields are written little-endian, whatever the host order.
void putU32(char *at, quint32 v)
{
    qToLittleEndian(v, at);
}

} // namespace

// Group 7 gives <dir>/7/<yyyy-MM-dd>.vrec, one folder per group.
QString RecordingWriter::pathOf(qint64 gid, QDate day) const
{
    return QDir(m_dir).filePath(u"%1/%2.vrec"_s.arg(gid).arg(day.toString(u"yyyy-MM-dd"_s)));
}

bool RecordingWriter::append(qint64 gid, qint64 speakerUid, qint64 unixSeconds, const QByteArray &frames)
{
    // Rejects a writer with no folder, frames other than 130 bytes and group ids below 1.
    if (m_dir.isEmpty() || frames.size() != kVoiceSize || gid <= 0)
        return false;
    // The file's day is the local date of the block's time, so blocks on either side of local
    // midnight go to different files.
    const QDate day = QDateTime::fromSecsSinceEpoch(unixSeconds).date();
    const QString path = pathOf(gid, day);
    if (!QDir().mkpath(QDir(m_dir).filePath(QString::number(gid))))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    qint64 size = file.size();
    // Covers both an empty new file and a header cut short; either way the file is reset to a
    // header alone.
    if (size < kHeaderSize) {
        // A new day: the header names the file's kind, version, group and day; the block count
        // at offset 16 is kept up to date with every block.
        QByteArray header(kHeaderSize, '\0');
        header.replace(0, 4, "VREC");
        putU32(header.data() + 4, 1);
        putU32(header.data() + 8, static_cast<quint32>(gid));
        // The day is packed as a decimal number: year Y, month M, day D give Y*10000 + M*100 + D,
        // so month 3 and day 9 add 309.
        putU32(header.data() + 12, static_cast<quint32>(day.year() * 10000 + day.month() * 100 + day.day()));
        if (!file.resize(0) || !file.seek(0) || file.write(header) != kHeaderSize)
            return false;
        size = kHeaderSize;
    }
    // A file of 36 + 2*178 + 50 = 442 bytes gives blocks = 2 and end = 392; it is cut back to 392
    // and the new block gets sequence number 2.
    const qint64 blocks = (size - kHeaderSize) / kBlockSize;
    const qint64 end = kHeaderSize + blocks * kBlockSize;
    if (end != size && !file.resize(end))
        return false;
    QByteArray block(kBlockSize, '\0');
    // Sequence at 0, speaker at 4 and time at 8; bytes 12 to 17 stay zero, the voice fills 18 to
    // 147 and the rest stays zero.
    putU32(block.data(), static_cast<quint32>(blocks));
    putU32(block.data() + 4, static_cast<quint32>(speakerUid));
    putU32(block.data() + 8, static_cast<quint32>(unixSeconds));
    block.replace(kVoiceOffset, kVoiceSize, frames);
    char count[4];
    // The count is written after the block, and the && chain skips it when the block write fails,
    // so the header never counts a block that is not there.
    putU32(count, static_cast<quint32>(blocks + 1));
    return file.seek(end) && file.write(block) == kBlockSize && file.seek(16) && file.write(count, 4) == 4
           && file.flush();
}

} // namespace vorlink::sim
