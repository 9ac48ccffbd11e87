<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name></name>
    <message id="group_filter">
        <source>Filter groups</source>
        <translation>筛选群组</translation>
    </message>
</context>
</TS>
