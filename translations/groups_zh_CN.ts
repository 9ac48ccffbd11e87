<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name></name>
    <message id="group_filter">
        <source>Filter groups</source>
        <translation>筛选群组</translation>
    </message>
    <message id="member_filter">
        <source>Filter by name or IMEI</source>
        <translation>按名称或IMEI筛选</translation>
    </message>
    <message id="member_my_device">
        <source>My device</source>
        <translation>我的设备</translation>
    </message>
    <message id="member_others_device">
        <source>Others' device</source>
        <translation>他人设备</translation>
    </message>
    <message id="member_dismiss_detail">
        <source>&quot;%1&quot; has %2 member(s).</source>
        <translation>“%1”共有 %2 个成员。</translation>
    </message>
    <message id="member_share_notice">
        <source>This is a shared group from others, you may not know the other people in the group. 
Please pay attention to your privacy. 
This sharing group may be shared by accounts from other countries or regions, and may consume the device's international traffic</source>
        <translation>这是他人分享的群组，您可能并不认识群组中的其他人。
请注意保护您的隐私。
该分享群组可能被其他国家或地区的账号分享，可能会消耗设备的国际流量</translation>
    </message>
</context>
</TS>
