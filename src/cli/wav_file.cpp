#include "wav_file.h"

#include <QtEndian>

namespace vorlink {

namespace {

constexpr quint32 kRate = 8000;
constexpr quint16 kChannels = 1;
constexpr quint16 kBits = 16;
constexpr qint64 kHeaderBytes = 44;
// The RIFF size field is 32-bit: stop growing the file before it cannot describe itself.
constexpr qint64 kMaxData = 0xFFFFFFFFLL - 36;

quint32 le32(const char *p)
{
    return qFromLittleEndian<quint32>(p);
}

quint16 le16(const char *p)
{
    return qFromLittleEndian<quint16>(p);
}

} // namespace

std::optional<QByteArray> readTalkWav(const QString &path, QString *error)
{
    auto fail = [&](const QString &why) -> std::optional<QByteArray> {
        if (error)
            *error = path + QStringLiteral(": ") + why;
        return std::nullopt;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read the file (%1)").arg(file.errorString()));
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return fail(QStringLiteral("not a WAV file"));

    bool haveFormat = false;
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const qint64 size = le32(bytes.constData() + at + 4);
        const qsizetype body = at + 8;
        if (id == "fmt ") {
            if (size < 16 || body + 16 > bytes.size())
                return fail(QStringLiteral("broken format chunk"));
            const char *f = bytes.constData() + body;
            const quint16 format = le16(f);
            const quint16 channels = le16(f + 2);
            const quint32 rate = le32(f + 4);
            const quint16 bits = le16(f + 14);
            if (format != 1 || channels != kChannels || rate != kRate || bits != kBits) {
                return fail(
                    QStringLiteral("must be 8000 Hz mono 16-bit PCM, is format %1, %2 Hz, %3 channel(s), %4-bit")
                        .arg(format)
                        .arg(rate)
                        .arg(channels)
                        .arg(bits));
            }
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat)
                return fail(QStringLiteral("data before the format chunk"));
            // A streamed file may announce more than it holds: take what is there.
            const qint64 length = std::min<qint64>(size, bytes.size() - body) & ~qint64(1);
            return bytes.mid(body, qsizetype(length));
        }
        at = body + qsizetype(size) + qsizetype(size & 1);
    }
    return fail(haveFormat ? QStringLiteral("no data chunk") : QStringLiteral("no format chunk"));
}

bool WavWriter::open(const QString &path, QString *error)
{
    m_file.setFileName(path);
    m_dataBytes = 0;
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Truncate) || !writeHeader()) {
        if (error)
            *error = path + QStringLiteral(": cannot write the file (%1)").arg(m_file.errorString());
        m_file.close();
        return false;
    }
    return true;
}

bool WavWriter::append(const QByteArray &pcm)
{
    if (!m_file.isOpen() || pcm.isEmpty())
        return m_file.isOpen();
    const qint64 length = std::min<qint64>(pcm.size() & ~qsizetype(1), kMaxData - m_dataBytes);
    if (length <= 0)
        return false;
    if (!m_file.seek(kHeaderBytes + m_dataBytes) || m_file.write(pcm.constData(), length) != length)
        return false;
    m_dataBytes += length;
    return writeHeader();
}

void WavWriter::close()
{
    m_file.close();
}

bool WavWriter::writeHeader()
{
    char h[kHeaderBytes];
    std::memcpy(h, "RIFF", 4);
    qToLittleEndian<quint32>(quint32(36 + m_dataBytes), h + 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, h + 16);
    qToLittleEndian<quint16>(1, h + 20);
    qToLittleEndian<quint16>(kChannels, h + 22);
    qToLittleEndian<quint32>(kRate, h + 24);
    qToLittleEndian<quint32>(kRate * kChannels * kBits / 8, h + 28);
    qToLittleEndian<quint16>(kChannels * kBits / 8, h + 32);
    qToLittleEndian<quint16>(kBits, h + 34);
    std::memcpy(h + 36, "data", 4);
    qToLittleEndian<quint32>(quint32(m_dataBytes), h + 40);
    return m_file.seek(0) && m_file.write(h, kHeaderBytes) == kHeaderBytes && m_file.flush();
}

} // namespace vorlink
