// Voice datagrams: a PKT_USER_AUDIO datagram as the engine decodes it, and the PKT_VOICE packet
// it sends, built from arbitrary samples and read back.
//
// Input: the datagram; its bytes are also the samples of the packet sent.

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
    const QByteArrayView datagram(data, qsizetype(size));

    // Received: every whole frame after the header becomes 320 bytes; a short datagram nothing.
    static VoiceCodec receiver; // lives across datagrams, as the engine's does
    receiver.ensureReady();
    const std::optional<QByteArray> pcm = receiver.decodeUserAudio(datagram);
    if (datagram.size() < P::kHeaderSize) {
        FUZZ_CHECK(!pcm.has_value());
    } else {
        FUZZ_CHECK(pcm.has_value());
        FUZZ_CHECK(pcm->size() == (datagram.size() - P::kHeaderSize) / kAmrFrameBytes * kPcmChunkBytes);
        // A fresh decoder reads the body alone the same way.
        VoiceCodec fresh;
        fresh.ensureReady();
        VoiceCodec again;
        again.ensureReady();
        const std::optional<QByteArray> a = fresh.decodeUserAudio(datagram);
        const std::optional<QByteArray> b = again.decodeFrames(datagram.sliced(P::kHeaderSize));
        FUZZ_CHECK(a && b && *a == *b && a->size() == pcm->size());
    }

    // Sent: the bytes as samples, in 320-byte chunks; every tenth chunk makes one PKT_VOICE packet.
    static VoiceCodec sender;
    sender.ensureReady();
    sender.resetFrames();
    const qint64 uid = size >= 4 ? qint64(P::getInt(datagram, 0)) : 80000001;
    const qint64 gid = size >= 8 ? qint64(P::getInt(datagram, 4)) : 7;
    int chunks = 0;
    for (qsizetype at = 0; at < datagram.size(); at += kPcmChunkBytes) {
        const QByteArrayView chunk = datagram.sliced(at, std::min<qsizetype>(kPcmChunkBytes, datagram.size() - at));
        const int before = sender.frameCount();
        const QByteArray packet = sender.encodePcm2Send(chunk, uid, gid);
        if (chunk.size() != kPcmChunkBytes) {
            // A piece of a chunk is dropped.
            FUZZ_CHECK(packet.isEmpty() && sender.frameCount() == before);
            continue;
        }
        ++chunks;
        if (chunks % 10 != 0) {
            FUZZ_CHECK(packet.isEmpty() && sender.frameCount() == chunks % 10);
            continue;
        }
        FUZZ_CHECK(packet.size() == P::kHeaderSize + 8 + 10 * kAmrFrameBytes);
        FUZZ_CHECK(qint64(P::getInt(packet, 0)) == packet.size() - 4);
        FUZZ_CHECK(P::getByte(packet, 4) == PKT_VOICE);
        FUZZ_CHECK(P::getInt(packet, 14) == std::uint32_t(uid) && P::getInt(packet, 18) == std::uint32_t(gid));
        for (int f = 0; f < 10; ++f) // 4.75 kbit/s frames, as the server expects
            FUZZ_CHECK(P::getByte(packet, 22 + f * kAmrFrameBytes) == 0x04);
        VoiceCodec listener;
        listener.ensureReady();
        const std::optional<QByteArray> heard = listener.decodeFrames(QByteArrayView(packet).sliced(22));
        FUZZ_CHECK(heard && heard->size() == 10 * kPcmChunkBytes);
    }
    return 0;
}
