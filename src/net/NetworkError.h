#pragma once

namespace kv {

// What went wrong with one exchange, for callers that act on the kind (a retry, a log line of
// their own). Each kind has its sentence in the texts (TransportText); `none` is an exchange that
// completed, whatever its status. The underlying type is fixed so that a header may declare it
// without its list.
enum class NetworkError : int {
    none,
    timedOut, // the whole exchange passed its deadline
    tooLarge, // the head or the body passed its cap
    hostNotFound,
    connectionRefused,
    unreachable, // the host (or the proxy) could not be reached
    secureFailed, // TLS: the certificate or the handshake
    proxyRefused,
    proxyLogin, // the proxy asks for a login, or refused the one given
    proxyNotFound,
    proxyInvalid, // the proxy's address cannot be used
    proxyFailed, // the proxy could not carry the connection on
    closedEarly, // the connection closed before the answer ended
    noAnswer, // the server closed the connection without answering
    sendFailed, // the connection broke while the request was sent
    invalidAnswer, // not valid HTTP
    damagedBody, // a compressed body that does not inflate
    unknownCoding, // a content coding we cannot read
    tooManyRedirects,
    insecureRedirect,
    unsupportedScheme, // refused before sending: not http or https
    invalidAddress, // refused before sending: no host
    invalidHeader, // refused before sending: a line break in a header
    componentUnavailable, // the network module could not be loaded
    other,
};

} // namespace kv
