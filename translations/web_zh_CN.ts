<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name></name>
    <message id="web_unsupported_encoding">
        <source>The server sent the data in an encoding the console cannot read (%1).</source>
        <translation>服务器发送的数据采用了本控制台无法读取的编码（%1）。</translation>
    </message>
    <message id="web_timeout">
        <source>The server did not answer within %1 seconds.</source>
        <translation>服务器在 %1 秒内没有应答。</translation>
    </message>
    <message id="web_tls_name">
        <source>The server's certificate is for another address: the connection was refused.</source>
        <translation>服务器的证书属于另一个地址，连接已被拒绝。</translation>
    </message>
    <message id="web_tls_expired">
        <source>The server's certificate has expired or is not valid yet: the connection was refused.</source>
        <translation>服务器的证书已过期或尚未生效，连接已被拒绝。</translation>
    </message>
    <message id="web_tls_untrusted">
        <source>The server's certificate is not from an authority the console trusts: the connection was refused.</source>
        <translation>服务器的证书不是由本控制台信任的机构签发的，连接已被拒绝。</translation>
    </message>
    <message id="web_tls_failed">
        <source>The server's certificate could not be verified: the connection was refused.</source>
        <translation>无法验证服务器的证书，连接已被拒绝。</translation>
    </message>
</context>
</TS>
