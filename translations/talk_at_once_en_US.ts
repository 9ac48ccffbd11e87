<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name></name>
    <message id="talk_at_once">
        <source>Talk at once</source>
        <translation>Talk at once</translation>
    </message>
    <message id="talk_at_once_note">
        <source>Your voice is kept from the press and sent when the floor is granted: no lost first words.</source>
        <translation>Your voice is kept from the press and sent when the floor is granted: no lost first words.</translation>
    </message>
</context>
</TS>
