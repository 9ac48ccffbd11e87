#pragma once
// A push-to-talk input device (a foot pedal, a USB push-to-talk button) read through the Linux
// input layer with libevdev. The device is opened read-only and not grabbed, so whatever else
// reads it still does. One of its keys or buttons is the talk button: its down (value 1) is a
// press and its up (value 0) a release; the kernel's repeat (value 2) is ignored.
//
// A device that goes away (unplugged) is retried every few seconds and taken up again when it is
// back. A device that cannot be opened for lack of permission is told by errorText(), which
// names the device and points to the README's section on the udev rule.
// Thread: UI thread.

#include <QList>
#include <QObject>
#include <QString>

class QSocketNotifier;
class QTimer;
struct libevdev;

namespace vorlink {

struct PttDeviceInfo {
    QString name;
    // /dev/input/by-id/... when the device has such a name (it survives replugging), else the
    // event node.
    QString path;
    QString node;
};

class PttInputDevice : public QObject {
    Q_OBJECT
public:
    static constexpr int kRetryMs = 2000;

    explicit PttInputDevice(QObject *parent = nullptr);
    ~PttInputDevice() override;

    // The event devices under `dir` that have keys or buttons, by name.
    static QList<PttDeviceInfo> listDevices(const QString &dir = QStringLiteral("/dev/input"));
    // The key or button name of an input event code ("BTN_0", "KEY_F13").
    static QString codeName(int code);
    // What the settings say when `path` cannot be opened with `error` (an errno value).
    static QString openErrorText(const QString &path, int error);

    // The device to read; empty for none. A change closes the old one at once.
    void setPath(const QString &path);
    QString path() const { return m_path; }
    // The key or button code that talks; 0 for none (every key is still reported by keyEvent).
    void setCode(int code) { m_code = code; }
    int code() const { return m_code; }

    bool isOpen() const { return m_dev != nullptr; }
    bool isHeld() const { return m_held; }
    QString deviceName() const { return m_name; }
    // Why the device is not open (empty when it is, or when none is chosen).
    QString errorText() const { return m_error; }
    int errorCode() const { return m_errno; }

Q_SIGNALS:
    void pressed();
    void released();
    // Any key or button going down (for choosing the talk button).
    void keyDown(int code);
    void statusChanged();

private:
    void open();
    void close();
    void readEvents();
    void fail(int error);

    QString m_path;
    QString m_name;
    int m_code = 0;
    int m_fd = -1;
    libevdev *m_dev = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_retry = nullptr;
    bool m_held = false;
    QString m_error;
    int m_errno = 0;
};

} // namespace vorlink
