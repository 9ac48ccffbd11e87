<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name></name>
    <message id="group_filter">
        <source>Filter groups</source>
        <translation>Filter groups</translation>
    </message>
    <message id="member_filter">
        <source>Filter by name or IMEI</source>
        <translation>Filter by name or IMEI</translation>
    </message>
    <message id="member_my_device">
        <source>My device</source>
        <translation>My device</translation>
    </message>
    <message id="member_others_device">
        <source>Others' device</source>
        <translation>Others' device</translation>
    </message>
    <message id="member_dismiss_detail">
        <source>&quot;%1&quot; has %2 member(s).</source>
        <translation>&quot;%1&quot; has %2 member(s).</translation>
    </message>
    <message id="member_share_notice">
        <source>This is a shared group from others, you may not know the other people in the group. 
Please pay attention to your privacy. 
This sharing group may be shared by accounts from other countries or regions, and may consume the device's international traffic</source>
        <translation>This is a shared group from others, you may not know the other people in the group. 
Please pay attention to your privacy. 
This sharing group may be shared by accounts from other countries or regions, and may consume the device's international traffic</translation>
    </message>
</context>
</TS>
