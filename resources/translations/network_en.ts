<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>network</name>
    <message id="network.host_not_found">
        <source>Host %1 not found</source>
        <extracomment>A transport failure: the host name did not resolve; %1 the host</extracomment>
        <translation>Host %1 not found</translation>
    </message>
    <message id="network.connection_refused">
        <source>Connection refused</source>
        <extracomment>A transport failure: the host refused the connection</extracomment>
        <translation>Connection refused</translation>
    </message>
    <message id="network.unreachable">
        <source>Could not reach %1</source>
        <extracomment>A transport failure: the host (or the proxy) could not be reached; %1 its name</extracomment>
        <translation>Could not reach %1</translation>
    </message>
    <message id="network.timed_out">
        <source>The request timed out</source>
        <extracomment>A transport failure: the whole exchange passed its deadline</extracomment>
        <translation>The request timed out</translation>
    </message>
    <message id="network.secure_failed">
        <source>The secure connection failed: %1</source>
        <extracomment>A transport failure: TLS; %1 is one of the reasons below</extracomment>
        <translation>The secure connection failed: %1</translation>
    </message>
    <message id="network.certificate_expired">
        <source>the certificate has expired</source>
        <extracomment>Reason of a TLS failure</extracomment>
        <translation>the certificate has expired</translation>
    </message>
    <message id="network.certificate_not_yet_valid">
        <source>the certificate is not valid yet</source>
        <extracomment>Reason of a TLS failure</extracomment>
        <translation>the certificate is not valid yet</translation>
    </message>
    <message id="network.certificate_untrusted">
        <source>the certificate is not signed by a trusted authority</source>
        <extracomment>Reason of a TLS failure</extracomment>
        <translation>the certificate is not signed by a trusted authority</translation>
    </message>
    <message id="network.certificate_self_signed">
        <source>the certificate is self-signed</source>
        <extracomment>Reason of a TLS failure</extracomment>
        <translation>the certificate is self-signed</translation>
    </message>
    <message id="network.certificate_revoked">
        <source>the certificate has been revoked</source>
        <extracomment>Reason of a TLS failure</extracomment>
        <translation>the certificate has been revoked</translation>
    </message>
    <message id="network.certificate_other_host">
        <source>the certificate belongs to another host</source>
        <extracomment>Reason of a TLS failure</extracomment>
        <translation>the certificate belongs to another host</translation>
    </message>
    <message id="network.certificate_invalid">
        <source>the server's certificate is not valid</source>
        <extracomment>Reason of a TLS failure: another fault of the certificate</extracomment>
        <translation>the server's certificate is not valid</translation>
    </message>
    <message id="network.outdated_protocol">
        <source>the server offers only an outdated protocol version</source>
        <extracomment>Reason of a TLS failure</extracomment>
        <translation>the server offers only an outdated protocol version</translation>
    </message>
    <message id="network.not_tls">
        <source>the server at this address does not speak TLS</source>
        <extracomment>Reason of a TLS failure: the answer was not TLS at all (a plain HTTP server on port 443)</extracomment>
        <translation>the server at this address does not speak TLS</translation>
    </message>
    <message id="network.no_common_cipher">
        <source>the server accepts none of the offered encryption methods</source>
        <extracomment>Reason of a TLS failure</extracomment>
        <translation>the server accepts none of the offered encryption methods</translation>
    </message>
    <message id="network.handshake_refused">
        <source>the server refused the secure handshake</source>
        <extracomment>Reason of a TLS failure: the server sent an alert</extracomment>
        <translation>the server refused the secure handshake</translation>
    </message>
    <message id="network.handshake_closed">
        <source>the server closed the connection during the handshake</source>
        <extracomment>Reason of a TLS failure</extracomment>
        <translation>the server closed the connection during the handshake</translation>
    </message>
    <message id="network.handshake_failed">
        <source>the secure handshake did not complete</source>
        <extracomment>Reason of a TLS failure of another kind</extracomment>
        <translation>the secure handshake did not complete</translation>
    </message>
    <message id="network.authorities_unreadable">
        <source>the system's certificate authorities could not be read</source>
        <extracomment>Reason of a TLS failure</extracomment>
        <translation>the system's certificate authorities could not be read</translation>
    </message>
    <message id="network.proxy_refused">
        <source>The proxy refused the connection</source>
        <extracomment>A transport failure: the proxy refused</extracomment>
        <translation>The proxy refused the connection</translation>
    </message>
    <message id="network.proxy_login">
        <source>The proxy asks for a login</source>
        <extracomment>A transport failure: the proxy answered 407, or refused the login given</extracomment>
        <translation>The proxy asks for a login</translation>
    </message>
    <message id="network.proxy_not_found">
        <source>Proxy host %1 not found</source>
        <extracomment>A transport failure: the proxy's name did not resolve; %1 the name</extracomment>
        <translation>Proxy host %1 not found</translation>
    </message>
    <message id="network.proxy_invalid">
        <source>The proxy address in %1 is invalid</source>
        <extracomment>A transport failure: the proxy's address cannot be used; %1 the variable that names it, or the desktop's setting</extracomment>
        <translation>The proxy address in %1 is invalid</translation>
    </message>
    <message id="network.desktop_proxy_setting">
        <source>the desktop's proxy setting</source>
        <extracomment>Fills the %1 of network.proxy_invalid</extracomment>
        <translation>the desktop's proxy setting</translation>
    </message>
    <message id="network.proxy_failed">
        <source>The proxy could not make the connection</source>
        <extracomment>A transport failure: the proxy failed to reach the host</extracomment>
        <translation>The proxy could not make the connection</translation>
    </message>
    <message id="network.proxy_invalid_answer">
        <source>The proxy's answer was not understood</source>
        <extracomment>A transport failure: the proxy answered outside its protocol</extracomment>
        <translation>The proxy's answer was not understood</translation>
    </message>
    <message id="network.closed_early">
        <source>The connection closed before the answer ended</source>
        <extracomment>A transport failure: the answer was cut short</extracomment>
        <translation>The connection closed before the answer ended</translation>
    </message>
    <message id="network.no_answer">
        <source>The server closed the connection without answering</source>
        <extracomment>A transport failure: no answer at all</extracomment>
        <translation>The server closed the connection without answering</translation>
    </message>
    <message id="network.send_failed">
        <source>The connection broke while the request was being sent</source>
        <extracomment>A transport failure while sending</extracomment>
        <translation>The connection broke while the request was being sent</translation>
    </message>
    <message id="network.invalid_answer">
        <source>The answer was not valid HTTP</source>
        <extracomment>A transport failure: a malformed answer</extracomment>
        <translation>The answer was not valid HTTP</translation>
    </message>
    <message id="network.damaged_body">
        <source>The answer's compressed body is damaged</source>
        <extracomment>A transport failure: the body did not inflate</extracomment>
        <translation>The answer's compressed body is damaged</translation>
    </message>
    <message id="network.unknown_coding">
        <source>The answer uses a content coding that cannot be read: %1</source>
        <extracomment>A transport failure: %1 is the coding's name as the server wrote it</extracomment>
        <translation>The answer uses a content coding that cannot be read: %1</translation>
    </message>
    <message id="network.too_large">
        <source>The answer was too large; receiving stopped</source>
        <extracomment>A transport failure: the head or body passed its cap</extracomment>
        <translation>The answer was too large; receiving stopped</translation>
    </message>
    <message id="network.too_many_redirects">
        <source>Too many redirects</source>
        <extracomment>A transport failure</extracomment>
        <translation>Too many redirects</translation>
    </message>
    <message id="network.insecure_redirect">
        <source>A redirect to an insecure address was refused</source>
        <extracomment>A transport failure: a redirect from https to http</extracomment>
        <translation>A redirect to an insecure address was refused</translation>
    </message>
    <message id="network.unknown_protocol">
        <source>The protocol "%1" is not supported</source>
        <extracomment>A transport failure: a scheme other than http and https</extracomment>
        <translation>The protocol "%1" is not supported</translation>
    </message>
    <message id="network.invalid_address">
        <source>The address is invalid</source>
        <extracomment>A request refused before it was sent: no host, or an address that cannot be parsed</extracomment>
        <translation>The address is invalid</translation>
    </message>
    <message id="network.invalid_header">
        <source>A request header holds a line break or another invalid character</source>
        <extracomment>A request refused before it was sent</extracomment>
        <translation>A request header holds a line break or another invalid character</translation>
    </message>
    <message id="network.unsupported">
        <source>The network component cannot make this request</source>
        <extracomment>A transport failure: libcurl lacks what the request needs</extracomment>
        <translation>The network component cannot make this request</translation>
    </message>
    <message id="network.component_missing">
        <source>The network component could not be loaded: %1 was not found; reinstall Kelvarion</source>
        <extracomment>The network module is not beside the application; %1 its file name</extracomment>
        <translation>The network component could not be loaded: %1 was not found; reinstall Kelvarion</translation>
    </message>
    <message id="network.component_damaged">
        <source>The network component is damaged: %1; reinstall Kelvarion</source>
        <extracomment>The network module file is cut short or not a library; %1 the file</extracomment>
        <translation>The network component is damaged: %1; reinstall Kelvarion</translation>
    </message>
    <message id="network.component_foreign">
        <source>The network component %1 belongs to another version of Kelvarion; reinstall Kelvarion</source>
        <extracomment>The network module has another interface version; %1 the file</extracomment>
        <translation>The network component %1 belongs to another version of Kelvarion; reinstall Kelvarion</translation>
    </message>
    <message id="network.component_unloadable">
        <source>The network component could not be loaded; reinstall Kelvarion</source>
        <extracomment>The loader refused the network module</extracomment>
        <translation>The network component could not be loaded; reinstall Kelvarion</translation>
    </message>
    <message id="network.failed">
        <source>The connection failed</source>
        <extracomment>A transport failure of another kind (the library's words go to the log)</extracomment>
        <translation>The connection failed</translation>
    </message>
</context>
</TS>
