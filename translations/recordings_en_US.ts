<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name></name>
    <message id="rec_seconds">
        <source> s</source>
        <translation> s</translation>
    </message>
    <message id="rec_save_wav">
        <source>&gt;&gt; Save as WAV &gt;&gt; </source>
        <translation>&gt;&gt; Save as WAV &gt;&gt; </translation>
    </message>
    <message id="rec_transmissions">
        <source>Transmissions</source>
        <translation>Transmissions</translation>
    </message>
    <message id="rec_save_row_wav">
        <source>Save as WAV</source>
        <translation>Save as WAV</translation>
    </message>
    <message id="rec_save_transmission_wav">
        <source>Save transmission as WAV</source>
        <translation>Save transmission as WAV</translation>
    </message>
    <message id="rec_saved">
        <source>Saved: %1</source>
        <translation>Saved: %1</translation>
    </message>
</context>
</TS>
