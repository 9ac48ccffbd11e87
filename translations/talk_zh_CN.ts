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
    <message id="poc_last_heard">
        <source>Last heard</source>
        <translation>最近通话</translation>
    </message>
    <message id="poc_talking_now">
        <source>talking now</source>
        <translation>正在讲话</translation>
    </message>
    <message id="poc_fig_title">
        <source>Last transmission</source>
        <translation>上次通话</translation>
    </message>
    <message id="poc_fig_hide">
        <source>Hide figures</source>
        <translation>隐藏数据</translation>
    </message>
    <message id="poc_fig_show">
        <source>Show figures</source>
        <translation>显示数据</translation>
    </message>
    <message id="poc_fig_who">
        <source>Who</source>
        <translation>讲话人</translation>
    </message>
    <message id="poc_fig_sent">
        <source>sent</source>
        <translation>发出</translation>
    </message>
    <message id="poc_fig_received">
        <source>received</source>
        <translation>收到</translation>
    </message>
    <message id="poc_fig_access">
        <source>Access time</source>
        <translation>接入时间</translation>
    </message>
    <message id="poc_fig_duration">
        <source>Duration</source>
        <translation>时长</translation>
    </message>
    <message id="poc_fig_packets">
        <source>Voice packets</source>
        <translation>语音包</translation>
    </message>
    <message id="poc_fig_bytes">
        <source>Voice bytes</source>
        <translation>语音字节</translation>
    </message>
    <message id="poc_fig_jitter">
        <source>Jitter</source>
        <translation>抖动</translation>
    </message>
    <message id="poc_fig_gaps">
        <source>Gaps over 400 ms</source>
        <translation>超过 400 毫秒的中断</translation>
    </message>
    <message id="poc_fig_longest">
        <source>longest %1</source>
        <translation>最长 %1</translation>
    </message>
    <message id="poc_fig_underruns">
        <source>Playback underruns</source>
        <translation>播放欠载</translation>
    </message>
    <message id="poc_fig_ms">
        <source>%1 ms</source>
        <translation>%1 毫秒</translation>
    </message>
    <message id="poc_fig_s">
        <source>%1 s</source>
        <translation>%1 秒</translation>
    </message>
</context>
</TS>
