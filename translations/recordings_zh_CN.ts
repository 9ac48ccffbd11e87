<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name></name>
    <message id="rec_seconds">
        <source> s</source>
        <translation> 秒</translation>
    </message>
    <message id="rec_save_wav">
        <source>&gt;&gt; Save as WAV &gt;&gt; </source>
        <translation>&gt;&gt; 另存为 WAV &gt;&gt; </translation>
    </message>
    <message id="rec_transmissions">
        <source>Transmissions</source>
        <translation>讲话记录</translation>
    </message>
    <message id="rec_save_row_wav">
        <source>Save as WAV</source>
        <translation>另存为 WAV</translation>
    </message>
    <message id="rec_save_transmission_wav">
        <source>Save transmission as WAV</source>
        <translation>将此段讲话另存为 WAV</translation>
    </message>
    <message id="rec_saved">
        <source>Saved: %1</source>
        <translation>已保存：%1</translation>
    </message>
</context>
</TS>
