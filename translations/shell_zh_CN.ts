<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name></name>
    <message id="startup_failed">
        <source>VorLink cannot start: its deployment settings are not usable.</source>
        <translation>沃灵通无法启动：部署设置不可用。</translation>
    </message>
</context>
</TS>
