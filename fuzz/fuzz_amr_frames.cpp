// AMR-NB frames with any header byte (any mode, including the ones a 13-byte slot cannot hold),
// decoded the ways the console decodes them: all at once, and one frame at a time by a codec whose
// encoder has just used the shared buffers. Both must give the same samples.
//
// Input: up to six frames, 13 bytes each; a trailing piece is ignored.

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
    // A few frames per input: each costs the decoder ~17 us, and the mode byte is what matters.
    const QByteArrayView frames = QByteArrayView(data, qsizetype(size)).first(std::min<qsizetype>(qsizetype(size), 6 * kAmrFrameBytes));
    const qsizetype count = frames.size() / kAmrFrameBytes;

    // Two codecs kept from input to input (creating one costs more than decoding six frames):
    // both decode the same frames every time, so their decoders stay in the same state.
    static VoiceCodec whole;
    static VoiceCodec shared;
    whole.ensureReady();
    shared.ensureReady();
    const std::optional<QByteArray> all = whole.decodeFrames(frames);
    FUZZ_CHECK(all && all->size() == count * kPcmChunkBytes);

    // Frame by frame with one decoder (its state runs on across calls), and with the encoder having
    // used the shared buffers first, as on a talk line where both directions share one codec: what
    // the encoder left there must not change what a received frame decodes to.
    QByteArray chunk(kPcmChunkBytes, '\0');
    for (qsizetype i = 0; i < chunk.size(); ++i)
        chunk[i] = char(size ? data[std::size_t(i) % size] ^ 0x5A : 0x5A);
    shared.encodePcm2Send(chunk, 1, 1);
    QByteArray pieces;
    for (qsizetype i = 0; i < count; ++i) {
        const std::optional<QByteArray> one = shared.decodeFrames(frames.sliced(i * kAmrFrameBytes, kAmrFrameBytes));
        FUZZ_CHECK(one && one->size() == kPcmChunkBytes);
        pieces += *one;
    }
    FUZZ_CHECK(pieces == *all);
    return 0;
}
