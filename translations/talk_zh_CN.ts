<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name></name>
    <message id="poc_online_count">
        <source>Online: </source>
        <translation>在线：</translation>
    </message>
    <message id="poc_seconds">
        <source> s</source>
        <translation> 秒</translation>
    </message>
    <message id="poc_cannot_talk">
        <source>Cannot talk: %1</source>
        <translation>无法对讲：%1</translation>
    </message>
    <message id="poc_no_connection">
        <source>No connection</source>
        <translation>未连接</translation>
    </message>
    <message id="poc_group_server_unknown">
        <source>the group's talk server is unknown (%1)</source>
        <translation>未能取得该群组的对讲服务器（%1）</translation>
    </message>
    <message id="poc_listen_only">
        <source>Listening only</source>
        <translation>仅可收听</translation>
    </message>
    <message id="poc_talk_only">
        <source>Talking only</source>
        <translation>仅可讲话</translation>
    </message>
    <message id="poc_no_microphone">
        <source>No microphone: %1</source>
        <translation>麦克风不可用：%1</translation>
    </message>
    <message id="poc_no_sound_output">
        <source>No sound output: %1</source>
        <translation>扬声器不可用：%1</translation>
    </message>
    <message id="poc_select_call">
        <source>Call</source>
        <translation>选呼</translation>
    </message>
</context>
</TS>
