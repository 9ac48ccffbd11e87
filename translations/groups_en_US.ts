<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name></name>
    <message id="group_filter">
        <source>Filter groups</source>
        <translation>Filter groups</translation>
    </message>
</context>
</TS>
