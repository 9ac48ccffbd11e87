/*
 * Holds the one shared set of global push-to-talk inputs. The constructor reads the key, its shown
 * name, the device path and its talk code from the settings, and each setter writes the setting
 * and applies it at once. How many talk screens listen and whether a key is being chosen together
 * decide, in applyActive, whether the key is active. Both inputs' statusChanged signals come out
 * as changed.
 */
#include "ptt_inputs.h"

#include "global_ptt_key.h"
#include "ptt_input_device.h"
#include "settings_store.h"

#include <QCoreApplication>
#include <QPointer>

namespace vorlink {

namespace {

QString stored(const char *key)
{
    return SettingsStore::read(QString::fromLatin1(key)).value_or(QString());
}

// An empty value removes the setting instead of storing an empty string, so a cleared choice reads
// back as absent.
void store(const char *key, const QString &value)
{
    if (value.isEmpty())
        SettingsStore::remove(QString::fromLatin1(key));
    else
        SettingsStore::write(QString::fromLatin1(key), value);
}

} // namespace

PttInputs *PttInputs::instance()
{
    // QPointer turns null if the object is destroyed with the application object, so a later call
    // creates a new one instead of returning a dangling pointer.
    static QPointer<PttInputs> inputs;
    if (!inputs)
        inputs = new PttInputs(QCoreApplication::instance());
    return inputs;
}

PttInputs::PttInputs(QObject *parent)
    : QObject(parent)
    , m_key(new GlobalPttKey(this))
    , m_device(new PttInputDevice(this))
{
    m_keyName = stored(kKeyNameKey);
    m_key->setKeysym(stored(kKeyKey).toUInt());
    m_device->setCode(stored(kDeviceCodeKey).toInt());
    m_device->setPath(stored(kDeviceKey));
    connect(m_key, &GlobalPttKey::statusChanged, this, &PttInputs::changed);
    connect(m_device, &PttInputDevice::statusChanged, this, &PttInputs::changed);
}

void PttInputs::setGlobalKey(quint32 keysym, const QString &name)
{
    m_keyName = keysym ? name : QString();
    store(kKeyKey, keysym ? QString::number(keysym) : QString());
    store(kKeyNameKey, m_keyName);
    m_key->setKeysym(keysym);
    // Tell a conflict now, not only when a talk screen opens.
    if (keysym && !m_key->isActive())
        m_key->probe();
    emit changed();
}

void PttInputs::setDevice(const QString &path, int code)
{
    store(kDeviceKey, path);
    // A code is stored only together with a device: with no path or with code 0 the setting is
    // removed, e.g. setDevice("", 30) clears both path and code.
    store(kDeviceCodeKey, path.isEmpty() || code == 0 ? QString() : QString::number(code));
    m_device->setCode(path.isEmpty() ? 0 : code);
    m_device->setPath(path);
    emit changed();
}

void PttInputs::acquire()
{
    ++m_listeners;
    applyActive();
}

void PttInputs::release()
{
    // An unmatched release leaves the count at zero instead of going negative, which would keep
    // the key inactive after the next acquire.
    if (m_listeners > 0)
        --m_listeners;
    applyActive();
}

void PttInputs::setChoosing(bool choosing)
{
    m_choosing = choosing;
    applyActive();
}

void PttInputs::applyActive()
{
    // Active only while at least one talk screen has acquired and no key is being chosen.
    m_key->setActive(m_listeners > 0 && !m_choosing);
}

} // namespace vorlink
