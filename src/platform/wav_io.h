#pragma once
// RIFF/WAVE files of 16-bit PCM, the one home of WAV reading and writing in the product (the
// audio plug-ins' file back-ends, vorlink-talk, the simulated service): writing a file that is
// valid whenever it is closed, and finding the format and the samples of a file on disk or in
// memory. Plain C++, header-only, so that the plug-ins compile it in without Qt.
// Thread: a WavWriter belongs to the thread that uses it; the readers are pure.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace vorlink::audio {

struct PcmFormat {
    std::uint16_t formatTag = 1; // 1 = PCM
    std::uint16_t channels = 1;
    std::uint32_t sampleRate = 8000;
    std::uint16_t bitsPerSample = 16;

    std::uint16_t blockAlign() const { return static_cast<std::uint16_t>(channels * bitsPerSample / 8); }
    std::uint32_t byteRate() const { return sampleRate * blockAlign(); }
};

inline void putLe16(unsigned char *p, std::uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
inline void putLe32(unsigned char *p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline std::uint16_t getLe16(const unsigned char *p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t getLe32(const unsigned char *p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
           | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The canonical 44-byte header for `dataBytes` bytes of samples.
inline void makeWavHeader(unsigned char (&h)[44], const PcmFormat &f, std::uint32_t dataBytes)
{
    std::memcpy(h, "RIFF", 4);
    putLe32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    putLe32(h + 16, 16);
    putLe16(h + 20, f.formatTag);
    putLe16(h + 22, f.channels);
    putLe32(h + 24, f.sampleRate);
    putLe32(h + 28, f.byteRate());
    putLe16(h + 32, f.blockAlign());
    putLe16(h + 34, f.bitsPerSample);
    std::memcpy(h + 36, "data", 4);
    putLe32(h + 40, dataBytes);
}

// Appends samples to a WAV file and rewrites the two sizes in its header after every append, so
// that the file on disk is a complete WAV file between appends and after close().
class WavWriter {
public:
    WavWriter() = default;
    WavWriter(const WavWriter &) = delete;
    WavWriter &operator=(const WavWriter &) = delete;
    ~WavWriter() { close(); }

    bool open(const std::string &path, const PcmFormat &format, std::string *error)
    {
        close();
        m_file = std::fopen(path.c_str(), "wb");
        if (!m_file) {
            if (error)
                *error = path + ": " + std::strerror(errno);
            return false;
        }
        m_format = format;
        m_dataBytes = 0;
        return writeHeader();
    }
    bool isOpen() const { return m_file != nullptr; }

    bool append(const void *data, std::size_t size)
    {
        if (!m_file || size == 0)
            return m_file != nullptr;
        // The RIFF sizes are 32-bit: a file never grows past what its header can describe.
        if (size > 0xFFFFFFFFu - 36 - m_dataBytes)
            return false;
        if (std::fseek(m_file, 0, SEEK_END) != 0 || std::fwrite(data, 1, size, m_file) != size)
            return false;
        m_dataBytes += static_cast<std::uint32_t>(size);
        return writeHeader();
    }

    void close()
    {
        if (!m_file)
            return;
        writeHeader();
        std::fclose(m_file);
        m_file = nullptr;
    }

    std::uint32_t dataBytes() const { return m_dataBytes; }

private:
    bool writeHeader()
    {
        unsigned char h[44];
        makeWavHeader(h, m_format, m_dataBytes);
        if (std::fseek(m_file, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, m_file) != sizeof h)
            return false;
        return std::fflush(m_file) == 0;
    }

    std::FILE *m_file = nullptr;
    PcmFormat m_format;
    std::uint32_t m_dataBytes = 0;
};

// Where the samples of a WAV file are and what they are. Walks the chunks, so files with
// "LIST" or "fact" chunks before "data" are read too.
struct WavInfo {
    PcmFormat format;
    long dataOffset = 0;
    std::uint32_t dataBytes = 0;
};

inline bool readWavInfo(std::FILE *f, WavInfo *info, std::string *error)
{
    unsigned char riff[12];
    if (std::fread(riff, 1, 12, f) != 12 || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        *error = "not a RIFF/WAVE file";
        return false;
    }
    bool haveFormat = false;
    for (;;) {
        unsigned char chunk[8];
        if (std::fread(chunk, 1, 8, f) != 8) {
            *error = haveFormat ? "no \"data\" chunk" : "no \"fmt \" chunk";
            return false;
        }
        const std::uint32_t size = getLe32(chunk + 4);
        // Skips are counted in 64 bits: a chunk of 0xFFFFFFFF bytes and its padding byte must not
        // wrap around to a skip of nothing.
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            unsigned char fmt[16];
            if (size < 16 || std::fread(fmt, 1, 16, f) != 16) {
                *error = "short \"fmt \" chunk";
                return false;
            }
            info->format.formatTag = getLe16(fmt);
            info->format.channels = getLe16(fmt + 2);
            info->format.sampleRate = getLe32(fmt + 4);
            info->format.bitsPerSample = getLe16(fmt + 14);
            haveFormat = true;
            if (std::fseek(f, static_cast<long>(std::uint64_t(size) - 16 + (size & 1)), SEEK_CUR) != 0) {
                *error = "truncated file";
                return false;
            }
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                *error = "\"data\" chunk before \"fmt \" chunk";
                return false;
            }
            info->dataOffset = std::ftell(f);
            info->dataBytes = size;
            return true;
        } else if (std::fseek(f, static_cast<long>(std::uint64_t(size) + (size & 1)), SEEK_CUR) != 0) {
            *error = "truncated file";
            return false;
        }
    }
}

// The same for a whole file held in memory: dataOffset counts from `data`, and dataBytes is cut
// to what the buffer holds.
inline bool parseWav(const unsigned char *data, std::size_t size, WavInfo *info, std::string *error)
{
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
        *error = "not a RIFF/WAVE file";
        return false;
    }
    bool haveFormat = false;
    std::size_t at = 12;
    while (at + 8 <= size) {
        const std::uint32_t chunkSize = getLe32(data + at + 4);
        const std::size_t body = at + 8;
        const std::size_t available = std::min<std::size_t>(chunkSize, size - body);
        if (std::memcmp(data + at, "fmt ", 4) == 0) {
            if (available < 16) {
                *error = "short \"fmt \" chunk";
                return false;
            }
            info->format.formatTag = getLe16(data + body);
            info->format.channels = getLe16(data + body + 2);
            info->format.sampleRate = getLe32(data + body + 4);
            info->format.bitsPerSample = getLe16(data + body + 14);
            haveFormat = true;
        } else if (std::memcmp(data + at, "data", 4) == 0) {
            if (!haveFormat) {
                *error = "\"data\" chunk before \"fmt \" chunk";
                return false;
            }
            info->dataOffset = static_cast<long>(body);
            info->dataBytes = static_cast<std::uint32_t>(available);
            return true;
        }
        at = body + chunkSize + (chunkSize & 1);
    }
    *error = haveFormat ? "no \"data\" chunk" : "no \"fmt \" chunk";
    return false;
}

// 1 (PCM), or the extensible tag that some tools write for plain PCM too.
inline bool isPcmTag(std::uint16_t tag)
{
    return tag == 1 || tag == 0xFFFE;
}

} // namespace vorlink::audio
