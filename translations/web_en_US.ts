<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name></name>
    <message id="web_unsupported_encoding">
        <source>The server sent the data in an encoding the console cannot read (%1).</source>
        <translation>The server sent the data in an encoding the console cannot read (%1).</translation>
    </message>
    <message id="web_timeout">
        <source>The server did not answer within %1 seconds.</source>
        <translation>The server did not answer within %1 seconds.</translation>
    </message>
    <message id="web_tls_name">
        <source>The server's certificate is for another address: the connection was refused.</source>
        <translation>The server's certificate is for another address: the connection was refused.</translation>
    </message>
    <message id="web_tls_expired">
        <source>The server's certificate has expired or is not valid yet: the connection was refused.</source>
        <translation>The server's certificate has expired or is not valid yet: the connection was refused.</translation>
    </message>
    <message id="web_tls_untrusted">
        <source>The server's certificate is not from an authority the console trusts: the connection was refused.</source>
        <translation>The server's certificate is not from an authority the console trusts: the connection was refused.</translation>
    </message>
    <message id="web_tls_failed">
        <source>The server's certificate could not be verified: the connection was refused.</source>
        <translation>The server's certificate could not be verified: the connection was refused.</translation>
    </message>
</context>
</TS>
