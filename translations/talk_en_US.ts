<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name></name>
    <message id="poc_online_count">
        <source>Online: </source>
        <translation>Online: </translation>
    </message>
    <message id="poc_seconds">
        <source> s</source>
        <translation> s</translation>
    </message>
    <message id="poc_cannot_talk">
        <source>Cannot talk: %1</source>
        <translation>Cannot talk: %1</translation>
    </message>
</context>
</TS>
