<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name></name>
    <message id="startup_failed">
        <source>VorLink cannot start: its deployment settings are not usable.</source>
        <translation>VorLink cannot start: its deployment settings are not usable.</translation>
    </message>
</context>
</TS>
