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
    <message id="poc_no_connection">
        <source>No connection</source>
        <translation>No connection</translation>
    </message>
    <message id="poc_group_server_unknown">
        <source>the group's talk server is unknown (%1)</source>
        <translation>the group's talk server is unknown (%1)</translation>
    </message>
    <message id="poc_listen_only">
        <source>Listening only</source>
        <translation>Listening only</translation>
    </message>
    <message id="poc_talk_only">
        <source>Talking only</source>
        <translation>Talking only</translation>
    </message>
    <message id="poc_no_microphone">
        <source>No microphone: %1</source>
        <translation>No microphone: %1</translation>
    </message>
    <message id="poc_no_sound_output">
        <source>No sound output: %1</source>
        <translation>No sound output: %1</translation>
    </message>
    <message id="poc_select_call">
        <source>Call</source>
        <translation>Call</translation>
    </message>
</context>
</TS>
