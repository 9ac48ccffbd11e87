/*
 * Builds the push-to-talk settings screen and keeps it in step with the shared PttInputs. Every
 * label and enabled state comes from updateTexts, which runs after each action and on each changed
 * signal. Choosing a key grabs this widget's keyboard and sets PttInputs to choosing, so the press
 * reaches keyPressEvent instead of the global grab. Choosing a device button listens to the
 * device's keyDown for one press. endChoosing undoes whichever choice is running and is called
 * before each new action, so at most one choice runs at a time.
 */
#include "ptt_settings_page.h"

#include "global_ptt_key.h"
#include "my_button.h"
#include "plain_label.h"
#include "ptt_input_device.h"
#include "ptt_inputs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QVBoxLayout>

namespace vorlink {

namespace {

QLabel *sectionTitle(QWidget *parent)
{
    auto *label = new QLabel(parent);
    QFont f = label->font();
    f.setPixelSize(16);
    f.setBold(true);
    label->setFont(f);
    return label;
}

QLabel *note(QWidget *parent, const QString &objectName)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The name shown for a key: Qt's own where it has one, else the X keysym.
QString keyName(const QKeyEvent *event)
{
    // A Qt key of 0 or one without a native name falls back to the keysym in hex, e.g. keysym
    // 0x1234 is shown as "0x1234".
    const QString name = event->key() ? QKeySequence(event->key()).toString(QKeySequence::NativeText) : QString();
    return name.isEmpty() ? QStringLiteral("0x%1").arg(event->nativeVirtualKey(), 0, 16) : name;
}

} // namespace

PttSettingsPage::PttSettingsPage(QWidget *parent)
    : BasePageWidgetState(parent)
    , m_inputs(PttInputs::instance())
{
    setObjectName(QStringLiteral("PttSettingsPage"));
    setFocusPolicy(Qt::StrongFocus);
    setShowBack(true);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("pttSettingsBody"));
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(12);

    m_keyTitle = sectionTitle(body);
    col->addWidget(m_keyTitle);
    auto *keyRow = new QHBoxLayout;
    m_keyValue = note(body, QStringLiteral("pttKeyValue"));
    keyRow->addWidget(m_keyValue, 1);
    m_chooseKey = new MyButton({.height = 36}, body);
    m_chooseKey->setObjectName(QStringLiteral("pttChooseKey"));
    connect(m_chooseKey, &QAbstractButton::clicked, this, &PttSettingsPage::chooseKey);
    keyRow->addWidget(m_chooseKey);
    m_clearKey = new MyButton({.height = 36}, body);
    m_clearKey->setObjectName(QStringLiteral("pttClearKey"));
    connect(m_clearKey, &QAbstractButton::clicked, this, &PttSettingsPage::clearKey);
    keyRow->addWidget(m_clearKey);
    col->addLayout(keyRow);
    m_keyStatus = note(body, QStringLiteral("pttKeyStatus"));
    col->addWidget(m_keyStatus);
    col->addSpacing(24);

    m_deviceTitle = sectionTitle(body);
    col->addWidget(m_deviceTitle);
    auto *deviceRow = new QHBoxLayout;
    m_devices = new QComboBox(body);
    m_devices->setObjectName(QStringLiteral("pttDevices"));
    // The combo box takes no focus, so the page keeps it and its keyPressEvent gets the chosen key
    // and Escape.
    m_devices->setFocusPolicy(Qt::NoFocus);
    // activated fires only on a user's choice, not on the setCurrentIndex in refreshDevices, so
    // rebuilding the list does not store the device again.
    connect(m_devices, &QComboBox::activated, this, &PttSettingsPage::selectDevice);
    deviceRow->addWidget(m_devices, 1);
    m_refresh = new MyButton({.height = 36}, body);
    m_refresh->setObjectName(QStringLiteral("pttRefresh"));
    connect(m_refresh, &QAbstractButton::clicked, this, &PttSettingsPage::refreshDevices);
    deviceRow->addWidget(m_refresh);
    col->addLayout(deviceRow);
    auto *buttonRow = new QHBoxLayout;
    m_buttonValue = note(body, QStringLiteral("pttButtonValue"));
    buttonRow->addWidget(m_buttonValue, 1);
    m_chooseButton = new MyButton({.height = 36}, body);
    m_chooseButton->setObjectName(QStringLiteral("pttChooseButton"));
    connect(m_chooseButton, &QAbstractButton::clicked, this, &PttSettingsPage::chooseButton);
    buttonRow->addWidget(m_chooseButton);
    col->addLayout(buttonRow);
    m_deviceStatus = note(body, QStringLiteral("pttDeviceStatus"));
    col->addWidget(m_deviceStatus);
    col->addStretch(1);
    setBody(body);

    connect(m_inputs, &PttInputs::changed, this, &PttSettingsPage::updateTexts);
    // Fills the device list with the "None" entry at index 0; the translated texts are set later
    // in build.
    refreshDevices();
}

PttSettingsPage::~PttSettingsPage()
{
    // A page closed mid-choice must end choosing mode, or applyActive would keep the global key
    // inactive for every talk screen.
    if (m_choosingKey)
        m_inputs->setChoosing(false);
}

void PttSettingsPage::build()
{
    //% "Push-to-Talk Keys"
    setTitle(qtTrId("ptt_settings"));
    //% "Global push-to-talk key"
    m_keyTitle->setText(qtTrId("ptt_global_key"));
    //% "Choose key"
    m_chooseKey->setTitle(qtTrId("ptt_choose_key"));
    //% "Clear"
    m_clearKey->setTitle(qtTrId("ptt_clear"));
    //% "Push-to-talk device"
    m_deviceTitle->setText(qtTrId("ptt_device"));
    //% "Refresh"
    m_refresh->setTitle(qtTrId("ptt_refresh"));
    //% "Choose button"
    m_chooseButton->setTitle(qtTrId("ptt_choose_button"));
    // Index 0 is the "None" entry added by refreshDevices; only its text is translated again here.
    if (m_devices->count() > 0)
        //% "None"
        m_devices->setItemText(0, qtTrId("ptt_none"));
    updateTexts();
}

void PttSettingsPage::updateTexts()
{
    GlobalPttKey *key = m_inputs->key();
    const bool available = GlobalPttKey::available();
    m_chooseKey->setEnabled(available && !m_choosingKey);
    m_clearKey->setEnabled(available && key->keysym() != 0);
    if (m_choosingKey)
        //% "Press the key to use (Escape cancels)"
        m_keyValue->setText(qtTrId("ptt_press_key"));
    else
        m_keyValue->setText(key->keysym() ? m_inputs->globalKeyName() : qtTrId("ptt_none"));

    QString keyStatus;
    if (!available)
        //% "A global push-to-talk key is not available on Wayland. The space bar still talks while the talk screen has
        //the focus."
        keyStatus = qtTrId("ptt_key_wayland");
    else if (key->status() == GlobalPttKey::Status::Conflict)
        //% "%1 is already taken by another program. Choose another key, or close that program and choose this key
        //again."
        keyStatus = qtTrId("ptt_key_conflict").arg(m_inputs->globalKeyName());
    else if (key->status() == GlobalPttKey::Status::NoKey)
        //% "This keyboard has no key %1."
        keyStatus = qtTrId("ptt_key_missing").arg(m_inputs->globalKeyName());
    else if (key->keysym() != 0 && !m_choosingKey)
        //% "The key talks on the open talk screen, also while another program has the focus."
        keyStatus = qtTrId("ptt_key_ready");
    m_keyStatus->setText(keyStatus);

    PttInputDevice *device = m_inputs->device();
    const bool hasDevice = !device->path().isEmpty();
    // A button can be chosen only on an open device, since the press arrives through its keyDown
    // signal.
    m_chooseButton->setEnabled(hasDevice && device->isOpen() && !m_choosingButton);
    if (m_choosingButton)
        //% "Press the button to use (Escape cancels)"
        m_buttonValue->setText(qtTrId("ptt_press_button"));
    else
        //% "Talk button: %1"
        m_buttonValue->setText(
            qtTrId("ptt_talk_button")
                .arg(device->code() ? PttInputDevice::codeName(device->code()) : qtTrId("ptt_none")));
    QString deviceStatus = device->errorText();
    // One item means the list holds only "None": no device was found, and that is shown only when
    // the device reports no error of its own.
    if (deviceStatus.isEmpty() && m_devices->count() <= 1)
        //% "No input device with keys or buttons was found."
        deviceStatus = qtTrId("ptt_no_devices");
    m_deviceStatus->setText(deviceStatus);
}

void PttSettingsPage::refreshDevices()
{
    const QString chosen = m_inputs->device()->path();
    m_devices->clear();
    m_devices->addItem(qtTrId("ptt_none"), QString());
    int current = 0;
    for (const PttDeviceInfo &d : PttInputDevice::listDevices()) {
        m_devices->addItem(d.name, d.path);
        // The stored path may be either the by-id link or the event node, so both are matched.
        if (d.path == chosen || d.node == chosen)
            current = m_devices->count() - 1;
    }
    // A chosen device that is away now stays in the list, under its path.
    if (current == 0 && !chosen.isEmpty()) {
        m_devices->addItem(chosen, chosen);
        current = m_devices->count() - 1;
    }
    m_devices->setCurrentIndex(current);
    updateTexts();
}

void PttSettingsPage::selectDevice(int index)
{
    endChoosing();
    const QString path = m_devices->itemData(index).toString();
    PttInputDevice *device = m_inputs->device();
    // Choosing the same device again keeps its talk button; another device starts with code 0,
    // which setDevice removes from the settings.
    m_inputs->setDevice(path, path == device->path() ? device->code() : 0);
    // Also shows the choice when selectDevice is called directly rather than from the combo box.
    m_devices->setCurrentIndex(index);
    updateTexts();
}

void PttSettingsPage::chooseKey()
{
    if (!GlobalPttKey::available())
        return;
    endChoosing();
    m_choosingKey = true;
    // The key now chosen must reach this screen, not the grab.
    m_inputs->setChoosing(true);
    setFocus();
    // Sends every key press in the application to this page, so the key reaches keyPressEvent
    // whatever has the focus.
    grabKeyboard();
    updateTexts();
}

void PttSettingsPage::clearKey()
{
    endChoosing();
    m_inputs->setGlobalKey(0, QString());
    updateTexts();
}

void PttSettingsPage::chooseButton()
{
    PttInputDevice *device = m_inputs->device();
    if (!device->isOpen())
        return;
    endChoosing();
    m_choosingButton = true;
    setFocus();
    // The connection is kept so endChoosing can drop it; the first keyDown ends the choice and
    // becomes the talk button of the current device.
    m_buttonWatch = connect(device, &PttInputDevice::keyDown, this, [this](int code) {
        endChoosing();
        m_inputs->setDevice(m_inputs->device()->path(), code);
        updateTexts();
    });
    updateTexts();
}

void PttSettingsPage::endChoosing()
{
    if (m_choosingKey) {
        m_choosingKey = false;
        releaseKeyboard();
        m_inputs->setChoosing(false);
    }
    if (m_choosingButton) {
        m_choosingButton = false;
        // Disconnecting ends the listening, so later button presses no longer change the talk
        // button.
        disconnect(m_buttonWatch);
    }
    updateTexts();
}

void PttSettingsPage::keyPressEvent(QKeyEvent *event)
{
    // Outside a choice, keys go to the page's normal handling.
    if (!m_choosingKey && !m_choosingButton) {
        BasePageWidgetState::keyPressEvent(event);
        return;
    }
    // Accepted so the key goes no further while a choice runs.
    event->accept();
    if (event->key() == Qt::Key_Escape) {
        endChoosing();
        return;
    }
    // While choosing a device button, keyboard keys other than Escape are swallowed; auto-repeats
    // and keys without a keysym are ignored and the key choice stays open.
    if (!m_choosingKey || event->isAutoRepeat() || event->nativeVirtualKey() == 0)
        return;
    // Keysym and name are read from the event before endChoosing releases the keyboard and updates
    // the screen.
    const quint32 keysym = event->nativeVirtualKey();
    const QString name = keyName(event);
    endChoosing();
    m_inputs->setGlobalKey(keysym, name);
    updateTexts();
}

} // namespace vorlink
