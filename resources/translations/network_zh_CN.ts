<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>network</name>
    <message id="network.host_not_found">
        <source>Host %1 not found</source>
        <extracomment>A transport failure: the host name did not resolve; %1 the host</extracomment>
        <translation>找不到主机 %1</translation>
    </message>
    <message id="network.connection_refused">
        <source>Connection refused</source>
        <extracomment>A transport failure: the host refused the connection</extracomment>
        <translation>连接被拒绝</translation>
    </message>
    <message id="network.unreachable">
        <source>Could not reach %1</source>
        <extracomment>A transport failure: the host (or the proxy) could not be reached; %1 its name</extracomment>
        <translation>无法连接到 %1</translation>
    </message>
    <message id="network.timed_out">
        <source>The request timed out</source>
        <extracomment>A transport failure: the whole exchange passed its deadline</extracomment>
        <translation>请求超时</translation>
    </message>
    <message id="network.secure_failed">
        <source>The secure connection failed: %1</source>
        <extracomment>A transport failure: TLS; %1 is one of the reasons below</extracomment>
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
    <message id="network.certificate_self_signed">
        <source>the certificate is self-signed</source>
        <extracomment>Reason of a TLS failure</extracomment>
        <translation>证书是自签名的</translation>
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
    <message id="network.certificate_invalid">
        <source>the server's certificate is not valid</source>
        <extracomment>Reason of a TLS failure: another fault of the certificate</extracomment>
        <translation>服务器的证书无效</translation>
    </message>
    <message id="network.outdated_protocol">
        <source>the server offers only an outdated protocol version</source>
        <extracomment>Reason of a TLS failure</extracomment>
        <translation>服务器只提供过时的协议版本</translation>
    </message>
    <message id="network.not_tls">
        <source>the server at this address does not speak TLS</source>
        <extracomment>Reason of a TLS failure: the answer was not TLS at all (a plain HTTP server on port 443)</extracomment>
        <translation>该地址上的服务器不使用 TLS 安全连接</translation>
    </message>
    <message id="network.no_common_cipher">
        <source>the server accepts none of the offered encryption methods</source>
        <extracomment>Reason of a TLS failure</extracomment>
        <translation>服务器不接受所提供的任何加密方式</translation>
    </message>
    <message id="network.handshake_refused">
        <source>the server refused the secure handshake</source>
        <extracomment>Reason of a TLS failure: the server sent an alert</extracomment>
        <translation>服务器拒绝了安全握手</translation>
    </message>
    <message id="network.handshake_closed">
        <source>the server closed the connection during the handshake</source>
        <extracomment>Reason of a TLS failure</extracomment>
        <translation>服务器在握手过程中关闭了连接</translation>
    </message>
    <message id="network.handshake_failed">
        <source>the secure handshake did not complete</source>
        <extracomment>Reason of a TLS failure of another kind</extracomment>
        <translation>安全握手未能完成</translation>
    </message>
    <message id="network.authorities_unreadable">
        <source>the system's certificate authorities could not be read</source>
        <extracomment>Reason of a TLS failure</extracomment>
        <translation>无法读取系统的证书颁发机构</translation>
    </message>
    <message id="network.proxy_refused">
        <source>The proxy refused the connection</source>
        <extracomment>A transport failure: the proxy refused</extracomment>
        <translation>代理服务器拒绝了连接</translation>
    </message>
    <message id="network.proxy_login">
        <source>The proxy asks for a login</source>
        <extracomment>A transport failure: the proxy answered 407, or refused the login given</extracomment>
        <translation>代理服务器要求登录</translation>
    </message>
    <message id="network.proxy_not_found">
        <source>Proxy host %1 not found</source>
        <extracomment>A transport failure: the proxy's name did not resolve; %1 the name</extracomment>
        <translation>找不到代理服务器 %1</translation>
    </message>
    <message id="network.proxy_invalid">
        <source>The proxy address in %1 is invalid</source>
        <extracomment>A transport failure: the proxy's address cannot be used; %1 the variable that names it, or the desktop's setting</extracomment>
        <translation>%1中的代理服务器地址无效</translation>
    </message>
    <message id="network.desktop_proxy_setting">
        <source>the desktop's proxy setting</source>
        <extracomment>Fills the %1 of network.proxy_invalid</extracomment>
        <translation>桌面的代理设置</translation>
    </message>
    <message id="network.proxy_failed">
        <source>The proxy could not make the connection</source>
        <extracomment>A transport failure: the proxy failed to reach the host</extracomment>
        <translation>代理服务器无法建立连接</translation>
    </message>
    <message id="network.proxy_invalid_answer">
        <source>The proxy's answer was not understood</source>
        <extracomment>A transport failure: the proxy answered outside its protocol</extracomment>
        <translation>无法识别代理服务器的响应</translation>
    </message>
    <message id="network.closed_early">
        <source>The connection closed before the answer ended</source>
        <extracomment>A transport failure: the answer was cut short</extracomment>
        <translation>连接在响应传完之前被关闭</translation>
    </message>
    <message id="network.no_answer">
        <source>The server closed the connection without answering</source>
        <extracomment>A transport failure: no answer at all</extracomment>
        <translation>服务器未作出响应就关闭了连接</translation>
    </message>
    <message id="network.send_failed">
        <source>The connection broke while the request was being sent</source>
        <extracomment>A transport failure while sending</extracomment>
        <translation>发送请求时连接中断</translation>
    </message>
    <message id="network.invalid_answer">
        <source>The answer was not valid HTTP</source>
        <extracomment>A transport failure: a malformed answer</extracomment>
        <translation>响应不是有效的 HTTP</translation>
    </message>
    <message id="network.damaged_body">
        <source>The answer's compressed body is damaged</source>
        <extracomment>A transport failure: the body did not inflate</extracomment>
        <translation>响应的压缩内容已损坏</translation>
    </message>
    <message id="network.unknown_coding">
        <source>The answer uses a content coding that cannot be read: %1</source>
        <extracomment>A transport failure: %1 is the coding's name as the server wrote it</extracomment>
        <translation>响应使用了无法读取的内容编码：%1</translation>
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
    <message id="network.invalid_address">
        <source>The address is invalid</source>
        <extracomment>A request refused before it was sent: no host, or an address that cannot be parsed</extracomment>
        <translation>地址无效</translation>
    </message>
    <message id="network.invalid_header">
        <source>A request header holds a line break or another invalid character</source>
        <extracomment>A request refused before it was sent</extracomment>
        <translation>请求头含有换行等无效字符</translation>
    </message>
    <message id="network.unsupported">
        <source>The network component cannot make this request</source>
        <extracomment>A transport failure: libcurl lacks what the request needs</extracomment>
        <translation>网络组件无法发出此请求</translation>
    </message>
    <message id="network.component_missing">
        <source>The network component could not be loaded: %1 was not found; reinstall Kelvarion</source>
        <extracomment>The network module is not beside the application; %1 its file name</extracomment>
        <translation>无法加载网络组件：找不到 %1，请重新安装 Kelvarion</translation>
    </message>
    <message id="network.component_damaged">
        <source>The network component is damaged: %1; reinstall Kelvarion</source>
        <extracomment>The network module file is cut short or not a library; %1 the file</extracomment>
        <translation>网络组件已损坏：%1，请重新安装 Kelvarion</translation>
    </message>
    <message id="network.component_foreign">
        <source>The network component %1 belongs to another version of Kelvarion; reinstall Kelvarion</source>
        <extracomment>The network module has another interface version; %1 the file</extracomment>
        <translation>网络组件 %1 属于另一个版本的 Kelvarion，请重新安装 Kelvarion</translation>
    </message>
    <message id="network.component_unloadable">
        <source>The network component could not be loaded; reinstall Kelvarion</source>
        <extracomment>The loader refused the network module</extracomment>
        <translation>无法加载网络组件，请重新安装 Kelvarion</translation>
    </message>
    <message id="network.failed">
        <source>The connection failed</source>
        <extracomment>A transport failure of another kind (the library's words go to the log)</extracomment>
        <translation>连接失败</translation>
    </message>
</context>
</TS>
