// Push-to-talk devices through the Linux input layer: what cannot be opened is told in plain
// words, and a real (virtual, made through uinput) foot pedal is listed, read and taken up again
// after it was unplugged.
#include "messages.h"
#include "ptt_input_device.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace vorlink;
using namespace Qt::StringLiterals;

namespace {

// A foot pedal with one button, BTN_0, made by the kernel through uinput.
class VirtualPedal {
public:
    // Builds a libevdev description with key events for the codes BTN_0 and BTN_1, then has the
    // kernel create a uinput device from it; if creation fails, m_uinput stays null and ok()
    // reports false.
    VirtualPedal()
    {
        libevdev *dev = libevdev_new();
        libevdev_set_name(dev, "VorLink Test Pedal");
        libevdev_enable_event_type(dev, EV_KEY);
        libevdev_enable_event_code(dev, EV_KEY, BTN_0, nullptr);
        libevdev_enable_event_code(dev, EV_KEY, BTN_1, nullptr);
        // With LIBEVDEV_UINPUT_OPEN_MANAGED, libevdev opens /dev/uinput itself; the description in
        // dev only serves as a template, so it is freed right after, whether or not creation
        // worked.
        if (libevdev_uinput_create_from_device(dev, LIBEVDEV_UINPUT_OPEN_MANAGED, &m_uinput) != 0)
            m_uinput = nullptr;
        libevdev_free(dev);
    }
    // Destroying the uinput device removes its node, which is how the test unplugs the pedal.
    ~VirtualPedal()
    {
        if (m_uinput)
            libevdev_uinput_destroy(m_uinput);
    }
    bool ok() const { return m_uinput != nullptr; }
    // The /dev/input event node the kernel gave the new device; the test matches it against the
    // listed devices and against the node seen after replugging.
    QString node() const { return QString::fromLocal8Bit(libevdev_uinput_get_devnode(m_uinput)); }
    // Writes one key event followed by SYN_REPORT, so the reader gets each change as its own
    // report; value follows evdev: 1 down, 2 kernel repeat, 0 up.
    void button(int code, int value)
    {
        libevdev_uinput_write_event(m_uinput, EV_KEY, uint(code), value);
        libevdev_uinput_write_event(m_uinput, EV_SYN, SYN_REPORT, 0);
    }

private:
    libevdev_uinput *m_uinput = nullptr;
};

// Opens and closes /dev/uinput read-write only to learn whether a virtual device can be made here;
// virtualPedal skips instead of failing when it cannot.
bool uinputUsable()
{
    const int fd = ::open("/dev/uinput", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

class TestPttInputDevice : public QObject {
    Q_OBJECT
private slots:
    // English is the default, so the expected texts hold; openFailuresAreTold switches the
    // language per row.
    void initTestCase() { Messages::setLanguage(u"en"_s); }

    // Each row gives an errno, the language set while formatting, and the full text expected for
    // the same by-id path.
    void openFailuresAreTold_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::newRow("no permission")
            << EACCES << u"en"_s
            << u"No permission to read /dev/input/by-id/usb-Pedal-event-kbd. Allow it with the "
               "udev rule in the README, section \"Push-to-talk devices\"."_s;
        QTest::newRow("no permission, Chinese")
            << EACCES << u"zh"_s
            << u"没有读取 /dev/input/by-id/usb-Pedal-event-kbd 的权限。请按 README 中“Push-to-talk devices”一节的 udev 规则授权。"_s;
        QTest::newRow("unplugged") << ENODEV << u"en"_s << u"/dev/input/by-id/usb-Pedal-event-kbd is not connected."_s;
        QTest::newRow("something else")
            << ENOTTY << u"en"_s
            << u"/dev/input/by-id/usb-Pedal-event-kbd cannot be read as an input device: Inappropriate ioctl for device"_s;
    }

    void openFailuresAreTold()
    {
        QFETCH(int, error);
        QFETCH(QString, language);
        QFETCH(QString, text);
        // The language is set back to English before QCOMPARE, because a failing compare returns
        // from the test at once and would leave later tests in the other language.
        Messages::setLanguage(language);
        const QString told = PttInputDevice::openErrorText(u"/dev/input/by-id/usb-Pedal-event-kbd"_s, error);
        Messages::setLanguage(u"en"_s);
        QCOMPARE(told, text);
    }

    void pathThatFailsToOpen_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("ending");
        QTest::newRow("absent") << false << u" is not connected."_s;
        QTest::newRow("not an input device")
            << true << u" cannot be read as an input device: Inappropriate ioctl for device"_s;
    }

    // An absent path and an existing empty regular file both fail to open as an input device; the
    // expected ending follows the path itself, and statusChanged must fire at least once.
    void pathThatFailsToOpen()
    {
        QFETCH(bool, exists);
        QFETCH(QString, ending);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"event7"_s);
        if (exists) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        PttInputDevice device;
        QSignalSpy changed(&device, &PttInputDevice::statusChanged);
        device.setPath(path);
        QVERIFY(!device.isOpen());
        QCOMPARE(device.errorText(), path + ending);
        QVERIFY(changed.count() >= 1);
        // Nothing chosen, nothing told.
        device.setPath(QString());
        QCOMPARE(device.errorText(), QString());
    }

    // A by-id symlink that points at a plain file is not an input device, so listing that
    // directory yields nothing; codeName gives the kernel's constant name for a code.
    void listingSkipsWhatIsNoInputDevice()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(u"by-id"_s));
        QFile plain(dir.filePath(u"event0"_s));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QVERIFY(QFile::link(dir.filePath(u"event0"_s), dir.filePath(u"by-id/usb-Fake-event-kbd"_s)));
        QCOMPARE(PttInputDevice::listDevices(dir.path()).size(), 0);
        QCOMPARE(PttInputDevice::codeName(BTN_0), u"BTN_0"_s);
        QCOMPARE(PttInputDevice::codeName(KEY_F13), u"KEY_F13"_s);
    }

    void virtualPedal()
    {
        if (!uinputUsable())
            QSKIP("/dev/uinput is absent or not writable here: no virtual input device can be made");
        // Held through unique_ptr so that reset() can unplug the pedal and a new one can replug it
        // later in the test.
        auto pedal = std::make_unique<VirtualPedal>();
        QVERIFY(pedal->ok());
        const QString node = pedal->node();
        QVERIFY(!node.isEmpty());
        // Listed by its name.
        QTRY_VERIFY(
            std::any_of(PttInputDevice::listDevices().cbegin(), PttInputDevice::listDevices().cend(),
                        [&](const PttDeviceInfo &d) { return d.node == node && d.name == u"VorLink Test Pedal"_s; }));

        PttInputDevice device;
        int presses = 0, releases = 0;
        QList<int> downs;
        connect(&device, &PttInputDevice::pressed, this, [&] { ++presses; });
        connect(&device, &PttInputDevice::released, this, [&] { ++releases; });
        connect(&device, &PttInputDevice::keyDown, this, [&](int code) { downs << code; });
        device.setCode(BTN_0);
        device.setPath(node);
        QTRY_VERIFY(device.isOpen());
        QCOMPARE(device.deviceName(), u"VorLink Test Pedal"_s);

        // A hold with the kernel's repeats, then the other button as the marker.
        pedal->button(BTN_0, 1);
        pedal->button(BTN_0, 2);
        pedal->button(BTN_0, 2);
        pedal->button(BTN_0, 0);
        pedal->button(BTN_1, 1);
        pedal->button(BTN_1, 0);
        QTRY_COMPARE(downs, (QList<int>{BTN_0, BTN_1}));
        QCOMPARE(presses, 1);
        QCOMPARE(releases, 1);

        // Unplugged while held: released, told, and taken up again when it is back.
        pedal->button(BTN_0, 1);
        QTRY_COMPARE(presses, 2);
        // Destroying the pedal while BTN_0 is down must close the device, emit the missing release
        // (releases goes to 2) and leave an error text.
        pedal.reset();
        QTRY_VERIFY(!device.isOpen());
        QCOMPARE(releases, 2);
        QVERIFY(!device.errorText().isEmpty());
        pedal = std::make_unique<VirtualPedal>();
        QVERIFY(pedal->ok());
        // Reopening is by path, so the rest of the test only holds if the kernel reuses the node.
        if (pedal->node() != node)
            QSKIP("the kernel gave the pedal another node on its return");
        // The device retries every kRetryMs; three periods plus five seconds of slack bound the
        // wait.
        QTRY_VERIFY_WITH_TIMEOUT(device.isOpen(), 3 * PttInputDevice::kRetryMs + 5000);
        pedal->button(BTN_0, 1);
        QTRY_COMPARE(presses, 3);
    }
};

QTEST_MAIN(TestPttInputDevice)
#include "tst_ptt_input_device.moc"
