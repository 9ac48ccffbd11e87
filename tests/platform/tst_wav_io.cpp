// The two WAV readers of wav_io.h, the one over a whole file in memory and the one over an open
// file, on the same bytes: where the samples are, what they are, or why there are none.

#include "wav_io.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vorlink;

namespace {

QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    audio::putLe32(reinterpret_cast<unsigned char *>(b.data()), v);
    return b;
}

// "fmt " for 8000 Hz mono 16-bit PCM.
QByteArray fmtChunk()
{
    return "fmt " + le32(16) + QByteArray::fromHex("01000100401f0000803e00000200" "1000");
}

QByteArray riff(const QByteArray &chunks)
{
    return "RIFF" + le32(quint32(4 + chunks.size())) + "WAVE" + chunks;
}

} // namespace

class TestWavIo : public QObject {
    Q_OBJECT
private slots:
    void readersAgree_data();
    void readersAgree();
};

void TestWavIo::readersAgree_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("dataOffset");
    QTest::addColumn<int>("memoryDataBytes"); // cut to what the file holds
    QTest::addColumn<int>("fileDataBytes");   // as the chunk header says

    const QByteArray samples = QByteArray::fromHex("00001000f0ff7f80");
    QTest::newRow("plain") << riff(fmtChunk() + "data" + le32(8) + samples) << true << QString() << 44 << 8 << 8;
    QTest::newRow("odd LIST chunk first")
        << riff("LIST" + le32(5) + "INFOx" + QByteArray(1, '\0') + fmtChunk() + "data" + le32(8) + samples) << true
        << QString() << 58 << 8 << 8;
    QTest::newRow("data announced longer") << riff(fmtChunk() + "data" + le32(100) + samples) << true << QString() << 44
                                           << 8 << 100;
    QTest::newRow("data before fmt") << riff("data" + le32(8) + samples + fmtChunk()) << false
                                     << u"\"data\" chunk before \"fmt \" chunk"_s << 0 << 0 << 0;
    QTest::newRow("no data") << riff(fmtChunk()) << false << u"no \"data\" chunk"_s << 0 << 0 << 0;
    QTest::newRow("short fmt") << riff("fmt " + le32(14) + QByteArray(14, '\x01')) << false << u"short \"fmt \" chunk"_s
                               << 0 << 0 << 0;
    // Found by fuzzing: an unknown chunk of 0xFFFFFFFF bytes (odd, so padded) wrapped the file
    // reader's skip around to nothing, and it read the chunk's contents as chunks.
    QTest::newRow("chunk of 4 GiB - 1")
        << QByteArray::fromHex("524946462700000057415645666d74ffffffffffffff33201000000001100100"
                               "401f0000803e3f000200100064617461030000000000ff")
        << false << u"no \"fmt \" chunk"_s << 0 << 0 << 0;
    QTest::newRow("unknown chunk of 4 GiB - 1 before fmt")
        << riff("junk" + le32(0xFFFFFFFF) + fmtChunk() + "data" + le32(8) + samples) << false
        << u"no \"fmt \" chunk"_s << 0 << 0 << 0;
    QTest::newRow("not RIFF") << QByteArray("RIFX\x04\x00\x00\x00WAVE", 12) << false << u"not a RIFF/WAVE file"_s << 0
                              << 0 << 0;
}

void TestWavIo::readersAgree()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    QFETCH(int, dataOffset);
    QFETCH(int, memoryDataBytes);
    QFETCH(int, fileDataBytes);

    audio::WavInfo memory;
    std::string memoryWhy;
    QCOMPARE(audio::parseWav(reinterpret_cast<const unsigned char *>(file.constData()), std::size_t(file.size()), &memory,
                             &memoryWhy),
             ok);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"in.wav"_s);
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(file), file.size());
    out.close();
    std::FILE *f = std::fopen(QFile::encodeName(path).constData(), "rb");
    QVERIFY(f);
    audio::WavInfo onDisk;
    std::string diskWhy;
    const bool fromFile = audio::readWavInfo(f, &onDisk, &diskWhy);
    std::fclose(f);
    QCOMPARE(fromFile, ok);

    if (!ok) {
        QCOMPARE(QString::fromStdString(memoryWhy), error);
        QCOMPARE(QString::fromStdString(diskWhy), error);
        return;
    }
    for (const audio::WavInfo *info : {&memory, &onDisk}) {
        QCOMPARE(int(info->format.formatTag), 1);
        QCOMPARE(int(info->format.channels), 1);
        QCOMPARE(int(info->format.sampleRate), 8000);
        QCOMPARE(int(info->format.bitsPerSample), 16);
        QCOMPARE(int(info->dataOffset), dataOffset);
    }
    QCOMPARE(int(memory.dataBytes), memoryDataBytes);
    QCOMPARE(int(onDisk.dataBytes), fileDataBytes);
}

QTEST_GUILESS_MAIN(TestWavIo)
#include "tst_wav_io.moc"
