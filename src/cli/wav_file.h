#pragma once
// WAV files of the talk road (8000 Hz, mono, signed 16-bit PCM) in Qt terms, over the product's
// one WAV module (wav_io.h).
// Thread: a reader or writer belongs to the thread that uses it.

#include "wav_io.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vorlink {

// Reads a WAV file that must hold 8000 Hz mono 16-bit PCM; returns its samples little-endian, as
// stored. On failure returns nullopt and an error that names the file.
std::optional<QByteArray> readTalkWav(const QString &path, QString *error);

// Appends PCM to a WAV file whose header is rewritten after every append, so the file is valid
// whenever the writer stops, even if the process is killed.
class WavWriter {
public:
    bool open(const QString &path, QString *error);
    bool isOpen() const { return m_writer.isOpen(); }
    // Little-endian 16-bit samples.
    bool append(const QByteArray &pcm);
    qint64 dataBytes() const { return m_writer.dataBytes(); }
    void close() { m_writer.close(); }

private:
    audio::WavWriter m_writer;
};

} // namespace vorlink
