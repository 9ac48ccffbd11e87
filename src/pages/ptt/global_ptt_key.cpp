#include "global_ptt_key.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace vorlink {

namespace {

constexpr quint32 kNumLockKeysym = 0xff7f;

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template<typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

xcb_connection_t *x11Connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The modifier bit that Num Lock sets; Mod2 on nearly every keyboard map.
quint16 numLockMask(xcb_connection_t *c)
{
    const quint8 numLock = keycodeForKeysym(c, kNumLockKeysym);
    Reply<xcb_get_modifier_mapping_reply_t> map(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (!map || numLock == 0)
        return XCB_MOD_MASK_2;
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(map.get());
    const int perModifier = map->keycodes_per_modifier;
    for (int mod = 0; mod < 8; ++mod)
        for (int i = 0; i < perModifier; ++i)
            if (codes[mod * perModifier + i] == numLock)
                return quint16(1u << mod);
    return XCB_MOD_MASK_2;
}

} // namespace

quint8 keycodeForKeysym(xcb_connection_t *c, quint32 keysym)
{
    if (!c || keysym == 0)
        return 0;
    const xcb_setup_t *setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> map(
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, quint8(count)), nullptr));
    if (!map || map->keysyms_per_keycode == 0)
        return 0;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map.get());
    // The key whose unshifted symbol it is comes first; any level will do otherwise.
    for (int level = 0; level < map->keysyms_per_keycode; ++level)
        for (int i = 0; i < count; ++i)
            if (syms[i * map->keysyms_per_keycode + level] == keysym)
                return quint8(setup->min_keycode + i);
    return 0;
}

GlobalPttKey::GlobalPttKey(QObject *parent)
    : QObject(parent)
{
    if (!available())
        m_status = Status::Unavailable;
    m_connection = x11Connection();
    if (m_connection) {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
}

GlobalPttKey::~GlobalPttKey()
{
    // At the application's end the connection is closing anyway, grabs and all.
    if (!QCoreApplication::instance())
        return;
    ungrab();
    if (m_connection)
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool GlobalPttKey::available()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") && x11Connection();
}

void GlobalPttKey::setKeysym(quint32 keysym)
{
    if (keysym == m_keysym)
        return;
    m_keysym = keysym;
    regrab();
}

void GlobalPttKey::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    regrab();
}

GlobalPttKey::Status GlobalPttKey::probe()
{
    if (!m_connection)
        return Status::Unavailable;
    if (m_keysym == 0)
        return Status::Off;
    if (m_grabbed)
        return Status::Grabbed;
    const quint8 keycode = keycodeForKeysym(m_connection, m_keysym);
    if (keycode == 0)
        return Status::NoKey;
    m_keycode = keycode;
    const bool ok = grab(keycode);
    const Status found = ok ? Status::Grabbed : Status::Conflict;
    if (!m_active || !ok)
        ungrab();
    setStatus(m_active ? found : (ok ? Status::Off : Status::Conflict));
    return found;
}

void GlobalPttKey::regrab()
{
    ungrab();
    if (!m_connection) {
        setStatus(Status::Unavailable);
        return;
    }
    if (m_keysym == 0 || !m_active) {
        setStatus(Status::Off);
        return;
    }
    const quint8 keycode = keycodeForKeysym(m_connection, m_keysym);
    if (keycode == 0) {
        setStatus(Status::NoKey);
        return;
    }
    m_keycode = keycode;
    if (grab(keycode)) {
        setStatus(Status::Grabbed);
    } else {
        ungrab();
        setStatus(Status::Conflict);
    }
}

bool GlobalPttKey::grab(quint8 keycode)
{
    const quint16 numLock = numLockMask(m_connection);
    const quint16 combinations[] = {0, XCB_MOD_MASK_LOCK, numLock, quint16(XCB_MOD_MASK_LOCK | numLock)};
    xcb_void_cookie_t cookies[std::size(combinations)];
    for (size_t i = 0; i < std::size(combinations); ++i)
        cookies[i] = xcb_grab_key_checked(m_connection, 0, m_root, combinations[i], keycode, XCB_GRAB_MODE_ASYNC,
                                          XCB_GRAB_MODE_ASYNC);
    // Every grab is made (and later released) as one; the server may refuse some of them.
    m_grabbed = true;
    bool ok = true;
    for (xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
            ok = false; // BadAccess: another client grabbed this key with these modifiers
            std::free(error);
        }
    }
    return ok;
}

void GlobalPttKey::ungrab()
{
    m_releasePending = false;
    if (m_held) {
        m_held = false;
        emit released();
    }
    if (!m_grabbed || !m_connection)
        return;
    m_grabbed = false;
    // Only our own grabs go: a release of a combination another client holds is ignored by the
    // server.
    const quint16 numLock = numLockMask(m_connection);
    const quint16 combinations[] = {0, XCB_MOD_MASK_LOCK, numLock, quint16(XCB_MOD_MASK_LOCK | numLock)};
    for (quint16 mods : combinations)
        xcb_ungrab_key(m_connection, m_keycode, m_root, mods);
    xcb_flush(m_connection);
}

void GlobalPttKey::keyPressed(quint32 time)
{
    // The server's repeat comes as a release and a press with one timestamp.
    if (time == m_releaseTime && (m_releasePending || !m_held)) {
        m_releasePending = false;
        return;
    }
    if (!m_held) {
        m_held = true;
        emit pressed();
    }
}

void GlobalPttKey::keyReleased(quint32 time)
{
    if (!m_held || keyDownOnServer())
        return; // a repeat handled while the key is still held
    // Up now, but this may still be a repeat handled late: its press, with the same time, may be
    // among the events read with it. Those are handled before a queued call runs.
    m_releaseTime = time;
    if (m_releasePending)
        return;
    m_releasePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_releasePending)
                return;
            m_releasePending = false;
            m_held = false;
            emit released();
        },
        Qt::QueuedConnection);
}

void GlobalPttKey::setStatus(Status status)
{
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged();
}

bool GlobalPttKey::keyDownOnServer() const
{
    Reply<xcb_query_keymap_reply_t> reply(
        xcb_query_keymap_reply(m_connection, xcb_query_keymap(m_connection), nullptr));
    return reply && ((reply->keys[m_keycode / 8] >> (m_keycode % 8)) & 1);
}

bool GlobalPttKey::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (!m_grabbed || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    const uint8_t type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    const auto *key = static_cast<const xcb_key_press_event_t *>(message);
    // Our grab reports on the root window; the same key typed into one of our own windows
    // without the grab (none is made while choosing the key) is the window's.
    if (key->detail != m_keycode || key->event != m_root)
        return false;
    if (type == XCB_KEY_PRESS)
        keyPressed(key->time);
    else
        keyReleased(key->time);
    return true;
}

} // namespace vorlink
