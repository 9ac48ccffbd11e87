/*
 * Turns a downloaded group recording into the generated AMR-NB file and into WAV, and groups its
 * blocks into talk spurts. convertRecording streams windows of blocks, writes only their voice
 * bytes, and keeps speaker and time for each block. buildTransmissions groups those blocks, and
 * transmissionAt searches the result by block index. writeWavFromAmr decodes a frame range, and
 * copyFileAtomically copies any file; both write through QSaveFile, so the target changes only on
 * commit. Failures come back as text, mostly the file name followed by the device's error string.
 */
#include "recording_file.h"

#include "voice_codec.h"
#include "wav_io.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>

namespace vorlink {

namespace {

// Blocks read per window: about 360 KB, large enough that the per-call costs vanish.
constexpr qint64 kWindowBlocks = 2048;
constexpr qint64 kCopyBytes = 1 << 20;

// A null flag means the caller cannot cancel; only the flag's own value is read, it guards no
// other data.
bool cancelled(const std::atomic<bool> *cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

QString fileError(const QFileDevice &f)
{
    return f.fileName() + QStringLiteral(": ") + f.errorString();
}

} // namespace

// Integer division drops a trailing partial block: 620 bytes give (620 - 36) / 178 = 3 blocks,
// with the last 50 bytes ignored; a file no longer than the header has none.
qint64 recordingBlockCount(qint64 fileSize)
{
    return fileSize <= kRecHeaderBytes ? 0 : (fileSize - kRecHeaderBytes) / kRecBlockBytes;
}

// Negative input shows as zero. 3725 s gives h = 1, m = 125 / 60 = 2, s = 5, so "01:02:05"; the
// width is a minimum, so 100 hours or more print three digits.
QString hmsText(qint64 seconds)
{
    seconds = std::max<qint64>(0, seconds);
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds - h * 3600) / 60;
    const qint64 s = seconds - h * 3600 - m * 60;
    return QStringLiteral("%1:%2:%3")
        .arg(h, 2, 10, QLatin1Char('0'))
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(s, 2, 10, QLatin1Char('0'));
}

ConversionResult convertRecording(const QString &recPath, const QString &amrPath, const std::atomic<bool> *cancel)
{
    ConversionResult result;
    QFile in(recPath);
    if (!in.open(QIODevice::ReadOnly)) {
        result.error = fileError(in);
        return result;
    }
    const qint64 count = recordingBlockCount(in.size());
    // A plain file in our private folder, removed again when the conversion does not finish: the
    // save-file route (temporary file, then rename) would also wait for the disk, and double the
    // time of a long recording.
    QFile out(amrPath);
    const auto abandon = [&out] {
        out.close();
        out.remove();
    };
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        result.error = fileError(out);
        return result;
    }
    result.blocks.reserve(count);
    // The input is moved past its 36-byte header, where block 0 starts; the error text comes from
    // the output.
    if (out.write(kAmrMagic, kAmrMagicBytes) != kAmrMagicBytes || !in.seek(kRecHeaderBytes)) {
        result.error = fileError(out);
        abandon();
        return result;
    }
    // Sized for one full window, or for the whole file when it is smaller; with zero blocks the
    // loop never runs and the result is a file holding only the magic.
    QByteArray window(std::min(count, kWindowBlocks) * kRecBlockBytes, Qt::Uninitialized);
    QByteArray voice(std::min(count, kWindowBlocks) * kRecVoiceBytes, Qt::Uninitialized);
    for (qint64 done = 0; done < count;) {
        if (cancelled(cancel)) {
            abandon();
            result.cancelled = true;
            return result;
        }
        const qint64 n = std::min(kWindowBlocks, count - done);
        const qint64 want = n * kRecBlockBytes;
        // Fewer bytes with no device error means the file ended early, for instance after
        // shrinking since its size was read.
        if (in.read(window.data(), want) != want) {
            result.error =
                in.error() != QFileDevice::NoError ? fileError(in) : recPath + QStringLiteral(": short read");
            abandon();
            return result;
        }
        const char *b = window.constData();
        char *v = voice.data();
        for (qint64 i = 0; i < n; ++i, b += kRecBlockBytes, v += kRecVoiceBytes) {
            // Speaker at byte 4 and time at byte 8, little-endian; voice bytes are packed together
            // so one write per window covers n * 130 bytes.
            result.blocks.append({qFromLittleEndian<quint32>(b + 4), qFromLittleEndian<quint32>(b + 8)});
            std::copy_n(b + kRecVoiceOffset, kRecVoiceBytes, v);
        }
        const qint64 voiceBytes = n * kRecVoiceBytes;
        if (out.write(voice.constData(), voiceBytes) != voiceBytes) {
            result.error = fileError(out);
            abandon();
            return result;
        }
        done += n;
    }
    // close() flushes buffered data, so a write failure can first appear here.
    out.close();
    if (out.error() != QFileDevice::NoError) {
        result.error = fileError(out);
        out.remove();
        return result;
    }
    result.ok = true;
    // Derived from the count: 3 blocks give 6 + 3 * 130 = 396 bytes.
    result.amrBytes = kAmrMagicBytes + count * kRecVoiceBytes;
    return result;
}

// E.g. speaker 7 at times 100, 100, 101, 103 gives one transmission of 3 blocks from block 0, then
// one of 1 block from block 3, since 103 - 101 = 2. A time earlier than the last one also starts a
// new one.
QList<Transmission> buildTransmissions(const QVector<AMR_BLOCK> &blocks)
{
    QList<Transmission> list;
    quint32 lastAt = 0;
    for (qint64 i = 0; i < blocks.size(); ++i) {
        const AMR_BLOCK &b = blocks[i];
        // Times are whole seconds: blocks of one spurt are 0 or 1 second apart.
        const bool continues = !list.isEmpty() && list.last().speakerUid == b.speakerUid && b.recordedAt >= lastAt &&
                               b.recordedAt - lastAt <= 1;
        if (continues)
            ++list.last().blockCount;
        else
            list.append({b.speakerUid, b.recordedAt, i, 1});
        lastAt = b.recordedAt;
    }
    return list;
}

// Needs the list sorted by firstBlock. With transmissions at 0 (3 blocks) and 5 (2 blocks), block
// 4 is in the gap and gives -1, and block 6 gives 1.
qsizetype transmissionAt(const QList<Transmission> &list, qint64 block)
{
    auto it = std::upper_bound(list.cbegin(), list.cend(), block,
                               [](qint64 value, const Transmission &t) { return value < t.firstBlock; });
    if (it == list.cbegin())
        return -1;
    --it;
    return block < it->firstBlock + it->blockCount ? it - list.cbegin() : -1;
}

QString writeWavFromAmr(const QString &amrPath, const QString &wavPath, qint64 firstFrame, qint64 frameCount,
                        const std::atomic<bool> *cancel)
{
    QFile in(amrPath);
    if (!in.open(QIODevice::ReadOnly))
        return fileError(in);
    const qint64 frames = std::max<qint64>(0, (in.size() - kAmrMagicBytes) / kAmrFrameBytes);
    // A range past the end is clamped, leaving a WAV with only a header.
    firstFrame = std::clamp<qint64>(firstFrame, 0, frames);
    const qint64 last = frameCount < 0 ? frames : std::min(frames, firstFrame + frameCount);
    const qint64 pcmBytes = (last - firstFrame) * kPcmChunkBytes;
    // The WAV RIFF size field is 32-bit and holds the data size plus 36.
    if (pcmBytes > 0xFFFFFFFFLL - 36)
        return wavPath + QStringLiteral(": too long for a WAV file");
    QSaveFile out(wavPath);
    if (!out.open(QIODevice::WriteOnly))
        return fileError(out);
    audio::PcmFormat format;
    unsigned char header[44];
    audio::makeWavHeader(header, format, static_cast<std::uint32_t>(pcmBytes));
    if (out.write(reinterpret_cast<const char *>(header), sizeof header) != sizeof header ||
        !in.seek(kAmrMagicBytes + firstFrame * kAmrFrameBytes)) {
        out.cancelWriting();
        return fileError(out);
    }
    VoiceCodec codec;
    codec.ensureReady();
    if (!codec.decoderReady()) {
        out.cancelWriting();
        return QStringLiteral("no AMR-NB decoder");
    }
    constexpr qint64 kWindowFrames = 500; // 10 s
    for (qint64 at = firstFrame; at < last;) {
        if (cancelled(cancel)) {
            out.cancelWriting();
            return QStringLiteral("cancelled");
        }
        const qint64 n = std::min(kWindowFrames, last - at);
        const QByteArray frames13 = in.read(n * kAmrFrameBytes);
        if (frames13.size() != n * kAmrFrameBytes) {
            out.cancelWriting();
            return amrPath + QStringLiteral(": short read");
        }
        const std::optional<QByteArray> pcm = codec.decodeFrames(frames13);
        if (!pcm || out.write(*pcm) != pcm->size()) {
            out.cancelWriting();
            return fileError(out);
        }
        at += n;
    }
    if (!out.commit())
        return fileError(out);
    return {};
}

// Reads up to 1 MiB at a time until read returns 0 at end of file; a negative count is a read
// error.
QString copyFileAtomically(const QString &from, const QString &to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return fileError(in);
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly))
        return fileError(out);
    QByteArray buffer(kCopyBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) {
            out.cancelWriting();
            return fileError(in);
        }
        if (n == 0)
            break;
        if (out.write(buffer.constData(), n) != n) {
            out.cancelWriting();
            return fileError(out);
        }
    }
    if (!out.commit())
        return fileError(out);
    return {};
}

} // namespace vorlink
