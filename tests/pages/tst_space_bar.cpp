// Holding the space bar on the X server, with its real auto-repeat, while every core is busy:
// one press and one release of the push-to-talk button, however the repeats arrive.
#include "cpu_load.h"
#include "poc_widgets.h"

#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace vorlink;

namespace {

// Forwards the key events of a window to a SpaceBarHold and counts what arrives raw.
class KeyWindow : public QWidget {
public:
    explicit KeyWindow(SpaceBarHold *hold) : m_hold(hold) { setFocusPolicy(Qt::StrongFocus); }
    int rawSpacePresses = 0;
    bool sawMarker = false;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Space)
            ++rawSpacePresses;
        if (event->key() == Qt::Key_A)
            sawMarker = true;
        m_hold->keyPress(event);
    }
    void keyReleaseEvent(QKeyEvent *event) override { m_hold->keyRelease(event); }

private:
    SpaceBarHold *m_hold;
};

// The keycode that the server's keyboard map gives to `keysym`, 0 when none does.
xcb_keycode_t keycodeOf(xcb_connection_t *c, xcb_keysym_t keysym)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t *map =
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr);
    if (!map)
        return 0;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
    xcb_keycode_t found = 0;
    for (int i = 0; i < count && !found; ++i)
        for (int j = 0; j < map->keysyms_per_keycode; ++j)
            if (syms[i * map->keysyms_per_keycode + j] == keysym)
                found = xcb_keycode_t(setup->min_keycode + i);
    std::free(map);
    return found;
}

void fakeKey(xcb_connection_t *c, uint8_t type, xcb_keycode_t key)
{
    xcb_test_fake_input(c, type, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c);
}

} // namespace

class TestSpaceBar : public QObject {
    Q_OBJECT
private slots:
    void oneHoldIsOnePressOnABusyMachine();
};

void TestSpaceBar::oneHoldIsOnePressOnABusyMachine()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        QSKIP("needs an X server");
    xcb_connection_t *c = x11->connection();
    const xcb_keycode_t space = keycodeOf(c, 0x20);
    const xcb_keycode_t marker = keycodeOf(c, 0x61);
    QVERIFY(space && marker);
    // The server repeats held keys.
    const uint32_t on = XCB_AUTO_REPEAT_MODE_ON;
    xcb_change_keyboard_control(c, XCB_KB_AUTO_REPEAT_MODE, &on);

    SpaceBarHold hold;
    int presses = 0;
    int releases = 0;
    connect(&hold, &SpaceBarHold::pressed, this, [&] { ++presses; });
    connect(&hold, &SpaceBarHold::released, this, [&] { ++releases; });
    KeyWindow window(&hold);
    window.resize(200, 100);
    window.show();
    window.activateWindow();
    window.setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    {
        vorlink::test::CpuLoad load(std::chrono::seconds(6));
        fakeKey(c, XCB_KEY_PRESS, space);
        // Time must pass: the hold lasts until the server's repeats have come in numbers, long
        // past the repeat delay (about one and a half seconds of repeating at the usual rate).
        QTRY_VERIFY_WITH_TIMEOUT(window.rawSpacePresses >= 40, 10000);
        fakeKey(c, XCB_KEY_RELEASE, space);
        QTRY_COMPARE_WITH_TIMEOUT(releases, 1, 10000);
    }
    // The marker key comes after everything the hold produced.
    fakeKey(c, XCB_KEY_PRESS, marker);
    fakeKey(c, XCB_KEY_RELEASE, marker);
    QTRY_VERIFY_WITH_TIMEOUT(window.sawMarker, 10000);
    QVERIFY2(window.rawSpacePresses > 5, qPrintable(QString::number(window.rawSpacePresses))); // it did repeat
    QCOMPARE(presses, 1);
    QCOMPARE(releases, 1);
}

QTEST_MAIN(TestSpaceBar)
#include "tst_space_bar.moc"
