<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name></name>
    <message id="web_unsupported_encoding">
        <source>The server sent the data in an encoding the console cannot read (%1).</source>
        <translation>服务器发送的数据采用了本控制台无法读取的编码（%1）。</translation>
    </message>
</context>
</TS>
