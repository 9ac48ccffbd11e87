#pragma once
// The global push-to-talk key on X11: a passive grab of one key on the root window, so that the
// key talks whichever program has the focus. The grab is made once for each combination of the
// lock modifiers (Caps Lock, Num Lock), which the server otherwise counts as part of the key.
//
// A held key is repeated by the server as release/press pairs with one timestamp. A release is
// taken as real only when the key is up on the server when it is handled (the talk screen's space
// bar has the same rule), and even then only once the events read with it are handled and no
// press of the same time was among them; a press with the time of the last release is a repeat.
// So one hold gives one press and one release however late the events are handled, and a quick
// tap still gives both.
//
// Another program that already holds a grab of the key makes the server refuse ours: that is a
// conflict, reported by status(). Off X11 (Wayland) there is no global key at all.
// Thread: UI thread.

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QString>

struct xcb_connection_t;

namespace vorlink {

class GlobalPttKey : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    enum class Status {
        Off,         // no key chosen, or not active
        Grabbed,     // the key talks
        Conflict,    // another program holds the key
        NoKey,       // the keyboard has no key for the chosen symbol
        Unavailable, // not on X11
    };
    Q_ENUM(Status)

    explicit GlobalPttKey(QObject *parent = nullptr);
    ~GlobalPttKey() override;

    // Whether a global key can exist on this display at all.
    static bool available();

    // The key by its X keysym; 0 for none. A change releases the old grab at once.
    void setKeysym(quint32 keysym);
    quint32 keysym() const { return m_keysym; }
    // Grabbed only while active (while a talk screen listens).
    void setActive(bool active);
    bool isActive() const { return m_active; }
    bool isHeld() const { return m_held; }
    Status status() const { return m_status; }
    // The keycode grabbed, 0 when none.
    quint8 keycode() const { return m_keycode; }

    // Tries the grab once and lets it go again (unless active): Grabbed, Conflict or NoKey.
    Status probe();

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

Q_SIGNALS:
    void pressed();
    void released();
    void statusChanged();

private:
    void regrab();
    void ungrab();
    // Grabs the key with every lock combination; false when the server refused one of them.
    bool grab(quint8 keycode);
    void setStatus(Status status);
    bool keyDownOnServer() const;
    void keyPressed(quint32 time);
    void keyReleased(quint32 time);

    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
    quint32 m_keysym = 0;
    quint8 m_keycode = 0;
    bool m_grabbed = false;
    bool m_active = false;
    bool m_held = false;
    bool m_releasePending = false;
    quint32 m_releaseTime = 0;
    Status m_status = Status::Off;
};

// The keycode of `keysym` in the server's keyboard map, 0 when no key has it.
quint8 keycodeForKeysym(xcb_connection_t *connection, quint32 keysym);

} // namespace vorlink
