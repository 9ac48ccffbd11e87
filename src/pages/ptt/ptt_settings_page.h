#pragma once
// The push-to-talk settings (route "/pttsettings"): the global key -- chosen by pressing it,
// cleared, with what stops it from working (another program holds it; no global keys on Wayland)
// -- and the push-to-talk device with its talk button, chosen by pressing that button. Every
// choice is stored and applied at once (PttInputs).
// Thread: UI thread.

#include "base_page.h"

class QComboBox;
class QLabel;

namespace vorlink {

class MyButton;
class PttInputs;

class PttSettingsPage : public BasePageWidgetState {
    Q_OBJECT
public:
    explicit PttSettingsPage(QWidget *parent = nullptr);
    ~PttSettingsPage() override;

    // "Press the key to use": the next key pressed becomes the global key; Escape cancels.
    void chooseKey();
    void clearKey();
    bool choosingKey() const { return m_choosingKey; }
    // "Press the button to use" on the chosen device; Escape cancels.
    void chooseButton();
    bool choosingButton() const { return m_choosingButton; }
    // Lists the devices present again.
    void refreshDevices();
    // Chooses the device at `index` of the device list (0 is "None").
    void selectDevice(int index);

    QLabel *keyLabel() const { return m_keyValue; }
    QLabel *keyStatusLabel() const { return m_keyStatus; }
    QLabel *deviceStatusLabel() const { return m_deviceStatus; }
    QLabel *buttonLabel() const { return m_buttonValue; }
    QComboBox *deviceList() const { return m_devices; }
    MyButton *chooseKeyButton() const { return m_chooseKey; }

protected:
    void build() override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void updateTexts();
    void endChoosing();

    PttInputs *m_inputs;
    QLabel *m_keyTitle = nullptr;
    QLabel *m_keyValue = nullptr;
    QLabel *m_keyStatus = nullptr;
    MyButton *m_chooseKey = nullptr;
    MyButton *m_clearKey = nullptr;
    QLabel *m_deviceTitle = nullptr;
    QComboBox *m_devices = nullptr;
    MyButton *m_refresh = nullptr;
    QLabel *m_buttonValue = nullptr;
    MyButton *m_chooseButton = nullptr;
    QLabel *m_deviceStatus = nullptr;
    bool m_choosingKey = false;
    bool m_choosingButton = false;
    QMetaObject::Connection m_buttonWatch;
};

} // namespace vorlink
