/*
 * Wraps one AMR encoder and one AMR decoder, which share two scratch buffers. On the uplink,
 * encodePcm2Send turns each big-endian chunk into samples, encodes them into the next slot of a
 * ten-frame cache and returns a packet once the cache is full. On the downlink, decodeFrames runs
 * each whole frame of a body through the decoder and appends its samples little-endian.
 * ensureReady() must run before either path; until then encoding returns an empty array and
 * decoding returns nullopt.
 */
#include "voice_codec.h"

#include "talk_protocol.h"

#include <algorithm>
#include <cstring>

namespace vorlink {

VoiceCodec::VoiceCodec() = default;
VoiceCodec::~VoiceCodec() = default;

void VoiceCodec::ensureReady()
{
    if (!m_amrDecoder)
        m_amrDecoder.reset(AmrDecBindings::decoderInterfaceInit());
    if (!m_amrEncoder)
        m_amrEncoder.reset(AmrEncBindings::encoderInterfaceInit());
    if (!m_pcmBuffer)
        m_pcmBuffer = std::make_unique<short[]>(kPcmBufferBytes / sizeof(short));
    if (!m_amrBuffer)
        m_amrBuffer = std::make_unique<unsigned char[]>(kAmrBufferBytes);
}

QByteArray VoiceCodec::encodePcm2Send(QByteArrayView chunk, qint64 uid, qint64 gid)
{
    if (!encoderReady() || chunk.size() != kPcmChunkBytes)
        return {};

    short *pcm = m_pcmBuffer.get();
    for (int i = 0; i < kSamplesPerFrame; ++i)
        pcm[i] = bigEndianSample(chunk, i);
    AmrEncBindings::encoderInterfaceEncode(m_amrEncoder.get(), pcm, m_amrBuffer.get());
    // m_frameCount (0 to 9) picks the slot, so frame n lands at byte n * kAmrFrameBytes of the
    // cache.
    std::memcpy(m_cacheAmr10Packages.data() + m_frameCount * kAmrFrameBytes, m_amrBuffer.get(), kAmrFrameBytes);

    // Post-increment: the test sees the old count, so only the chunk that fills slot 9 (the tenth)
    // gets past it, and the count then restarts at 0.
    if (m_frameCount++ < 9)
        return {};
    m_frameCount = 0;
    return VORSVR_PROTOCOL_PARSER::make(
        PKT_VOICE,
        {PROTOCAL_PARAM::integer(4, uid), PROTOCAL_PARAM::integer(4, gid),
         PROTOCAL_PARAM::bytes(QByteArray(m_cacheAmr10Packages.data(), qsizetype(m_cacheAmr10Packages.size())))});
}

std::optional<QByteArray> VoiceCodec::decodeUserAudio(QByteArrayView packet)
{
    if (packet.size() < VORSVR_PROTOCOL_PARSER::kHeaderSize)
        return std::nullopt;
    return decodeFrames(packet.sliced(VORSVR_PROTOCOL_PARSER::kHeaderSize));
}

std::optional<QByteArray> VoiceCodec::decodeFrames(QByteArrayView body)
{
    if (!decoderReady())
        return std::nullopt;
    // Integer division drops a trailing partial frame: 30 bytes of 13-byte frames give 2 frames,
    // and the last 4 bytes are ignored.
    const qsizetype frames = body.size() / kAmrFrameBytes;
    // Each frame yields exactly kPcmChunkBytes, so the output is sized once and filled in place.
    QByteArray out(frames * kPcmChunkBytes, Qt::Uninitialized);
    char *o = out.data();
    unsigned char *amr = m_amrBuffer.get();
    short *pcm = m_pcmBuffer.get();
    for (qsizetype i = 0; i < frames; ++i) {
        std::memcpy(amr, body.data() + i * kAmrFrameBytes, kAmrFrameBytes);
        // The decoder leaves the samples alone for frame types it does not decode (9 to 14):
        // such a frame is silence, not whatever the shared buffer last held (the microphone's
        // chunk, or the frame before).
        std::fill_n(pcm, kSamplesPerFrame, short(0));
        AmrDecBindings::decoderInterfaceDecode(m_amrDecoder.get(), amr, pcm);
        // Sample j of frame i goes to byte offset (i * kSamplesPerFrame + j) * 2, two bytes per
        // sample.
        for (int j = 0; j < kSamplesPerFrame; ++j)
            putLittleEndianSample(o + (i * kSamplesPerFrame + j) * 2, pcm[j]);
    }
    return out;
}

} // namespace vorlink
