#pragma once
// The console's global push-to-talk inputs: the global key and the push-to-talk device, as chosen
// in the settings (stored in the settings file, applied at once). The key is grabbed only while a
// talk screen listens (acquire/release), so that it is the other programs' when no talk screen is
// open; the device is read whenever one is chosen, since reading it takes nothing from anyone.
// Thread: UI thread.

#include <QObject>
#include <QString>

namespace vorlink {

class GlobalPttKey;
class PttInputDevice;

class PttInputs : public QObject {
    Q_OBJECT
public:
    // Settings file keys.
    static constexpr const char *kKeyKey = "ptt_global_key";
    static constexpr const char *kKeyNameKey = "ptt_global_key_name";
    static constexpr const char *kDeviceKey = "ptt_device";
    static constexpr const char *kDeviceCodeKey = "ptt_device_code";

    // Created on first use from the settings file.
    static PttInputs *instance();

    GlobalPttKey *key() const { return m_key; }
    PttInputDevice *device() const { return m_device; }

    // The global key by X keysym and a name to show; 0 clears it.
    void setGlobalKey(quint32 keysym, const QString &name);
    QString globalKeyName() const { return m_keyName; }
    // The device (empty path: none) and its talk button.
    void setDevice(const QString &path, int code);

    void acquire();
    void release();
    int listeners() const { return m_listeners; }
    // While the key is being chosen it is not grabbed, so that it reaches the settings.
    void setChoosing(bool choosing);

Q_SIGNALS:
    void changed();

private:
    explicit PttInputs(QObject *parent);
    void applyActive();

    GlobalPttKey *m_key;
    PttInputDevice *m_device;
    QString m_keyName;
    int m_listeners = 0;
    bool m_choosing = false;
};

} // namespace vorlink
