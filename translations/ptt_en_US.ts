<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name></name>
    <message id="ptt_settings">
        <source>Push-to-Talk Keys</source>
        <translation>Push-to-Talk Keys</translation>
    </message>
    <message id="ptt_global_key">
        <source>Global push-to-talk key</source>
        <translation>Global push-to-talk key</translation>
    </message>
    <message id="ptt_choose_key">
        <source>Choose key</source>
        <translation>Choose key</translation>
    </message>
    <message id="ptt_clear">
        <source>Clear</source>
        <translation>Clear</translation>
    </message>
    <message id="ptt_device">
        <source>Push-to-talk device</source>
        <translation>Push-to-talk device</translation>
    </message>
    <message id="ptt_refresh">
        <source>Refresh</source>
        <translation>Refresh</translation>
    </message>
    <message id="ptt_choose_button">
        <source>Choose button</source>
        <translation>Choose button</translation>
    </message>
    <message id="ptt_none">
        <source>None</source>
        <translation>None</translation>
    </message>
    <message id="ptt_press_key">
        <source>Press the key to use (Escape cancels)</source>
        <translation>Press the key to use (Escape cancels)</translation>
    </message>
    <message id="ptt_key_wayland">
        <source>A global push-to-talk key is not available on Wayland. The space bar still talks while the talk screen has the focus.</source>
        <translation>A global push-to-talk key is not available on Wayland. The space bar still talks while the talk screen has the focus.</translation>
    </message>
    <message id="ptt_key_conflict">
        <source>%1 is already taken by another program. Choose another key, or close that program and choose this key again.</source>
        <translation>%1 is already taken by another program. Choose another key, or close that program and choose this key again.</translation>
    </message>
    <message id="ptt_key_missing">
        <source>This keyboard has no key %1.</source>
        <translation>This keyboard has no key %1.</translation>
    </message>
    <message id="ptt_key_ready">
        <source>The key talks on the open talk screen, also while another program has the focus.</source>
        <translation>The key talks on the open talk screen, also while another program has the focus.</translation>
    </message>
    <message id="ptt_press_button">
        <source>Press the button to use (Escape cancels)</source>
        <translation>Press the button to use (Escape cancels)</translation>
    </message>
    <message id="ptt_talk_button">
        <source>Talk button: %1</source>
        <translation>Talk button: %1</translation>
    </message>
    <message id="ptt_no_devices">
        <source>No input device with keys or buttons was found.</source>
        <translation>No input device with keys or buttons was found.</translation>
    </message>
    <message id="ptt_device_no_access">
        <source>No permission to read %1. Allow it with the udev rule in the README, section "Push-to-talk devices".</source>
        <translation>No permission to read %1. Allow it with the udev rule in the README, section "Push-to-talk devices".</translation>
    </message>
    <message id="ptt_device_missing">
        <source>%1 is not connected.</source>
        <translation>%1 is not connected.</translation>
    </message>
    <message id="ptt_device_failed">
        <source>%1 cannot be read as an input device: %2</source>
        <translation>%1 cannot be read as an input device: %2</translation>
    </message>
</context>
</TS>
