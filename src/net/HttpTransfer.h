#pragma once

#include "net/NetworkError.h"
#include "net/TransportText.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

class QObject;

namespace kv {

// Bounds of one exchange. The deadline covers the whole exchange: a time-out that restarts
// with every byte would never end a peer that trickles bytes. The caps stop an endless or
// huge head or body long before it fills the memory.
struct TransferLimits
{
    static constexpr qint64 defaultMaxBodyBytes = 8 * 1024 * 1024;
    static constexpr qint64 defaultMaxHeaderBytes = 64 * 1024;

    std::chrono::milliseconds deadline{60000};
    // Decoded bytes: a compressed body counts as what it inflates to.
    qint64 maxBodyBytes = defaultMaxBodyBytes;
    // Every line of the answer's head together (interim answers and a chunked trailer too).
    qint64 maxHeaderBytes = defaultMaxHeaderBytes;
};

// Whether a redirect answer is followed. Requests carrying a secret refuse: a client that
// follows sends their headers on to whatever host the redirect names. A refused redirect
// arrives as its own 3xx answer. A followed one never leaves https for plain http.
enum class Redirects { refuse, followSafe };

struct TransferRequest
{
    QByteArray method = "GET";
    QUrl url{};
    QList<QPair<QByteArray, QByteArray>> headers{};
    QByteArray body{};
    // Certificate authorities (PEM) trusted for this request besides the system's: only
    // tests, for the authority of their own loopback peer.
    QByteArray extraTrustedCertificates{};
};

struct TransferResult
{
    // bodyTooLarge: the body or the head passed its cap.
    enum class Failure { none, timedOut, bodyTooLarge, transport };

    Failure failure = Failure::none;
    std::optional<int> status; // only when the exchange completed (failure none)
    QByteArray body; // only when the exchange completed
    NetworkError error = NetworkError::none; // none whenever the exchange completed
    QString errorText; // the failure in the interface language at the time it happened
    std::optional<TransportText> errorSource; // errorText by its key, for every failure

    bool completed() const { return failure == Failure::none; }
    bool isSuccess() const { return completed() && *status >= 200 && *status <= 299; }

    // A failure said by `text`; its errorText is filled in where the result is handed over.
    static TransferResult failed(NetworkError error, TransportText text)
    {
        TransferResult result;
        result.failure = error == NetworkError::timedOut ? Failure::timedOut
            : error == NetworkError::tooLarge            ? Failure::bodyTooLarge
                                                         : Failure::transport;
        result.error = error;
        result.errorSource = std::move(text);
        return result;
    }
};

// What every request says of its sender, in its head and in a proxy's CONNECT:
// "Kelvarion/<version> (Linux)".
QByteArray userAgent();

// Sends one request. One network thread drives every transfer of the process, so connections to
// a host are kept and reused (HTTP/2 where the server offers it, TLS sessions resumed) and a
// host's IPv6 and IPv4 addresses are raced. The transport (libcurl) is a module of its own,
// loaded on the network thread with the first request; one that cannot be loaded fails every
// request with the reason. Each request goes through the proxy curl's variables name for its
// address where any of them is set, else the one the desktop's settings name (ProxyRule.h). The
// future finishes once: on the owner's thread when there is an owner, else on the network
// thread.
// A transport failure wins over a status line that already arrived: a body cut short is a
// failure, not an answer; so is an HTTP 407 (the proxy asks for a login). With an `owner`,
// the request belongs to it: destroyed first, the owner takes the request with it (it is
// removed from the network thread's transfers at once) and the future ends canceled.
QFuture<TransferResult> transferHttp(TransferRequest request, const TransferLimits &limits, Redirects redirects,
                                     QObject *owner);

} // namespace kv
