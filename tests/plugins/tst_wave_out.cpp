// The playback plug-in's wave-out layer on its own: the order of callbacks, the header flags and
// the results of calls made at the wrong moment.

#include "audio_test_support.h"
#include "wave_out.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <mutex>
#include <thread>
#include <vector>

using namespace vorlink;
namespace wo = vorlink::waveout;

namespace {

// 16-bit mono PCM at 8000 Hz, in the field order the refused-format test also uses: format tag,
// channels, rate, bytes per second (8000 × 2 = 16000), block align 2, bits. At 16000 bytes per
// second, 320 bytes last 20 ms and 3200 bytes last 200 ms.
const wo::WaveFormat kVoice{1, 1, 8000, 16000, 2, 16, 0};

// What the callback saw, in order.
struct Log {
    // Guards all three records, because the callback appends from the wave-out layer's thread
    // while the test reads them from its own.
    std::mutex mutex;
    std::vector<std::pair<unsigned, wo::WaveHeader *>> messages;
    // One entry per message, kept beside messages, so the test can check that every callback came
    // on a single thread that is not the caller's.
    std::vector<std::thread::id> threads;
    // The callback-order test expects this to stay 0 after three done messages, each followed by
    // an unprepare.
    int unprepareResults = 0; // sum of unprepareHeader() results made inside the callback

    // Registered with open(); instance carries the Log address, and param1 is the header for done
    // messages. A done buffer is unprepared here, before the lock is taken, so by the time the
    // test looks its flags hold only kHeaderDone.
    static void callback(wo::DeviceHandle device, unsigned message, std::uintptr_t instance, std::uintptr_t param1, std::uintptr_t)
    {
        auto *log = reinterpret_cast<Log *>(instance);
        auto *header = reinterpret_cast<wo::WaveHeader *>(param1);
        int result = 0;
        if (message == wo::kMsgDone && header)
            result = wo::unprepareHeader(device, header, sizeof *header);
        std::lock_guard lock(log->mutex);
        log->messages.emplace_back(message, header);
        log->threads.push_back(std::this_thread::get_id());
        log->unprepareResults += result;
    }
    // Used inside QTRY loops, so it takes the lock on each poll instead of reading the vector
    // while callbacks may still be adding to it.
    int count(unsigned message)
    {
        std::lock_guard lock(mutex);
        int n = 0;
        for (const auto &m : messages)
            n += m.first == message;
        return n;
    }
};

// Owns the PCM and a header that points into it. The layer and the callback compare header
// addresses, so a Buffer must stay at one address while it is queued; the reset test keeps its
// buffers behind unique_ptr for this.
struct Buffer {
    explicit Buffer(const QByteArray &bytes) : data(bytes)
    {
        // Non-const QByteArray::data() detaches, so the header points at this Buffer's own copy,
        // not at bytes shared with the caller's array.
        header.data = data.data();
        header.bufferLength = static_cast<std::uint32_t>(data.size());
        header.loops = 1;
    }
    QByteArray data;
    wo::WaveHeader header{};
};

} // namespace

class TestWaveOut : public QObject {
    Q_OBJECT
private slots:
    void callbacksComeInOrderOnTheLayersThread();
    void callsAtTheWrongMomentAreRefused();
    void resetReturnsEveryQueuedBuffer();
    void formatsOtherThan16BitPcmAreRefused_data();
    void formatsOtherThan16BitPcmAreRefused();
    void unknownOutputIsRefused();

private:
    QTemporaryDir m_dir;
};

void TestWaveOut::callbacksComeInOrderOnTheLayersThread()
{
    Log log;
    wo::DeviceHandle device = nullptr;
    std::string error;
    // The "null" back-end plays nothing, yet it still sends open, done and close messages, which
    // is all this test needs.
    QCOMPARE(wo::open(&device, &kVoice, &Log::callback, reinterpret_cast<std::uintptr_t>(&log), "null", &error), int(wo::kOk));
    QVERIFY(device);
    QCOMPARE(QString::fromStdString(wo::backendName(device)), QStringLiteral("null"));

    Buffer a(QByteArray(320, '\1'));
    Buffer b(QByteArray(320, '\2'));
    // A zero-length buffer still goes through the queue and comes back as done, in its place after
    // a and b.
    Buffer c(QByteArray(0, '\0'));
    for (Buffer *buf : {&a, &b, &c}) {
        QCOMPARE(wo::prepareHeader(device, &buf->header, sizeof buf->header), int(wo::kOk));
        QVERIFY(buf->header.flags & wo::kHeaderPrepared);
        QCOMPARE(wo::write(device, &buf->header, sizeof buf->header), int(wo::kOk));
    }
    QTRY_COMPARE_WITH_TIMEOUT(log.count(wo::kMsgDone), 3, 5000);
    // Closing only after all three done messages; while a buffer is queued, close() answers
    // kStillPlaying.
    QCOMPARE(wo::close(device), int(wo::kOk));

    std::lock_guard lock(log.mutex);
    // Five messages: open, one done for each of a, b and c, then close.
    QCOMPARE(log.messages.size(), size_t(5));
    QCOMPARE(log.messages.front().first, wo::kMsgOpen);
    QCOMPARE(log.messages[1].second, &a.header);
    QCOMPARE(log.messages[2].second, &b.header);
    QCOMPARE(log.messages[3].second, &c.header);
    QCOMPARE(log.messages.back().first, wo::kMsgClose);
    QCOMPARE(log.unprepareResults, 0);
    for (Buffer *buf : {&a, &b, &c})
        QCOMPARE(buf->header.flags, wo::kHeaderDone); // done, no longer queued, unprepared
    for (const auto &id : log.threads) {
        QVERIFY(id != std::this_thread::get_id());
        QVERIFY(id == log.threads.front());
    }
}

void TestWaveOut::callsAtTheWrongMomentAreRefused()
{
    Log log;
    wo::DeviceHandle device = nullptr;
    QCOMPARE(wo::open(&device, &kVoice, &Log::callback, reinterpret_cast<std::uintptr_t>(&log), "null"), int(wo::kOk));
    Buffer a(QByteArray(3200, '\1'));
    // A header must go through prepareHeader() before write() accepts it.
    QCOMPARE(wo::write(device, &a.header, sizeof a.header), int(wo::kUnprepared));
    // The size argument must equal sizeof(WaveHeader); one byte short is refused and leaves the
    // header unprepared.
    QCOMPARE(wo::prepareHeader(device, &a.header, sizeof a.header - 1), int(wo::kInvalidParameter));
    QCOMPARE(wo::prepareHeader(device, &a.header, sizeof a.header), int(wo::kOk));
    QCOMPARE(wo::write(device, &a.header, sizeof a.header), int(wo::kOk));
    // While it plays (200 ms) it cannot be written again, unprepared, or the device closed.
    QCOMPARE(wo::write(device, &a.header, sizeof a.header), int(wo::kStillPlaying));
    QCOMPARE(wo::unprepareHeader(device, &a.header, sizeof a.header), int(wo::kStillPlaying));
    QCOMPARE(wo::close(device), int(wo::kStillPlaying));
    // Once the 200 ms buffer is done, the same close() that was refused succeeds.
    QTRY_COMPARE_WITH_TIMEOUT(log.count(wo::kMsgDone), 1, 5000);
    QCOMPARE(wo::close(device), int(wo::kOk));
    // A null handle is refused as an invalid handle by write, reset and close alike.
    QCOMPARE(wo::write(nullptr, &a.header, sizeof a.header), int(wo::kInvalidHandle));
    QCOMPARE(wo::reset(nullptr), int(wo::kInvalidHandle));
    QCOMPARE(wo::close(nullptr), int(wo::kInvalidHandle));
}

void TestWaveOut::resetReturnsEveryQueuedBuffer()
{
    const QString path = m_dir.filePath(QStringLiteral("reset.wav"));
    Log log;
    wo::DeviceHandle device = nullptr;
    const std::string backend = "file:" + path.toStdString();
    // The file back-end makes the cut done by reset() visible in the bytes it writes.
    QCOMPARE(wo::open(&device, &kVoice, &Log::callback, reinterpret_cast<std::uintptr_t>(&log), backend.c_str()), int(wo::kOk));
    std::vector<std::unique_ptr<Buffer>> buffers;
    for (int i = 0; i < 5; ++i) {
        // Five buffers of 1600 samples, 3200 bytes each: one second of audio, so most of it is
        // still queued when reset() comes.
        buffers.push_back(std::make_unique<Buffer>(test::rampLe(1600, i)));
        wo::prepareHeader(device, &buffers.back()->header, sizeof(wo::WaveHeader));
        QCOMPARE(wo::write(device, &buffers.back()->header, sizeof(wo::WaveHeader)), int(wo::kOk));
    }
    // Playing: the first slice is in the file.
    QTRY_VERIFY(QFileInfo(path).size() > 44);
    QCOMPARE(wo::reset(device), int(wo::kOk));
    // Every buffer came back, in write order, before reset() returned.
    QCOMPARE(log.count(wo::kMsgDone), 5);
    {
        std::lock_guard lock(log.mutex);
        // messages[0] is the open message, so buffer i's done message sits at index i + 1.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(log.messages[size_t(i) + 1].second, &buffers[size_t(i)]->header);
    }
    // The device plays again after a reset.
    Buffer after(test::rampLe(160, 9));
    wo::prepareHeader(device, &after.header, sizeof after.header);
    QCOMPARE(wo::write(device, &after.header, sizeof after.header), int(wo::kOk));
    QTRY_COMPARE_WITH_TIMEOUT(log.count(wo::kMsgDone), 6, 5000);
    QCOMPARE(wo::close(device), int(wo::kOk));

    test::Wav wav;
    QString error;
    QVERIFY2(test::readWav(path, &wav, &error), qPrintable(error));
    // The last 320 bytes (160 samples) are the buffer written after the reset.
    QVERIFY(wav.data.endsWith(after.data));
    // What comes before it must be a leading part of the first buffer only: reset dropped the rest
    // of it and never started the other four.
    QVERIFY(buffers[0]->data.startsWith(wav.data.left(wav.data.size() - after.data.size())));
}

// Each row breaks one rule of 16-bit PCM: float tag 3, 8-bit samples, six channels, or a rate of
// 0.
void TestWaveOut::formatsOtherThan16BitPcmAreRefused_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("rate");
    QTest::newRow("float") << 3 << 1 << 32 << 8000;
    QTest::newRow("8-bit") << 1 << 1 << 8 << 8000;
    QTest::newRow("six channels") << 1 << 6 << 16 << 8000;
    QTest::newRow("no rate") << 1 << 1 << 16 << 0;
}

void TestWaveOut::formatsOtherThan16BitPcmAreRefused()
{
    QFETCH(int, tag);
    QFETCH(int, channels);
    QFETCH(int, bits);
    QFETCH(int, rate);
    // Block align from channels and bits: six channels × 16 / 8 = 12, so that row claims 8000 × 12
    // = 96000 bytes per second; the float row gives 4 and 32000.
    const auto align = static_cast<std::uint16_t>(channels * bits / 8);
    const wo::WaveFormat f{static_cast<std::uint16_t>(tag), static_cast<std::uint16_t>(channels),
                           static_cast<std::uint32_t>(rate), static_cast<std::uint32_t>(rate) * align, align,
                           static_cast<std::uint16_t>(bits), 0};
    // Preset to a non-null value so the check below proves that a failed open() writes nullptr
    // into the handle.
    wo::DeviceHandle device = reinterpret_cast<wo::DeviceHandle>(1);
    QCOMPARE(wo::open(&device, &f, nullptr, 0, "null"), int(wo::kBadFormat));
    QCOMPARE(device, nullptr);
}

void TestWaveOut::unknownOutputIsRefused()
{
    wo::DeviceHandle device = nullptr;
    std::string error;
    // A back-end name that is neither null nor file: is refused, and the error text quotes it.
    QCOMPARE(wo::open(&device, &kVoice, nullptr, 0, "speaker", &error), int(wo::kBadDevice));
    QCOMPARE(device, nullptr);
    QVERIFY(error.find("speaker") != std::string::npos);
    // A file output whose folder does not exist fails at open(), not at the first write, and the
    // error names the file.
    const std::string unwritable = "file:" + m_dir.filePath(QStringLiteral("no/such/folder/x.wav")).toStdString();
    QCOMPARE(wo::open(&device, &kVoice, nullptr, 0, unwritable.c_str(), &error), int(wo::kBadDevice));
    QVERIFY(error.find("x.wav") != std::string::npos);
}

QTEST_GUILESS_MAIN(TestWaveOut)
#include "tst_wave_out.moc"
