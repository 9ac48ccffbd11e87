#pragma once
// The group recording file as the service hands it out, and what the console makes of it.
//
// Downloaded file (little-endian): a 36-byte header, then blocks of 178 bytes; bytes after the
// last whole block are ignored. Block: 4 bytes (not read), uint32 speaker uid, uint32 Unix
// seconds, 6 bytes (not read), 130 bytes of voice (ten 13-byte AMR-NB frames, 200 ms), 30 bytes
// (not read).
// Generated file: "#!AMR\n" followed by the 130 voice bytes of every block in order (the
// single-channel AMR-NB storage format), 6 + 130 * n bytes.
//
// convertRecording() streams: it reads a bounded window of blocks at a time and never holds the
// voice of the whole recording; what it keeps is 8 bytes per block (speaker and time).
// Thread: the functions are pure or touch only the files they are given; any thread.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

#include <atomic>
#include <cstdint>

namespace vorlink {

inline constexpr int kRecHeaderBytes = 36;
inline constexpr int kRecBlockBytes = 178;
inline constexpr int kRecVoiceOffset = 18;
inline constexpr int kRecVoiceBytes = 130;
inline constexpr int kRecFramesPerBlock = 10;
inline constexpr int kRecBlockMs = 200;
inline constexpr int kRecFrameMs = 20;
inline constexpr qint64 kConsoleUidBase = 80000001; // this uid and above: a console user
inline constexpr char kAmrMagic[] = "#!AMR\n";
inline constexpr int kAmrMagicBytes = 6;

// One block of a recording: who spoke and when (Unix seconds).
struct AMR_BLOCK {
    quint32 speakerUid = 0;
    quint32 recordedAt = 0;
    friend bool operator==(const AMR_BLOCK &, const AMR_BLOCK &) = default;
};

// The number of whole blocks in a downloaded file of `fileSize` bytes.
qint64 recordingBlockCount(qint64 fileSize);

// Hours, minutes and seconds with two digits each ("00:12:00") for whole seconds.
QString hmsText(qint64 seconds);
// The block that holds the position `ms` (ms / 200).
inline qint64 blockIndexAt(qint64 ms)
{
    return ms / kRecBlockMs;
}

struct ConversionResult {
    bool ok = false;
    bool cancelled = false;
    QString error;             // when not ok and not cancelled
    QVector<AMR_BLOCK> blocks; // in file order
    qint64 amrBytes = 0;       // size of the generated file
};

// Reads the downloaded file at `recPath` block by block and writes the generated file at
// `amrPath` (replacing it). A set `cancel` stops it between windows; a conversion that stops
// partway (cancelled or failed) removes the file it began.
ConversionResult convertRecording(const QString &recPath, const QString &amrPath,
                                  const std::atomic<bool> *cancel = nullptr);

// One talk spurt: consecutive blocks of one speaker, none more than a second after the one
// before it.
struct Transmission {
    quint32 speakerUid = 0;
    quint32 startedAt = 0; // Unix seconds of its first block
    qint64 firstBlock = 0;
    qint64 blockCount = 0;
    qint64 startMs() const { return firstBlock * kRecBlockMs; }
    qint64 durationMs() const { return blockCount * kRecBlockMs; }
    friend bool operator==(const Transmission &, const Transmission &) = default;
};

QList<Transmission> buildTransmissions(const QVector<AMR_BLOCK> &blocks);
// The transmission that holds `block`, or -1 (transmissions in block order, as built).
qsizetype transmissionAt(const QList<Transmission> &list, qint64 block);

// Decodes `frameCount` frames of the generated file at `amrPath`, starting at frame
// `firstFrame`, with a fresh decoder, into a WAV file at `wavPath` (8000 Hz, mono, 16-bit).
// All frames when frameCount < 0. Written through a temporary file: on failure or cancel nothing
// is left at `wavPath`. Returns an empty text on success, else the reason.
QString writeWavFromAmr(const QString &amrPath, const QString &wavPath, qint64 firstFrame = 0, qint64 frameCount = -1,
                        const std::atomic<bool> *cancel = nullptr);
// Copies a file through a temporary one next to the target: the target is either the whole copy
// or left as it was. Returns an empty text on success, else the reason.
QString copyFileAtomically(const QString &from, const QString &to);

} // namespace vorlink
