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
</context>
</TS>
