// AMR-NB frames with any header byte (any mode, including the ones a 13-byte slot cannot hold),
// decoded the ways the console decodes them: all at once, one frame at a time, after the encoder
// has used the shared buffers, and by a fresh decoder. Each way must give the same samples.
//
// Input: the frames, 13 bytes each; a trailing piece is ignored.

#include "fuzz_support.h"
#include "voice_seeds.h"

#include "voice_codec.h"

namespace vorlink {

namespace fuzz {

QList<QByteArray> seeds()
{
    const QByteArray tone = toneFrames(10);
    QList<QByteArray> list{tone, tone.left(13) + QByteArray(5, '\x55')};
    // One tone frame behind each header byte a frame can carry: modes 0-15, good and bad.
    QByteArray modes;
    for (int mode = 0; mode < 16; ++mode) {
        QByteArray frame = tone.mid(13 * (mode % 10), 13);
        frame[0] = char(mode << 3 | 0x04);
        modes += frame;
    }
    list.append(modes);
    list.append(QByteArray(13 * 4, '\x7c')); // "no data" frames
    return list;
}

} // namespace fuzz

} // namespace vorlink

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace vorlink;
    const QByteArrayView frames(data, qsizetype(size));
    const qsizetype count = frames.size() / kAmrFrameBytes;

    VoiceCodec whole;
    whole.ensureReady();
    const std::optional<QByteArray> all = whole.decodeFrames(frames);
    FUZZ_CHECK(all && all->size() == count * kPcmChunkBytes);

    // Frame by frame with one decoder: its state runs on across calls.
    VoiceCodec single;
    single.ensureReady();
    QByteArray pieces;
    for (qsizetype i = 0; i < count; ++i) {
        const std::optional<QByteArray> one = single.decodeFrames(frames.sliced(i * kAmrFrameBytes, kAmrFrameBytes));
        FUZZ_CHECK(one && one->size() == kPcmChunkBytes);
        pieces += *one;
    }
    FUZZ_CHECK(pieces == *all);

    // The engine encodes and decodes with one codec and shared buffers: what the encoder left in
    // them must not change what a received frame decodes to.
    VoiceCodec shared;
    shared.ensureReady();
    QByteArray chunk(kPcmChunkBytes, '\0');
    for (qsizetype i = 0; i < chunk.size(); ++i)
        chunk[i] = char(size ? data[std::size_t(i) % size] : 0);
    for (int i = 0; i < 3; ++i)
        shared.encodePcm2Send(chunk, 1, 1);
    const std::optional<QByteArray> afterEncoding = shared.decodeFrames(frames);
    FUZZ_CHECK(afterEncoding && *afterEncoding == *all);
    return 0;
}
