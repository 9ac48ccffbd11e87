/*
 * Reads a --talk WAV file whole into its raw sample bytes and appends heard PCM to a record WAV
 * file, both through the audio module's parser and writer. Both directions trim byte counts to
 * whole 16-bit samples.
 */
#include "wav_file.h"

#include <QFile>

namespace vorlink {

std::optional<QByteArray> readTalkWav(const QString &path, QString *error)
{
    auto fail = [&](const QString &why) -> std::optional<QByteArray> {
        if (error)
            *error = path + QStringLiteral(": ") + why;
        return std::nullopt;
    };
    QFile file(path);
    // Every failure goes through fail, so the message always starts with the path.
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read the file (%1)").arg(file.errorString()));
    const QByteArray bytes = file.readAll();
    audio::WavInfo info;
    std::string why;
    if (!audio::parseWav(reinterpret_cast<const unsigned char *>(bytes.constData()), std::size_t(bytes.size()), &info, &why))
        return fail(QString::fromStdString(why));
    const audio::PcmFormat &f = info.format;
    // Format tag 1 is PCM in the WAV format; any mismatch reports all four values at once. The
    // samples returned after this check are cut to an even byte count, so 8001 data bytes give
    // 8000.
    if (f.formatTag != 1 || f.channels != 1 || f.sampleRate != 8000 || f.bitsPerSample != 16)
        return fail(QStringLiteral("must be 8000 Hz mono 16-bit PCM, is format %1, %2 Hz, %3 channel(s), %4-bit")
                        .arg(f.formatTag)
                        .arg(f.sampleRate)
                        .arg(f.channels)
                        .arg(f.bitsPerSample));
    // A streamed file may announce more than it holds: parseWav took what is there.
    return bytes.mid(info.dataOffset, qsizetype(info.dataBytes & ~1u));
}

bool WavWriter::open(const QString &path, QString *error)
{
    std::string why;
    if (!m_writer.open(QFile::encodeName(path).toStdString(), audio::PcmFormat(), &why)) {
        if (error)
            *error = path + QStringLiteral(": cannot write the file (%1)").arg(QString::fromStdString(why));
        return false;
    }
    return true;
}

bool WavWriter::append(const QByteArray &pcm)
{
    // An odd trailing byte is never written: 5 bytes append as 4, keeping the data whole samples.
    return m_writer.append(pcm.constData(), std::size_t(pcm.size() & ~qsizetype(1)));
}

} // namespace vorlink
