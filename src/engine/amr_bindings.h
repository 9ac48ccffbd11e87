#pragma once
// Bindings to the AMR-NB speech codec (opencore-amrnb, linked as the system library).
// Voice travels as 4.75 kbit/s frames of 13 bytes: one frame-header byte followed by 12 bytes of
// speech bits (the AMR storage format without the file's magic line); one frame holds 160 samples
// (20 ms at 8000 samples per second).
//
// Thread: a codec instance belongs to the thread that created it; the functions themselves hold
// no shared state.

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <memory>

namespace vorlink {

inline constexpr int kSamplesPerFrame = 160; // 20 ms
inline constexpr int kPcmChunkBytes = 320;   // one frame of 16-bit samples
inline constexpr int kAmrFrameBytes = 13;    // one 4.75 kbit/s frame with its header byte
inline constexpr int kPcmBufferBytes = 1600; // the shared native sample buffer (800 samples)
inline constexpr int kAmrBufferBytes = 130;  // the shared native frame buffer

class AmrEncBindings {
public:
    // A new encoder instance without discontinuous transmission (dtx 0); null on failure.
    static void *encoderInterfaceInit();
    // Encodes 160 samples at 4.75 kbit/s (mode 0, no forced speech) into `out`; returns the
    // number of bytes written. The encoder may overwrite `speech`: pass a scratch copy.
    static int encoderInterfaceEncode(void *instance, const short *speech, unsigned char *out);
    static void encoderInterfaceExit(void *instance);
};

class AmrDecBindings {
public:
    static void *decoderInterfaceInit();
    // Decodes one frame (its mode read from the header byte) into 160 samples, as a good frame.
    static void decoderInterfaceDecode(void *instance, const unsigned char *in, short *out);
    static void decoderInterfaceExit(void *instance);
};

struct AmrEncoderDeleter {
    void operator()(void *p) const { AmrEncBindings::encoderInterfaceExit(p); }
};
struct AmrDecoderDeleter {
    void operator()(void *p) const { AmrDecBindings::decoderInterfaceExit(p); }
};
using AmrEncoderPtr = std::unique_ptr<void, AmrEncoderDeleter>;
using AmrDecoderPtr = std::unique_ptr<void, AmrDecoderDeleter>;

// Sample i of a captured chunk is chunk[2i] * 256 + chunk[2i+1] (high byte first), signed.
inline std::int16_t bigEndianSample(QByteArrayView chunk, qsizetype i)
{
    const auto hi = static_cast<std::uint8_t>(chunk[2 * i]);
    const auto lo = static_cast<std::uint8_t>(chunk[2 * i + 1]);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((hi << 8) | lo));
}

// Writes a sample low byte first, as the playback side expects it.
inline void putLittleEndianSample(char *out, std::int16_t sample)
{
    const auto u = static_cast<std::uint16_t>(sample);
    out[0] = static_cast<char>(u & 0xFF);
    out[1] = static_cast<char>(u >> 8);
}

} // namespace vorlink
