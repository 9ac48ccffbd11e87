<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name></name>
    <message id="msg_filter_hint">
        <source>Filter by text</source>
        <translation>按内容筛选</translation>
    </message>
    <message id="msg_refresh">
        <source>Refresh</source>
        <translation>刷新</translation>
    </message>
    <message id="msg_delivered_count">
        <source>%1 / %2 delivered</source>
        <translation>已送达 %1 / %2</translation>
    </message>
    <message id="msg_confirmed_count">
        <source>%1 / %2 confirmed</source>
        <translation>已确认 %1 / %2</translation>
    </message>
</context>
</TS>
