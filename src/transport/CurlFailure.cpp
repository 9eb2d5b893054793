#include "transport/CurlFailure.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <cerrno>

namespace kv::curl {

namespace {

using Result = TransferResult;

Result said(NetworkError error, TransportText text)
{
    return TransferResult::failed(error, std::move(text));
}

QString hostOf(const net::TransferOrder &order)
{
    return order.request.url.host();
}

QString proxyHost(const QByteArray &proxy)
{
    CURLU *url = curl_url();
    QString host;
    if (curl_url_set(url, CURLUPART_URL, proxy.constData(), CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME)
        == CURLUE_OK) {
        char *part = nullptr;
        if (curl_url_get(url, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
            host = QString::fromUtf8(part);
            curl_free(part);
        }
    }
    curl_url_cleanup(url);
    return host;
}

// Where the proxy that could not be used was named, for its sentence.
TransportText proxyInvalidText(const FailureContext &context, const QString &words)
{
    const net::TransferOrder &order = context.order;
    const QString detail = withoutProxyLogin(words, order.route.proxy);
    if (order.route.origin.isEmpty())
        return {netText::proxyInvalid, {}, netText::desktopProxySetting, detail};
    return {netText::proxyInvalid, QString::fromLatin1(order.route.origin), nullptr, detail};
}

long infoLong(CURL *easy, CURLINFO info)
{
    long value = 0;
    curl_easy_getinfo(easy, info, &value);
    return value;
}

// A connection that could not be made: to the proxy, or to the host.
Result notConnected(const FailureContext &context, const QString &words)
{
    const net::TransferOrder &order = context.order;
    const long error = infoLong(context.easy, CURLINFO_OS_ERRNO);
    if (goesThroughProxy(order)) {
        if (!proxyUsable(order.route.proxy))
            return said(NetworkError::proxyInvalid, proxyInvalidText(context, words));
        if (error == ECONNREFUSED)
            return said(NetworkError::proxyRefused, {netText::proxyRefused});
        return said(NetworkError::unreachable, {netText::unreachable, proxyHost(order.route.proxy)});
    }
    if (error == ECONNREFUSED)
        return said(NetworkError::connectionRefused, {netText::connectionRefused});
    return said(NetworkError::unreachable, {netText::unreachable, hostOf(order)});
}

// A SOCKS proxy's refusal: of its login, of the host behind it, or of the connection.
Result proxyFailure(const FailureContext &context, const QString &words)
{
    const QString host = hostOf(context.order);
    switch (infoLong(context.easy, CURLINFO_PROXY_ERROR)) {
    case CURLPX_NO_AUTH:
    case CURLPX_USER_REJECTED:
    case CURLPX_IDENTD:
    case CURLPX_IDENTD_DIFFER:
    case CURLPX_LONG_USER:
    case CURLPX_LONG_PASSWD:
    case CURLPX_SEND_AUTH:
    case CURLPX_RECV_AUTH:
        return said(NetworkError::proxyLogin, {netText::proxyLogin});
    case CURLPX_RESOLVE_HOST:
        return said(NetworkError::hostNotFound, {netText::hostNotFound, host});
    // What the proxy says of the host behind it.
    case CURLPX_REPLY_CONNECTION_REFUSED:
        return said(NetworkError::connectionRefused, {netText::connectionRefused});
    case CURLPX_REPLY_HOST_UNREACHABLE:
    case CURLPX_REPLY_NETWORK_UNREACHABLE:
    case CURLPX_REPLY_TTL_EXPIRED:
        return said(NetworkError::unreachable, {netText::unreachable, host});
    case CURLPX_REPLY_GENERAL_SERVER_FAILURE:
        return said(NetworkError::proxyFailed, {netText::proxyFailed, {}, nullptr, words});
    case CURLPX_BAD_VERSION:
    case CURLPX_BAD_ADDRESS_TYPE:
    case CURLPX_RECV_ADDRESS:
    case CURLPX_RECV_CONNECT:
    case CURLPX_RECV_REQACK:
    case CURLPX_REPLY_UNASSIGNED:
    case CURLPX_REPLY_COMMAND_NOT_SUPPORTED:
    case CURLPX_REPLY_ADDRESS_TYPE_NOT_SUPPORTED:
        return said(NetworkError::proxyFailed, {netText::proxyInvalidAnswer, {}, nullptr, words});
    case CURLPX_LONG_HOSTNAME:
        return said(NetworkError::invalidAddress, {netText::invalidAddress, {}, nullptr, words});
    default:
        return said(NetworkError::proxyRefused, {netText::proxyRefused, {}, nullptr, words});
    }
}

// OpenSSL's error code, as libcurl writes it into its words ("error:0A00010B:SSL routines::...");
// 0 when there is none.
unsigned long openSslError(const char *words)
{
    const QByteArray text(words);
    const qsizetype at = text.indexOf("error:");
    if (at < 0 || text.size() < at + 15 || text.at(at + 14) != ':')
        return 0;
    bool ok = false;
    const unsigned long code = text.mid(at + 6, 8).toULong(&ok, 16);
    return ok ? code : 0;
}

// Why the handshake failed, from OpenSSL's error code where libcurl passed one on.
const char *handshakeReason(CURLcode code, const FailureContext &context)
{
    if (code == CURLE_SSL_CACERT_BADFILE)
        return netText::authoritiesUnreadable;
    if (code == CURLE_SSL_CIPHER)
        return netText::noCommonCipher;
    const unsigned long error = openSslError(context.curlWords);
    if (error != 0 && ERR_GET_LIB(error) == ERR_LIB_SSL) {
        switch (ERR_GET_REASON(error)) {
        case SSL_R_WRONG_VERSION_NUMBER: // an answer that is no TLS record at all
        case SSL_R_PACKET_LENGTH_TOO_LONG:
        case SSL_R_HTTP_REQUEST:
        case SSL_R_HTTPS_PROXY_REQUEST:
        case SSL_R_RECORD_LENGTH_MISMATCH:
            return netText::notTls;
        case SSL_R_UNSUPPORTED_PROTOCOL:
        case SSL_R_NO_PROTOCOLS_AVAILABLE:
        case SSL_R_TLSV1_ALERT_PROTOCOL_VERSION:
        case SSL_R_VERSION_TOO_LOW:
        case SSL_R_UNKNOWN_SSL_VERSION:
            return netText::outdatedProtocol;
        case SSL_R_NO_SHARED_CIPHER:
        case SSL_R_NO_CIPHERS_AVAILABLE:
        case SSL_R_SSLV3_ALERT_HANDSHAKE_FAILURE:
        case SSL_R_TLSV1_ALERT_INSUFFICIENT_SECURITY:
            return netText::noCommonCipher;
        case SSL_R_UNEXPECTED_EOF_WHILE_READING:
            return netText::handshakeClosed;
        case SSL_R_CERTIFICATE_VERIFY_FAILED:
            return netText::certificateInvalid;
        default:
            if (ERR_GET_REASON(error) >= SSL_AD_REASON_OFFSET)
                return netText::handshakeRefused; // an alert the server sent
            break;
        }
    }
    const long os = infoLong(context.easy, CURLINFO_OS_ERRNO);
    if (os == ECONNRESET || os == EPIPE)
        return netText::handshakeClosed;
    return netText::handshakeFailed;
}

// The reason in our words: the certificate as OpenSSL's verification judged it, else the handshake.
Result secureFailure(CURLcode code, const FailureContext &context, const QString &words)
{
    const long verified = infoLong(context.easy, CURLINFO_SSL_VERIFYRESULT);
    const char *reason = nullptr;
    switch (verified) {
    case X509_V_ERR_CERT_NOT_YET_VALID:
        reason = netText::certificateNotYetValid;
        break;
    case X509_V_ERR_CERT_HAS_EXPIRED:
        reason = netText::certificateExpired;
        break;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        reason = netText::certificateSelfSigned;
        break;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
        reason = netText::certificateUntrusted;
        break;
    case X509_V_ERR_CERT_REVOKED:
        reason = netText::certificateRevoked;
        break;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        reason = netText::certificateOtherHost;
        break;
    default:
        break;
    }
    // libcurl checks the host name itself, after OpenSSL found the chain good and before it
    // records OpenSSL's result, which it leaves at its mark for "not verified" (!X509_V_OK).
    constexpr long notRecorded = !X509_V_OK;
    if (!reason && code == CURLE_PEER_FAILED_VERIFICATION)
        reason = verified == X509_V_OK || verified == notRecorded ? netText::certificateOtherHost
                                                                  : netText::certificateInvalid;
    if (!reason)
        reason = handshakeReason(code, context);
    return said(NetworkError::secureFailed, {netText::secureFailed, {}, reason, words});
}

// The connection broke off: a proxy's refusal of its tunnel or of the request, or the answer cut short.
Result brokenOff(CURLcode code, const FailureContext &context, const QString &words)
{
    const long connectStatus = infoLong(context.easy, CURLINFO_HTTP_CONNECTCODE);
    // A 407 to a plain request (through a proxy, or one on the way that the system does not
    // name) is a proxy's as well: it may close the connection before the request is sent whole.
    if (connectStatus == 407 || infoLong(context.easy, CURLINFO_RESPONSE_CODE) == 407)
        return said(NetworkError::proxyLogin, {netText::proxyLogin});
    if (connectStatus != 0 && (connectStatus < 200 || connectStatus > 299))
        return said(NetworkError::proxyRefused, {netText::proxyRefused});
    switch (code) {
    case CURLE_SEND_ERROR:
        return said(NetworkError::sendFailed, {netText::sendFailed, {}, nullptr, words});
    case CURLE_GOT_NOTHING:
        return said(NetworkError::noAnswer, {netText::noAnswer});
    case CURLE_RECV_ERROR:
        // Not the socket's failure but libcurl's reading of what came: broken framing (a chunk size).
        if (infoLong(context.easy, CURLINFO_OS_ERRNO) == 0)
            return said(NetworkError::invalidAnswer, {netText::invalidAnswer, {}, nullptr, words});
        break;
    default:
        break;
    }
    return said(NetworkError::closedEarly, {netText::closedEarly, {}, nullptr, words});
}

} // namespace

bool proxyUsable(const QByteArray &proxy)
{
    CURLU *url = curl_url();
    bool usable = false;
    if (curl_url_set(url, CURLUPART_URL, proxy.constData(), CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME)
        == CURLUE_OK) {
        char *scheme = nullptr;
        char *host = nullptr;
        if (curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK
            && curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
            const QByteArray kind = QByteArray(scheme).toLower();
            usable = *host != '\0'
                && (kind == "http" || kind == "https" || kind == "socks4" || kind == "socks4a" || kind == "socks5"
                    || kind == "socks5h");
        }
        curl_free(scheme);
        curl_free(host);
    }
    curl_url_cleanup(url);
    return usable;
}

bool goesThroughProxy(const net::TransferOrder &order)
{
    if (order.route.proxy.isEmpty())
        return false;
    if (order.route.noProxy.isEmpty())
        return true;
    // curl's matcher decides, on a request that cannot go anywhere: its proxy is one curl cannot
    // parse (which fails at once wherever it is used), its host is reached at a loopback address
    // (no lookup), and no socket is ever opened.
    CURL *probe = curl_easy_init();
    if (!probe)
        return true;
    const auto noSocket = [](void *, curlsocktype, curl_sockaddr *) -> curl_socket_t { return CURL_SOCKET_BAD; };
    curl_slist *connectTo = curl_slist_append(nullptr, "::127.0.0.1:");
    curl_easy_setopt(probe, CURLOPT_URL, order.request.url.toEncoded().constData());
    curl_easy_setopt(probe, CURLOPT_PROXY, "http://[");
    curl_easy_setopt(probe, CURLOPT_NOPROXY, order.route.noProxy.constData());
    curl_easy_setopt(probe, CURLOPT_CONNECT_TO, connectTo);
    curl_easy_setopt(probe, CURLOPT_OPENSOCKETFUNCTION, static_cast<curl_opensocket_callback>(noSocket));
    curl_easy_setopt(probe, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(probe, CURLOPT_PROTOCOLS_STR, "http,https");
    const CURLcode code = curl_easy_perform(probe);
    curl_easy_cleanup(probe);
    curl_slist_free_all(connectTo);
    return code == CURLE_COULDNT_RESOLVE_PROXY;
}

QString withoutProxyLogin(QString words, const QByteArray &proxy)
{
    const qsizetype scheme = proxy.indexOf("://");
    const qsizetype from = scheme < 0 ? 0 : scheme + 3;
    const qsizetype at = proxy.lastIndexOf('@');
    if (at < from)
        return words;
    const QString written = QString::fromUtf8(proxy);
    const QString masked =
        QString::fromUtf8(proxy.left(from)) + QStringLiteral("***") + QString::fromUtf8(proxy.mid(at));
    words.replace(written, masked);
    // Whatever else of the login is left (curl may quote it decoded): its pieces.
    for (const QByteArray &piece : proxy.mid(from, at - from).split(':')) {
        if (piece.size() >= 3)
            words.replace(QString::fromUtf8(QByteArray::fromPercentEncoding(piece)), QStringLiteral("***"));
    }
    return words;
}

TransferResult failureOf(CURLcode code, const FailureContext &context)
{
    const QString words =
        withoutProxyLogin(QString::fromUtf8(context.curlWords[0] ? context.curlWords : curl_easy_strerror(code)),
                          context.order.route.proxy);
    const net::TransferOrder &order = context.order;
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return said(NetworkError::timedOut, {netText::timedOut});
    case CURLE_COULDNT_RESOLVE_HOST:
        return said(NetworkError::hostNotFound, {netText::hostNotFound, hostOf(order)});
    case CURLE_COULDNT_RESOLVE_PROXY:
        if (!proxyUsable(order.route.proxy))
            return said(NetworkError::proxyInvalid, proxyInvalidText(context, words));
        return said(NetworkError::proxyNotFound, {netText::proxyNotFound, proxyHost(order.route.proxy)});
    case CURLE_COULDNT_CONNECT:
        return notConnected(context, words);
    case CURLE_PROXY:
        return proxyFailure(context, words);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_USE_SSL_FAILED:
        return secureFailure(code, context, words);
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return brokenOff(code, context, words);
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_BAD_CONTENT_ENCODING:
        return said(NetworkError::invalidAnswer, {netText::invalidAnswer, {}, nullptr, words});
    case CURLE_UNSUPPORTED_PROTOCOL: {
        // A redirect this request may not follow (its status is the redirect's), or a status line
        // libcurl cannot read ("HTTP/1.1 2000 OK", HTTP/0.9), which leaves no status at all.
        const long status = infoLong(context.easy, CURLINFO_RESPONSE_CODE);
        if (order.redirects == Redirects::followSafe && status >= 300 && status <= 399)
            return said(NetworkError::insecureRedirect, {netText::insecureRedirect});
        return said(NetworkError::invalidAnswer, {netText::invalidAnswer, {}, nullptr, words});
    }
    case CURLE_TOO_MANY_REDIRECTS:
        return said(NetworkError::tooManyRedirects, {netText::tooManyRedirects});
    case CURLE_OUT_OF_MEMORY:
        // A head line longer than libcurl keeps (100 KB) ends here, before it reaches us.
        if (!context.finalHead)
            return said(NetworkError::tooLarge, {netText::tooLarge});
        break;
    case CURLE_URL_MALFORMAT:
        return said(NetworkError::invalidAddress, {netText::invalidAddress, {}, nullptr, words});
    case CURLE_AUTH_ERROR:
    case CURLE_LOGIN_DENIED:
        // No login is ever given to a server: it was the proxy's.
        return said(NetworkError::proxyLogin, {netText::proxyLogin, {}, nullptr, words});
    case CURLE_NOT_BUILT_IN:
    case CURLE_UNKNOWN_OPTION:
        return said(NetworkError::other, {netText::unsupported, {}, nullptr, words});
    default:
        break;
    }
    return said(NetworkError::other, {netText::failed, {}, nullptr, words});
}

} // namespace kv::curl
