// The global push-to-talk key on a real X server, with another window holding the focus: one hold
// is one press and one release (also through the server's auto-repeat on a busy machine and with
// the lock keys on), a key another program holds is a conflict, and a key given up is free again.
#include "global_ptt_key.h"
#include "x11_keys.h"

#include <QTest>
#include <QWidget>

using namespace vorlink;
using namespace vorlink::test;

namespace {

// A window of the test that has the focus; it sees the marker key.
class FocusWindow : public QWidget {
public:
    FocusWindow() { setFocusPolicy(Qt::StrongFocus); }
    bool sawMarker = false;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_A)
            sawMarker = true;
    }
};

} // namespace

class TestGlobalPttKey : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!qtConnection())
            QSKIP("needs an X server");
        QVERIFY(GlobalPttKey::available());
        autoRepeatOn();
    }

    void oneHoldFromAnotherWindow_data()
    {
        QTest::addColumn<quint32>("lock");
        QTest::addColumn<bool>("longHoldUnderLoad");
        QTest::newRow("tap, handled after its release") << quint32(0) << false;
        QTest::newRow("short hold") << quint32(0) << false;
        QTest::newRow("long hold, repeating, busy machine") << quint32(0) << true;
        QTest::newRow("Num Lock on") << kNumLock << false;
        QTest::newRow("Caps Lock on") << kCapsLock << false;
        QTest::newRow("Num Lock on, long hold") << kNumLock << true;
    }

    void oneHoldFromAnotherWindow()
    {
        QFETCH(quint32, lock);
        QFETCH(bool, longHoldUnderLoad);
        FocusWindow other;
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));

        GlobalPttKey key;
        key.setKeysym(kF9);
        key.setActive(true);
        QCOMPARE(key.status(), GlobalPttKey::Status::Grabbed);
        int presses = 0;
        int releases = 0;
        connect(&key, &GlobalPttKey::pressed, this, [&] { ++presses; });
        connect(&key, &GlobalPttKey::released, this, [&] { ++releases; });
        RawKeyCounter raw(kF9);

        const quint16 lockBit = lock == kNumLock ? XCB_MOD_MASK_2 : XCB_MOD_MASK_LOCK;
        if (lock) {
            tapKey(lock);
            QTRY_VERIFY(modifierState() & lockBit);
        }
        {
            std::unique_ptr<CpuLoad> load;
            if (longHoldUnderLoad)
                load = std::make_unique<CpuLoad>(std::chrono::seconds(6));
            fakeKey(XCB_KEY_PRESS, kF9);
            if (QByteArray(QTest::currentDataTag()).startsWith("tap"))
                fakeKey(XCB_KEY_RELEASE, kF9);
            QTRY_COMPARE_WITH_TIMEOUT(presses, 1, 10000);
            // The hold lasts until the server's repeats have come in numbers.
            if (longHoldUnderLoad)
                QTRY_VERIFY_WITH_TIMEOUT(raw.presses >= 40, 10000);
            fakeKey(XCB_KEY_RELEASE, kF9);
            QTRY_COMPARE_WITH_TIMEOUT(releases, 1, 10000);
        }
        // The marker comes after everything the hold produced; the focused window never saw F9.
        tapKey(kLetterA);
        QTRY_VERIFY_WITH_TIMEOUT(other.sawMarker, 10000);
        if (lock) {
            tapKey(lock);
            QTRY_VERIFY(!(modifierState() & lockBit));
        }
        if (longHoldUnderLoad)
            QVERIFY2(raw.presses > 5, qPrintable(QString::number(raw.presses))); // it did repeat
        QCOMPARE(presses, 1);
        QCOMPARE(releases, 1);
        QVERIFY(!key.isHeld());
    }

    void keyHeldByAnotherProgramIsAConflict()
    {
        OtherClient otherProgram;
        QVERIFY(otherProgram.ok());
        QVERIFY(otherProgram.grab(kF10));
        GlobalPttKey key;
        key.setKeysym(kF10);
        // Asked before any talk screen listens (the settings), and when one does.
        QCOMPARE(key.probe(), GlobalPttKey::Status::Conflict);
        QCOMPARE(key.status(), GlobalPttKey::Status::Conflict);
        key.setActive(true);
        QCOMPARE(key.status(), GlobalPttKey::Status::Conflict);
        // Our partial grabs went with the refusal: the other program keeps its key, and when it
        // lets go, the key can be had.
        otherProgram.ungrab(kF10);
        QVERIFY(otherProgram.grab(kF10));
        otherProgram.ungrab(kF10);
        key.setKeysym(0);
        key.setKeysym(kF10);
        QCOMPARE(key.status(), GlobalPttKey::Status::Grabbed);
        QVERIFY(!otherProgram.grab(kF10));
    }

    void givingUpTheKeyFreesIt_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("another key chosen") << 0;
        QTest::newRow("key cleared") << 1;
        QTest::newRow("no talk screen listens") << 2;
        QTest::newRow("gone") << 3;
    }

    void givingUpTheKeyFreesIt()
    {
        QFETCH(int, how);
        OtherClient otherProgram;
        QVERIFY(otherProgram.ok());
        auto key = std::make_unique<GlobalPttKey>();
        key->setKeysym(kF9);
        key->setActive(true);
        QCOMPARE(key->status(), GlobalPttKey::Status::Grabbed);
        QVERIFY(!otherProgram.grab(kF9));
        switch (how) {
        case 0:
            key->setKeysym(kF11);
            QCOMPARE(key->status(), GlobalPttKey::Status::Grabbed);
            QVERIFY(!otherProgram.grab(kF11));
            break;
        case 1:
            key->setKeysym(0);
            QCOMPARE(key->status(), GlobalPttKey::Status::Off);
            break;
        case 2:
            key->setActive(false);
            QCOMPARE(key->status(), GlobalPttKey::Status::Off);
            break;
        default:
            key.reset();
            break;
        }
        QVERIFY(otherProgram.grab(kF9));
        otherProgram.ungrab(kF9);
    }

    void releaseWhileHeldWhenGivenUp()
    {
        // A key given up while held must not leave the talk screen transmitting.
        FocusWindow other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        GlobalPttKey key;
        key.setKeysym(kF9);
        key.setActive(true);
        int releases = 0;
        connect(&key, &GlobalPttKey::released, this, [&] { ++releases; });
        fakeKey(XCB_KEY_PRESS, kF9);
        QTRY_VERIFY(key.isHeld());
        key.setActive(false);
        QCOMPARE(releases, 1);
        // The key's own release, no longer ours, adds nothing.
        fakeKey(XCB_KEY_RELEASE, kF9);
        tapKey(kLetterA);
        QTRY_VERIFY_WITH_TIMEOUT(other.sawMarker, 10000);
        QCOMPARE(releases, 1);
    }
};

QTEST_MAIN(TestGlobalPttKey)
#include "tst_global_ptt_key.moc"
