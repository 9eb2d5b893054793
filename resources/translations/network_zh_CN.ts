<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>network</name>
    <message id="network.host_not_found">
        <source>Host %1 not found</source>
        <extracomment>A transport failure: the host name did not resolve</extracomment>
        <translation>找不到主机 %1</translation>
    </message>
    <message id="network.connection_refused">
        <source>Connection refused</source>
        <extracomment>A transport failure: the host refused the connection</extracomment>
        <translation>连接被拒绝</translation>
    </message>
    <message id="network.unreachable">
        <source>Could not reach %1</source>
        <extracomment>A transport failure: the host's network cannot be reached</extracomment>
        <translation>无法连接到 %1</translation>
    </message>
    <message id="network.timed_out">
        <source>The request timed out</source>
        <extracomment>A transport failure: the whole exchange passed its deadline</extracomment>
        <translation>请求超时</translation>
    </message>
    <message id="network.secure_failed">
        <source>The secure connection failed: %1</source>
        <extracomment>A transport failure: TLS; %1 is the reason</extracomment>
        <translation>安全连接失败：%1</translation>
    </message>
    <message id="network.certificate_expired">
        <source>the certificate has expired</source>
        <extracomment>Reason of a TLS failure</extracomment>
        <translation>证书已过期</translation>
    </message>
    <message id="network.certificate_not_yet_valid">
        <source>the certificate is not valid yet</source>
        <extracomment>Reason of a TLS failure</extracomment>
        <translation>证书尚未生效</translation>
    </message>
    <message id="network.certificate_untrusted">
        <source>the certificate is not signed by a trusted authority</source>
        <extracomment>Reason of a TLS failure</extracomment>
        <translation>证书不是由受信任的机构签发的</translation>
    </message>
    <message id="network.certificate_revoked">
        <source>the certificate has been revoked</source>
        <extracomment>Reason of a TLS failure</extracomment>
        <translation>证书已被吊销</translation>
    </message>
    <message id="network.certificate_other_host">
        <source>the certificate belongs to another host</source>
        <extracomment>Reason of a TLS failure</extracomment>
        <translation>证书属于其他主机</translation>
    </message>
    <message id="network.outdated_protocol">
        <source>the server offers only an outdated protocol version</source>
        <extracomment>Reason of a TLS failure</extracomment>
        <translation>服务器只提供过时的协议版本</translation>
    </message>
    <message id="network.proxy_refused">
        <source>The proxy refused the connection</source>
        <extracomment>A transport failure: the proxy refused</extracomment>
        <translation>代理服务器拒绝了连接</translation>
    </message>
    <message id="network.proxy_login">
        <source>The proxy asks for a login</source>
        <extracomment>A transport failure: the proxy answered 407</extracomment>
        <translation>代理服务器要求登录</translation>
    </message>
    <message id="network.proxy_not_found">
        <source>Proxy host %1 not found</source>
        <extracomment>A transport failure: the proxy's name did not resolve</extracomment>
        <translation>找不到代理服务器 %1</translation>
    </message>
    <message id="network.closed_early">
        <source>The connection closed before the answer ended</source>
        <extracomment>A transport failure: the answer was cut short</extracomment>
        <translation>连接在回答传完之前被关闭</translation>
    </message>
    <message id="network.invalid_answer">
        <source>The answer was not valid HTTP</source>
        <extracomment>A transport failure: a malformed answer</extracomment>
        <translation>回答不是有效的 HTTP</translation>
    </message>
    <message id="network.damaged_body">
        <source>The answer's compressed body is damaged: %1</source>
        <extracomment>A transport failure: the body did not inflate; %1 is zlib's reason</extracomment>
        <translation>回答的压缩内容已损坏：%1</translation>
    </message>
    <message id="network.too_large">
        <source>The answer was too large; receiving stopped</source>
        <extracomment>A transport failure: the head or body passed its cap</extracomment>
        <translation>响应内容过大，已停止接收</translation>
    </message>
    <message id="network.too_many_redirects">
        <source>Too many redirects</source>
        <extracomment>A transport failure</extracomment>
        <translation>重定向次数过多</translation>
    </message>
    <message id="network.insecure_redirect">
        <source>A redirect to an insecure address was refused</source>
        <extracomment>A transport failure: a redirect from https to http</extracomment>
        <translation>已拒绝重定向到不安全的地址</translation>
    </message>
    <message id="network.unknown_protocol">
        <source>The protocol "%1" is not supported</source>
        <extracomment>A transport failure: a scheme other than http and https</extracomment>
        <translation>不支持协议“%1”</translation>
    </message>
    <message id="network.invalid_header">
        <source>A request header holds a line break or another invalid character</source>
        <extracomment>A request refused before it was sent</extracomment>
        <translation>请求头含有换行等无效字符</translation>
    </message>
    <message id="network.failed">
        <source>The connection failed (%1)</source>
        <extracomment>A transport failure of another kind; %1 is libcurl's own words</extracomment>
        <translation>连接失败（%1）</translation>
    </message>
</context>
</TS>
