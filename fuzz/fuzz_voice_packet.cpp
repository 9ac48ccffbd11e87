// Voice datagrams: a PKT_USER_AUDIO datagram as the engine decodes it, and the PKT_VOICE packet
// it sends, built from arbitrary samples and read back.
//
// Input: the datagram (eight frames at most are read); its bytes are also the samples of the
// packet sent.

#include "fuzz_support.h"
#include "voice_seeds.h"

#include "talk_protocol.h"
#include "voice_codec.h"

namespace vorlink {

namespace fuzz {

QList<QByteArray> seeds()
{
    using P = VORSVR_PROTOCOL_PARSER;
    const QByteArray frames = toneFrames(20);
    return {P::make(PKT_USER_AUDIO, {PROTOCAL_PARAM::bytes(frames.left(130))}),
            P::make(PKT_USER_AUDIO, {PROTOCAL_PARAM::bytes(frames)}),
            P::make(PKT_USER_AUDIO, {PROTOCAL_PARAM::bytes(frames.left(20))}),
            P::make(PKT_USER_AUDIO, {}),
            P::make(PKT_VOICE, {PROTOCAL_PARAM::integer(4, 80000001), PROTOCAL_PARAM::integer(4, 7),
                                PROTOCAL_PARAM::bytes(frames.left(130))})};
}

} // namespace fuzz

} // namespace vorlink

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace vorlink;
    using P = VORSVR_PROTOCOL_PARSER;
    // Eight frames at most: each costs the decoder ~17 us, and the header is what matters.
    const QByteArrayView datagram =
        QByteArrayView(data, qsizetype(size)).first(std::min<qsizetype>(qsizetype(size), P::kHeaderSize + 8 * kAmrFrameBytes));

    // Received: every whole frame after the header becomes 320 bytes; a short datagram nothing.
    // Codecs kept from input to input, as the engine keeps its one (creating one costs more than
    // decoding eight frames); the two receivers decode the same frames and so stay in step.
    static VoiceCodec receiver;
    static VoiceCodec again;
    receiver.ensureReady();
    again.ensureReady();
    const std::optional<QByteArray> pcm = receiver.decodeUserAudio(datagram);
    if (datagram.size() < P::kHeaderSize) {
        FUZZ_CHECK(!pcm.has_value());
    } else {
        FUZZ_CHECK(pcm.has_value());
        FUZZ_CHECK(pcm->size() == (datagram.size() - P::kHeaderSize) / kAmrFrameBytes * kPcmChunkBytes);
        // The same as the bare frames after the header.
        const std::optional<QByteArray> frames = again.decodeFrames(datagram.sliced(P::kHeaderSize));
        FUZZ_CHECK(frames && *frames == *pcm);
    }

    // Sent (for one input in eight: ten encodings cost half a millisecond): the bytes as samples,
    // repeated to ten 320-byte chunks, make one PKT_VOICE packet.
    if (size == 0 || data[0] % 8 != 0)
        return 0;
    static VoiceCodec sender;
    sender.ensureReady();
    sender.resetFrames();
    const qint64 uid = size >= 4 ? qint64(P::getInt(datagram, 0)) : 80000001;
    const qint64 gid = size >= 8 ? qint64(P::getInt(datagram, 4)) : 7;
    QByteArray chunk(kPcmChunkBytes, '\0');
    for (qsizetype i = 0; i < chunk.size(); ++i)
        chunk[i] = char(data[std::size_t(i) % size]);
    // A piece of a chunk is dropped.
    FUZZ_CHECK(sender.encodePcm2Send(QByteArrayView(chunk).chopped(1), uid, gid).isEmpty() && sender.frameCount() == 0);
    QByteArray packet;
    for (int i = 1; i <= 10; ++i) {
        packet = sender.encodePcm2Send(chunk, uid, gid);
        FUZZ_CHECK(packet.isEmpty() == (i < 10) && sender.frameCount() == i % 10);
    }
    FUZZ_CHECK(packet.size() == P::kHeaderSize + 8 + 10 * kAmrFrameBytes);
    FUZZ_CHECK(qint64(P::getInt(packet, 0)) == packet.size() - 4);
    FUZZ_CHECK(P::getByte(packet, 4) == PKT_VOICE);
    FUZZ_CHECK(P::getInt(packet, 14) == std::uint32_t(uid) && P::getInt(packet, 18) == std::uint32_t(gid));
    for (int f = 0; f < 10; ++f) // 4.75 kbit/s frames, as the server expects
        FUZZ_CHECK(P::getByte(packet, 22 + f * kAmrFrameBytes) == 0x04);
    return 0;
}
