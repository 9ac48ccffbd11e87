// A group recording as the service hands it out: converted to the AMR file the player reads,
// split into talk spurts, and a stretch of it rebuilt into a WAV file.
//
// Input: the downloaded file (up to eight blocks are read); its first bytes also choose the
// stretch to rebuild.

#include "fuzz_support.h"
#include "voice_seeds.h"

#include "recording_file.h"
#include "voice_codec.h"
#include "wav_io.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

namespace vorlink {

namespace {

QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    FUZZ_CHECK(dir.isValid());
    return dir;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    FUZZ_CHECK(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

} // namespace

namespace fuzz {

QList<QByteArray> seeds()
{
    const QByteArray voice = toneFrames(40);
    auto recording = [&](const QList<AMR_BLOCK> &blocks, qsizetype tail) -> QByteArray {
        QByteArray file(kRecHeaderBytes, '\0');
        file.replace(0, 4, "#!RC");
        for (qsizetype i = 0; i < blocks.size(); ++i) {
            QByteArray block(kRecBlockBytes, '\0');
            qToLittleEndian<quint32>(blocks[i].speakerUid, block.data() + 4);
            qToLittleEndian<quint32>(blocks[i].recordedAt, block.data() + 8);
            block.replace(kRecVoiceOffset, kRecVoiceBytes, voice.mid((i % 4) * kRecVoiceBytes, kRecVoiceBytes));
            file += block;
        }
        return file + QByteArray(tail, '\x5a');
    };
    const quint32 t = 1700000000;
    return {recording({{80000001, t}, {80000001, t}, {80000001, t + 1}, {1001, t + 5}}, 0),
            recording({{1001, t}, {1002, t}, {1001, t}, {1001, t + 2}, {1001, t + 1}}, 100),
            recording({}, 20), recording({{80000001, 0xFFFFFFFF}, {80000001, 0}}, 177)};
}

} // namespace fuzz

} // namespace vorlink

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace vorlink;
    // Eight blocks at most: enough for every way spurts meet, and quick to write.
    size = std::min<std::size_t>(size, kRecHeaderBytes + 8 * kRecBlockBytes + kRecBlockBytes - 1);
    const QByteArrayView file(data, qsizetype(size));
    const QString recPath = scratch().filePath(QStringLiteral("group.rec"));
    const QString amrPath = scratch().filePath(QStringLiteral("group.amr"));
    const QString wavPath = scratch().filePath(QStringLiteral("spurt.wav"));
    {
        QFile out(recPath);
        FUZZ_CHECK(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(out.write(file.data(), file.size()) == file.size());
    }

    const qint64 count = recordingBlockCount(qint64(size));
    const ConversionResult result = convertRecording(recPath, amrPath);
    FUZZ_CHECK(result.ok && !result.cancelled && result.error.isEmpty());
    FUZZ_CHECK(result.blocks.size() == count);
    FUZZ_CHECK(result.amrBytes == kAmrMagicBytes + count * kRecVoiceBytes);
    // The AMR file: the magic line, then each block's voice in order.
    const QByteArray amr = readAll(amrPath);
    FUZZ_CHECK(amr.size() == result.amrBytes && amr.startsWith(kAmrMagic));
    for (qint64 i = 0; i < count; ++i) {
        const QByteArrayView block = file.sliced(kRecHeaderBytes + i * kRecBlockBytes, kRecBlockBytes);
        FUZZ_CHECK(result.blocks[i].speakerUid == qFromLittleEndian<quint32>(block.data() + 4));
        FUZZ_CHECK(result.blocks[i].recordedAt == qFromLittleEndian<quint32>(block.data() + 8));
        FUZZ_CHECK(QByteArrayView(amr).sliced(kAmrMagicBytes + i * kRecVoiceBytes, kRecVoiceBytes) ==
                   block.sliced(kRecVoiceOffset, kRecVoiceBytes));
    }

    // Spurts cover every block once, in order, each of one speaker.
    const QList<Transmission> spurts = buildTransmissions(result.blocks);
    qint64 next = 0;
    for (qsizetype s = 0; s < spurts.size(); ++s) {
        const Transmission &t = spurts[s];
        FUZZ_CHECK(t.firstBlock == next && t.blockCount >= 1);
        FUZZ_CHECK(t.startedAt == result.blocks[t.firstBlock].recordedAt);
        for (qint64 b = t.firstBlock; b < t.firstBlock + t.blockCount; ++b) {
            FUZZ_CHECK(result.blocks[b].speakerUid == t.speakerUid);
            FUZZ_CHECK(transmissionAt(spurts, b) == s);
        }
        next += t.blockCount;
    }
    FUZZ_CHECK(next == count);
    FUZZ_CHECK(transmissionAt(spurts, -1) == -1 && transmissionAt(spurts, count) == -1);

    // A stretch (chosen by the first bytes) rebuilt into WAV: 320 bytes per frame inside the file.
    // Ten frames at most (the decoder costs ~17 us a frame), or all of a file of one block.
    const qint64 frames = count * kRecFramesPerBlock;
    const qint64 first = size > 0 ? qint64(data[0]) - 8 : 0;
    qint64 length = size > 1 ? qint64(data[1] % 12) - 1 : -1;
    if (length < 0 && count > 1)
        length = 10;
    FUZZ_CHECK(writeWavFromAmr(amrPath, wavPath, first, length).isEmpty());
    const qint64 from = std::clamp<qint64>(first, 0, frames);
    const qint64 to = length < 0 ? frames : std::min(frames, from + length);
    const QByteArray wav = readAll(wavPath);
    audio::WavInfo info;
    std::string why;
    FUZZ_CHECK(audio::parseWav(reinterpret_cast<const unsigned char *>(wav.constData()), std::size_t(wav.size()), &info, &why));
    FUZZ_CHECK(info.dataOffset == 44 && qint64(info.dataBytes) == std::max<qint64>(0, to - from) * kPcmChunkBytes);
    FUZZ_CHECK(wav.size() == 44 + qint64(info.dataBytes));
    // The same as decoding those frames with a fresh decoder.
    if (to > from) {
        VoiceCodec codec;
        codec.ensureReady();
        const std::optional<QByteArray> pcm =
            codec.decodeFrames(QByteArrayView(amr).sliced(kAmrMagicBytes + from * kAmrFrameBytes, (to - from) * kAmrFrameBytes));
        FUZZ_CHECK(pcm && QByteArrayView(wav).sliced(44) == *pcm);
    }
    return 0;
}
