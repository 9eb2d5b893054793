#pragma once

#include "model/TextTable.h"

#include <QString>

namespace kv {

// The keys of the transport's sentences, in the tables of both languages ("network_*.ts").
namespace netText {
inline constexpr const char *hostNotFound = "network.host_not_found"; // %1 the host
inline constexpr const char *connectionRefused = "network.connection_refused";
inline constexpr const char *unreachable = "network.unreachable"; // %1 the host or the proxy
inline constexpr const char *timedOut = "network.timed_out";
inline constexpr const char *secureFailed = "network.secure_failed"; // %1 one of the reasons below
inline constexpr const char *certificateExpired = "network.certificate_expired";
inline constexpr const char *certificateNotYetValid = "network.certificate_not_yet_valid";
inline constexpr const char *certificateUntrusted = "network.certificate_untrusted";
inline constexpr const char *certificateSelfSigned = "network.certificate_self_signed";
inline constexpr const char *certificateRevoked = "network.certificate_revoked";
inline constexpr const char *certificateOtherHost = "network.certificate_other_host";
inline constexpr const char *certificateInvalid = "network.certificate_invalid";
inline constexpr const char *outdatedProtocol = "network.outdated_protocol";
inline constexpr const char *notTls = "network.not_tls";
inline constexpr const char *noCommonCipher = "network.no_common_cipher";
inline constexpr const char *handshakeRefused = "network.handshake_refused";
inline constexpr const char *handshakeClosed = "network.handshake_closed";
inline constexpr const char *handshakeFailed = "network.handshake_failed";
inline constexpr const char *authoritiesUnreadable = "network.authorities_unreadable";
inline constexpr const char *proxyRefused = "network.proxy_refused";
inline constexpr const char *proxyLogin = "network.proxy_login";
inline constexpr const char *proxyNotFound = "network.proxy_not_found"; // %1 the proxy's host
inline constexpr const char *proxyInvalid = "network.proxy_invalid"; // %1 where it was named
inline constexpr const char *desktopProxySetting = "network.desktop_proxy_setting"; // fills proxy_invalid's %1
inline constexpr const char *proxyFailed = "network.proxy_failed";
inline constexpr const char *proxyInvalidAnswer = "network.proxy_invalid_answer";
inline constexpr const char *closedEarly = "network.closed_early";
inline constexpr const char *noAnswer = "network.no_answer";
inline constexpr const char *sendFailed = "network.send_failed";
inline constexpr const char *invalidAnswer = "network.invalid_answer";
inline constexpr const char *damagedBody = "network.damaged_body";
inline constexpr const char *unknownCoding = "network.unknown_coding"; // %1 the coding's name
inline constexpr const char *tooLarge = "network.too_large";
inline constexpr const char *tooManyRedirects = "network.too_many_redirects";
inline constexpr const char *insecureRedirect = "network.insecure_redirect";
inline constexpr const char *unknownProtocol = "network.unknown_protocol"; // %1 the scheme
inline constexpr const char *invalidAddress = "network.invalid_address";
inline constexpr const char *invalidHeader = "network.invalid_header";
inline constexpr const char *unsupported = "network.unsupported";
inline constexpr const char *componentMissing = "network.component_missing"; // %1 the file
inline constexpr const char *componentDamaged = "network.component_damaged"; // %1 the file
inline constexpr const char *componentForeign = "network.component_foreign"; // %1 the file
inline constexpr const char *componentUnloadable = "network.component_unloadable";
inline constexpr const char *failed = "network.failed";
} // namespace netText

// A transport failure's words, kept by their key in our tables so that they can be said again
// in the language chosen later (a network error still on screen after a switch). What is shown
// is wholly one language's sentence; the library's own words (`detail`) go to the log only.
struct TransportText
{
    TransportText(const char *key = nullptr, QString argument = {}, const char *argumentKey = nullptr,
                  QString detail = {})
        : key(key)
        , argument(std::move(argument))
        , argumentKey(argumentKey)
        , detail(std::move(detail))
    { }

    const char *key = nullptr;
    QString argument; // fills %1: a host, a file, a coding's name; printable, one line
    const char *argumentKey = nullptr; // or a text of our own fills it (a TLS failure's reason)
    QString detail; // what the library said, printable, for the log only

    // In the interface language (the tables installed now).
    QString text() const;
    // In the tables `lookup` reads.
    QString text(const TextLookup &lookup) const;
    // In Chinese, as the log is written, followed by the library's words when there are any.
    QString logText() const;
    bool operator==(const TransportText &other) const;
};

} // namespace kv
