// WAV files as the product reads them: the in-memory reader (vorlink-talk, the simulated
// service), the reader of an open file (the capture plug-in's file back-end) and vorlink-talk's
// talk WAV. The two readers must agree, and nothing they report may lie outside the file.
//
// Input: the file.

#include "fuzz_support.h"

#include "wav_file.h"
#include "wav_io.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace vorlink {

namespace {

QString scratchFile()
{
    static QTemporaryDir dir;
    FUZZ_CHECK(dir.isValid());
    return dir.filePath(QStringLiteral("input.wav"));
}

} // namespace

namespace fuzz {

QList<QByteArray> seeds()
{
    auto file = [](const audio::PcmFormat &format, const QByteArray &samples, const QByteArray &before = {}) {
        unsigned char header[44];
        audio::makeWavHeader(header, format, std::uint32_t(samples.size()));
        QByteArray bytes(reinterpret_cast<const char *>(header), 36);
        bytes += before;
        bytes += QByteArrayView(reinterpret_cast<const char *>(header) + 36, 8);
        bytes += samples;
        const quint32 riff = quint32(bytes.size() - 8);
        for (int i = 0; i < 4; ++i)
            bytes[4 + i] = char(riff >> (8 * i));
        return bytes;
    };
    const QByteArray samples = QByteArray::fromHex("0000ff7f0180fefe1020");
    audio::PcmFormat stereo;
    stereo.channels = 2;
    stereo.sampleRate = 44100;
    return {file({}, samples), file({}, samples, QByteArray("LIST\x05\x00\x00\x00INFOx\x00", 14)),
            file(stereo, samples), file({}, samples.left(3)), file({}, samples).left(50)};
}

} // namespace fuzz

} // namespace vorlink

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace vorlink;
    audio::WavInfo memory;
    std::string memoryWhy;
    const bool inMemory = audio::parseWav(data, size, &memory, &memoryWhy);
    if (inMemory) {
        FUZZ_CHECK(memory.dataOffset >= 44 && std::size_t(memory.dataOffset) <= size);
        FUZZ_CHECK(std::size_t(memory.dataOffset) + memory.dataBytes <= size);
    } else {
        FUZZ_CHECK(!memoryWhy.empty());
    }

    const QString path = scratchFile();
    {
        QFile out(path);
        FUZZ_CHECK(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(out.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    }

    // The file reader walks the same chunks to the same place; it does not cut the data size.
    audio::WavInfo onDisk;
    std::string diskWhy;
    std::FILE *f = std::fopen(QFile::encodeName(path).constData(), "rb");
    FUZZ_CHECK(f != nullptr);
    const bool fromFile = audio::readWavInfo(f, &onDisk, &diskWhy);
    std::fclose(f);
    FUZZ_CHECK(fromFile == inMemory);
    if (inMemory) {
        FUZZ_CHECK(onDisk.dataOffset == memory.dataOffset);
        FUZZ_CHECK(std::min<std::uint64_t>(onDisk.dataBytes, size - std::size_t(onDisk.dataOffset)) == memory.dataBytes);
        FUZZ_CHECK(onDisk.format.formatTag == memory.format.formatTag && onDisk.format.channels == memory.format.channels &&
                   onDisk.format.sampleRate == memory.format.sampleRate &&
                   onDisk.format.bitsPerSample == memory.format.bitsPerSample);
    } else {
        FUZZ_CHECK(diskWhy == memoryWhy);
    }

    // vorlink-talk's reader: the samples exactly as stored, whole samples only.
    QString error;
    const std::optional<QByteArray> samples = readTalkWav(path, &error);
    const bool talkFormat = inMemory && memory.format.formatTag == 1 && memory.format.channels == 1 &&
                            memory.format.sampleRate == 8000 && memory.format.bitsPerSample == 16;
    FUZZ_CHECK(samples.has_value() == talkFormat);
    if (samples) {
        FUZZ_CHECK(samples->size() == qsizetype(memory.dataBytes & ~1u));
        FUZZ_CHECK(*samples == QByteArrayView(data, qsizetype(size)).sliced(memory.dataOffset, samples->size()));
    } else {
        FUZZ_CHECK(error.startsWith(path + QStringLiteral(": ")));
    }
    return 0;
}
