<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name></name>
    <message id="msg_filter_hint">
        <source>Filter by text</source>
        <translation>Filter by text</translation>
    </message>
    <message id="msg_refresh">
        <source>Refresh</source>
        <translation>Refresh</translation>
    </message>
    <message id="msg_delivered_count">
        <source>%1 / %2 delivered</source>
        <translation>%1 / %2 delivered</translation>
    </message>
    <message id="msg_confirmed_count">
        <source>%1 / %2 confirmed</source>
        <translation>%1 / %2 confirmed</translation>
    </message>
</context>
</TS>
