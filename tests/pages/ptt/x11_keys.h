#pragma once
// What the push-to-talk tests do on the X server: keys pressed through XTest, a second client
// connection that competes for grabs, the lock modifiers, a count of the raw key events the
// program receives, and busy cores.
// Thread: the test's (UI) thread.

#include "cpu_load.h"
#include "global_ptt_key.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace vorlink::test {

constexpr quint32 kF9 = 0xffc6;
constexpr quint32 kF10 = 0xffc7;
constexpr quint32 kF11 = 0xffc8;
constexpr quint32 kNumLock = 0xff7f;
constexpr quint32 kCapsLock = 0xffe5;
constexpr quint32 kLetterA = 0x61;

inline xcb_connection_t *qtConnection()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

inline xcb_window_t rootOf(xcb_connection_t *c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

inline void fakeKey(uint8_t type, quint32 keysym)
{
    xcb_connection_t *c = qtConnection();
    xcb_test_fake_input(c, type, keycodeForKeysym(c, keysym), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c);
}

inline void tapKey(quint32 keysym)
{
    fakeKey(XCB_KEY_PRESS, keysym);
    fakeKey(XCB_KEY_RELEASE, keysym);
}

// The modifier state of the keyboard as the server has it now.
inline quint16 modifierState()
{
    xcb_connection_t *c = qtConnection();
    xcb_query_pointer_reply_t *reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, rootOf(c)), nullptr);
    const quint16 mask = reply ? reply->mask : 0;
    std::free(reply);
    return mask;
}

inline void autoRepeatOn()
{
    xcb_connection_t *c = qtConnection();
    const uint32_t on = XCB_AUTO_REPEAT_MODE_ON;
    xcb_change_keyboard_control(c, XCB_KB_AUTO_REPEAT_MODE, &on);
    xcb_flush(c);
}

// Another program on the same display: a client connection of its own.
class OtherClient {
public:
    OtherClient()
        : m_c(xcb_connect(nullptr, nullptr))
    {
    }
    ~OtherClient() { xcb_disconnect(m_c); }
    bool ok() const { return !xcb_connection_has_error(m_c); }
    // Grabs `keysym` with no modifiers on the root window; false when the server refuses.
    bool grab(quint32 keysym)
    {
        const xcb_keycode_t code = keycodeForKeysym(m_c, keysym);
        xcb_generic_error_t *error = xcb_request_check(
            m_c, xcb_grab_key_checked(m_c, 0, rootOf(m_c), 0, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return error == nullptr;
    }
    void ungrab(quint32 keysym)
    {
        xcb_ungrab_key(m_c, keycodeForKeysym(m_c, keysym), rootOf(m_c), 0);
        sync();
    }

private:
    void sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }
    xcb_connection_t *m_c;
};

// Counts the key presses of one key that reach the program, before anything else sees them.
class RawKeyCounter : public QAbstractNativeEventFilter {
public:
    explicit RawKeyCounter(quint32 keysym)
        : m_code(keycodeForKeysym(qtConnection(), keysym))
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~RawKeyCounter() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        const auto *e = static_cast<const xcb_key_press_event_t *>(message);
        if (type == "xcb_generic_event_t" && (e->response_type & 0x7f) == XCB_KEY_PRESS && e->detail == m_code)
            ++presses;
        return false;
    }
    int presses = 0;

private:
    xcb_keycode_t m_code;
};

} // namespace vorlink::test
