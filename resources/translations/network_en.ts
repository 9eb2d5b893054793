<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>network</name>
    <message id="network.host_not_found">
        <source>Host %1 not found</source>
        <extracomment>A transport failure: the host name did not resolve</extracomment>
        <translation>Host %1 not found</translation>
    </message>
    <message id="network.connection_refused">
        <source>Connection refused</source>
        <extracomment>A transport failure: the host refused the connection</extracomment>
        <translation>Connection refused</translation>
    </message>
    <message id="network.unreachable">
        <source>Could not reach %1</source>
        <extracomment>A transport failure: the host's network cannot be reached</extracomment>
        <translation>Could not reach %1</translation>
    </message>
    <message id="network.timed_out">
        <source>The request timed out</source>
        <extracomment>A transport failure: the whole exchange passed its deadline</extracomment>
        <translation>The request timed out</translation>
    </message>
    <message id="network.secure_failed">
        <source>The secure connection failed: %1</source>
        <extracomment>A transport failure: TLS; %1 is the reason</extracomment>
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
    <message id="network.outdated_protocol">
        <source>the server offers only an outdated protocol version</source>
        <extracomment>Reason of a TLS failure</extracomment>
        <translation>the server offers only an outdated protocol version</translation>
    </message>
    <message id="network.proxy_refused">
        <source>The proxy refused the connection</source>
        <extracomment>A transport failure: the proxy refused</extracomment>
        <translation>The proxy refused the connection</translation>
    </message>
    <message id="network.proxy_login">
        <source>The proxy asks for a login</source>
        <extracomment>A transport failure: the proxy answered 407</extracomment>
        <translation>The proxy asks for a login</translation>
    </message>
    <message id="network.proxy_not_found">
        <source>Proxy host %1 not found</source>
        <extracomment>A transport failure: the proxy's name did not resolve</extracomment>
        <translation>Proxy host %1 not found</translation>
    </message>
    <message id="network.closed_early">
        <source>The connection closed before the answer ended</source>
        <extracomment>A transport failure: the answer was cut short</extracomment>
        <translation>The connection closed before the answer ended</translation>
    </message>
    <message id="network.invalid_answer">
        <source>The answer was not valid HTTP</source>
        <extracomment>A transport failure: a malformed answer</extracomment>
        <translation>The answer was not valid HTTP</translation>
    </message>
    <message id="network.damaged_body">
        <source>The answer's compressed body is damaged: %1</source>
        <extracomment>A transport failure: the body did not inflate; %1 is zlib's reason</extracomment>
        <translation>The answer's compressed body is damaged: %1</translation>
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
    <message id="network.invalid_header">
        <source>A request header holds a line break or another invalid character</source>
        <extracomment>A request refused before it was sent</extracomment>
        <translation>A request header holds a line break or another invalid character</translation>
    </message>
    <message id="network.failed">
        <source>The connection failed (%1)</source>
        <extracomment>A transport failure of another kind; %1 is libcurl's own words</extracomment>
        <translation>The connection failed (%1)</translation>
    </message>
</context>
</TS>
