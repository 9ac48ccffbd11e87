#pragma once
// Voice uplink batching and downlink decoding around one AMR-NB encoder and decoder.
//
// Uplink: each captured 320-byte chunk (160 big-endian samples) becomes one 13-byte frame; ten
// frames make one PKT_VOICE packet (uid, gid, 130 bytes of frames, oldest first).
// Downlink: the body of a PKT_USER_AUDIO packet is split into 13-byte frames, each decoded to 160
// samples written little-endian; a trailing remainder shorter than a frame is ignored, and a frame
// of a type the decoder does not decode is 160 samples of silence.
//
// The codec instances and the two native buffers (shared by both directions) are created once by
// ensureReady() and reused for every frame; they are released with the object.
// Thread: one thread at a time (the engine worker, or the simulated talk server); not shareable.

#include "amr_bindings.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <memory>
#include <optional>

namespace vorlink {

class VoiceCodec {
public:
    VoiceCodec();
    ~VoiceCodec();
    VoiceCodec(const VoiceCodec &) = delete;
    VoiceCodec &operator=(const VoiceCodec &) = delete;

    // Creates whatever is still missing, in this order: decoder, encoder, sample buffer, frame buffer.
    void ensureReady();
    bool encoderReady() const { return m_amrEncoder && m_pcmBuffer && m_amrBuffer; }
    bool decoderReady() const { return m_amrDecoder && m_pcmBuffer && m_amrBuffer; }

    // Encodes one chunk into the batch. Returns the voice packet once the tenth frame is in place
    // (and starts a new batch), otherwise an empty array. A chunk that is not exactly 320 bytes,
    // or one that arrives before ensureReady(), is dropped.
    QByteArray encodePcm2Send(QByteArrayView chunk, qint64 uid, qint64 gid);

    // Decodes the frames of a PKT_USER_AUDIO packet (body from offset 14) into little-endian PCM.
    // nullopt when the decoder is not ready; an empty array when the body holds no whole frame.
    std::optional<QByteArray> decodeUserAudio(QByteArrayView packet);
    // The same for bare frames (for instance the 130 bytes after uid and gid of a PKT_VOICE).
    std::optional<QByteArray> decodeFrames(QByteArrayView frames);

    int frameCount() const { return m_frameCount; }
    void resetFrames() { m_frameCount = 0; }

private:
    AmrDecoderPtr m_amrDecoder;
    AmrEncoderPtr m_amrEncoder;
    std::unique_ptr<short[]> m_pcmBuffer;         // kPcmBufferBytes
    std::unique_ptr<unsigned char[]> m_amrBuffer; // kAmrBufferBytes
    std::array<char, 10 * kAmrFrameBytes> m_cacheAmr10Packages{};
    int m_frameCount = 0;
};

} // namespace vorlink
