<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name></name>
    <message id="web_unsupported_encoding">
        <source>The server sent the data in an encoding the console cannot read (%1).</source>
        <translation>The server sent the data in an encoding the console cannot read (%1).</translation>
    </message>
</context>
</TS>
