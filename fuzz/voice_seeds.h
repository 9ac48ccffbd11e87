#pragma once
// Real voice for the seeds of the voice targets: a tone encoded by the product's own codec.

#include "talk_protocol.h"
#include "voice_codec.h"

#include <QByteArray>

#include <cmath>

namespace vorlink::fuzz {

// `frames` 13-byte AMR-NB frames of a 440 Hz tone (a multiple of ten).
inline QByteArray toneFrames(int frames)
{
    VoiceCodec codec;
    codec.ensureReady();
    QByteArray out;
    int sample = 0;
    for (int f = 0; f < frames; ++f) {
        QByteArray chunk(kPcmChunkBytes, '\0');
        for (int i = 0; i < kSamplesPerFrame; ++i, ++sample) {
            const auto v = std::int16_t(8000 * std::sin(2 * M_PI * 440 * sample / 8000.0));
            chunk[2 * i] = char(quint16(v) >> 8);
            chunk[2 * i + 1] = char(quint16(v) & 0xFF);
        }
        const QByteArray packet = codec.encodePcm2Send(chunk, 1, 1);
        if (!packet.isEmpty())
            out += packet.sliced(VORSVR_PROTOCOL_PARSER::kHeaderSize + 8);
    }
    return out;
}

} // namespace vorlink::fuzz
