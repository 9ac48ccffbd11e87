<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name></name>
    <message id="talk_at_once">
        <source>Talk at once</source>
        <translation>按下即讲</translation>
    </message>
    <message id="talk_at_once_note">
        <source>Your voice is kept from the press and sent when the floor is granted: no lost first words.</source>
        <translation>按下即开始录音，获得话权后发送：首字不丢失。</translation>
    </message>
</context>
</TS>
