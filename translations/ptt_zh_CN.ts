<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name></name>
    <message id="ptt_settings">
        <source>Push-to-Talk Keys</source>
        <translation>对讲按键</translation>
    </message>
    <message id="ptt_global_key">
        <source>Global push-to-talk key</source>
        <translation>全局对讲键</translation>
    </message>
    <message id="ptt_choose_key">
        <source>Choose key</source>
        <translation>选择按键</translation>
    </message>
    <message id="ptt_clear">
        <source>Clear</source>
        <translation>清除</translation>
    </message>
    <message id="ptt_device">
        <source>Push-to-talk device</source>
        <translation>对讲设备</translation>
    </message>
    <message id="ptt_refresh">
        <source>Refresh</source>
        <translation>刷新</translation>
    </message>
    <message id="ptt_choose_button">
        <source>Choose button</source>
        <translation>选择按钮</translation>
    </message>
    <message id="ptt_none">
        <source>None</source>
        <translation>无</translation>
    </message>
    <message id="ptt_press_key">
        <source>Press the key to use (Escape cancels)</source>
        <translation>请按下要使用的键（Esc 取消）</translation>
    </message>
    <message id="ptt_key_wayland">
        <source>A global push-to-talk key is not available on Wayland. The space bar still talks while the talk screen has the focus.</source>
        <translation>Wayland 下无法使用全局对讲键。对讲界面获得焦点时，空格键仍可讲话。</translation>
    </message>
    <message id="ptt_key_conflict">
        <source>%1 is already taken by another program. Choose another key, or close that program and choose this key again.</source>
        <translation>%1 已被其他程序占用。请选择其他按键，或关闭该程序后重新选择此键。</translation>
    </message>
    <message id="ptt_key_missing">
        <source>This keyboard has no key %1.</source>
        <translation>此键盘没有按键 %1。</translation>
    </message>
    <message id="ptt_key_ready">
        <source>The key talks on the open talk screen, also while another program has the focus.</source>
        <translation>对讲界面打开时，即使其他程序获得焦点，按住此键也可讲话。</translation>
    </message>
    <message id="ptt_press_button">
        <source>Press the button to use (Escape cancels)</source>
        <translation>请按下要使用的按钮（Esc 取消）</translation>
    </message>
    <message id="ptt_talk_button">
        <source>Talk button: %1</source>
        <translation>讲话按钮：%1</translation>
    </message>
    <message id="ptt_no_devices">
        <source>No input device with keys or buttons was found.</source>
        <translation>未找到带按键或按钮的输入设备。</translation>
    </message>
    <message id="ptt_device_no_access">
        <source>No permission to read %1. Allow it with the udev rule in the README, section "Push-to-talk devices".</source>
        <translation>没有读取 %1 的权限。请按 README 中“Push-to-talk devices”一节的 udev 规则授权。</translation>
    </message>
    <message id="ptt_device_missing">
        <source>%1 is not connected.</source>
        <translation>%1 未连接。</translation>
    </message>
    <message id="ptt_device_failed">
        <source>%1 cannot be read as an input device: %2</source>
        <translation>%1 无法作为输入设备读取：%2</translation>
    </message>
</context>
</TS>
