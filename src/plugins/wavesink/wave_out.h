#pragma once
// The playback plug-in's wave-out layer: a default output that plays 16-bit PCM buffers in the
// order they are written, without gaps between buffers written in time, and hands each buffer
// back through a callback when it has been played.
//
// Calls and their results follow the classic wave-out model:
//   open -> (prepareHeader, write)* -> callback kMsgDone per buffer -> unprepareHeader -> close
// reset() returns every queued buffer at once (each still gets its kMsgDone); close() refuses
// while buffers are queued.
//
// Memory: the caller owns every WaveHeader and its data block. From write() until the kMsgDone
// callback for it, the layer reads them and the caller must not touch or free them.
//
// Threads: open, prepareHeader, write, reset and close may be called from any one thread at a
// time (in the plug-in: the host's UI thread). Each device has one thread of its own that plays
// the buffers and runs the callback: kMsgOpen once, kMsgDone once per written buffer (in write
// order), kMsgClose once. The callback may call unprepareHeader() for the header it is given;
// it must not call reset() or close().
//
// Back-ends, chosen by the text given to open():
//   "pulse"        the default output of the PulseAudio (or PipeWire) server;
//   "file:PATH"    a WAV file of what is played, paced in real time, a complete file between
//                  buffers and after close;
//   "null"         discards what is played, paced in real time;
//   "auto" or ""   "pulse" when a server answers, else "null".

#include <cstddef>
#include <cstdint>
#include <string>

namespace vorlink::waveout {

// Callback message codes.
inline constexpr unsigned kMsgOpen = 0x3BB;
inline constexpr unsigned kMsgClose = 0x3BC;
inline constexpr unsigned kMsgDone = 0x3BD;

// Results.
enum Result : int {
    kOk = 0,
    kError = 1,
    kBadDevice = 2,
    kInvalidHandle = 5,
    kInvalidParameter = 11,
    kBadFormat = 32,
    kStillPlaying = 33,
    kUnprepared = 34,
};

// WaveHeader::flags
inline constexpr std::uint32_t kHeaderDone = 0x01;
inline constexpr std::uint32_t kHeaderPrepared = 0x02;
inline constexpr std::uint32_t kHeaderInQueue = 0x10;

struct WaveFormat {
    std::uint16_t formatTag;      // 1 = PCM; nothing else is played
    std::uint16_t channels;       // 1 or 2
    std::uint32_t samplesPerSec;
    std::uint32_t avgBytesPerSec; // samplesPerSec * blockAlign
    std::uint16_t blockAlign;     // channels * bitsPerSample / 8
    std::uint16_t bitsPerSample;  // 16, signed little-endian
    std::uint16_t extraSize;      // 0
};

struct WaveHeader {
    char *data;
    std::uint32_t bufferLength;
    std::uint32_t bytesRecorded;
    std::uintptr_t user;
    std::uint32_t flags;
    std::uint32_t loops;
    WaveHeader *next;
    std::uintptr_t reserved;
};

struct Device;
using DeviceHandle = Device *;

// param1 is the WaveHeader* for kMsgDone, 0 otherwise; param2 is always 0.
using Callback = void (*)(DeviceHandle device, unsigned message, std::uintptr_t instance, std::uintptr_t param1,
                          std::uintptr_t param2);

// Opens an output with `format` on the back-end named by `backend` (see above; nullptr = "auto").
// On failure *device is nullptr and `error` (if given) says why.
int open(DeviceHandle *device, const WaveFormat *format, Callback callback, std::uintptr_t instance,
         const char *backend, std::string *error = nullptr);
int prepareHeader(DeviceHandle device, WaveHeader *header, std::size_t headerSize);
int write(DeviceHandle device, WaveHeader *header, std::size_t headerSize);
int unprepareHeader(DeviceHandle device, WaveHeader *header, std::size_t headerSize);
// Stops playback at once and returns every queued buffer; when it returns, their kMsgDone
// callbacks have run.
int reset(DeviceHandle device);
// Closes the device and frees the handle; kStillPlaying (and nothing happens) while buffers
// are queued.
int close(DeviceHandle device);

// The back-end a device actually uses ("pulse", "file", "null"); for diagnostics and tests.
std::string backendName(DeviceHandle device);

} // namespace vorlink::waveout
