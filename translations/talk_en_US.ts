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
    <message id="poc_last_heard">
        <source>Last heard</source>
        <translation>Last heard</translation>
    </message>
    <message id="poc_talking_now">
        <source>talking now</source>
        <translation>talking now</translation>
    </message>
    <message id="poc_fig_title">
        <source>Last transmission</source>
        <translation>Last transmission</translation>
    </message>
    <message id="poc_fig_hide">
        <source>Hide figures</source>
        <translation>Hide figures</translation>
    </message>
    <message id="poc_fig_show">
        <source>Show figures</source>
        <translation>Show figures</translation>
    </message>
    <message id="poc_fig_who">
        <source>Who</source>
        <translation>Who</translation>
    </message>
    <message id="poc_fig_sent">
        <source>sent</source>
        <translation>sent</translation>
    </message>
    <message id="poc_fig_received">
        <source>received</source>
        <translation>received</translation>
    </message>
    <message id="poc_fig_access">
        <source>Access time</source>
        <translation>Access time</translation>
    </message>
    <message id="poc_fig_duration">
        <source>Duration</source>
        <translation>Duration</translation>
    </message>
    <message id="poc_fig_packets">
        <source>Voice packets</source>
        <translation>Voice packets</translation>
    </message>
    <message id="poc_fig_bytes">
        <source>Voice bytes</source>
        <translation>Voice bytes</translation>
    </message>
    <message id="poc_fig_jitter">
        <source>Jitter</source>
        <translation>Jitter</translation>
    </message>
    <message id="poc_fig_gaps">
        <source>Gaps over 400 ms</source>
        <translation>Gaps over 400 ms</translation>
    </message>
    <message id="poc_fig_longest">
        <source>longest %1</source>
        <translation>longest %1</translation>
    </message>
    <message id="poc_fig_underruns">
        <source>Playback underruns</source>
        <translation>Playback underruns</translation>
    </message>
    <message id="poc_fig_ms">
        <source>%1 ms</source>
        <translation>%1 ms</translation>
    </message>
    <message id="poc_fig_s">
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
</context>
</TS>
