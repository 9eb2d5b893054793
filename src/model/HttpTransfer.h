#pragma once

#include "model/TextTable.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QNetworkReply>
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

// A transport failure's words, kept by their key in our tables so that they can be said
// again in the language chosen later (a network error still on screen after a switch).
struct TransportText
{
    TransportText(const char *key = nullptr, QString argument = {}, const char *argumentKey = nullptr)
        : key(key)
        , argument(std::move(argument))
        , argumentKey(argumentKey)
    { }

    const char *key = nullptr;
    QString argument; // fills %1: a host, a reason in curl's words; printable, one line
    const char *argumentKey = nullptr; // or a text of our own fills it (a TLS failure's reason)

    // In the interface language (the tables installed now).
    QString text() const;
    // In the tables `lookup` reads.
    QString text(const TextLookup &lookup) const;
    // In Chinese, as the log is written.
    QString logText() const;
    bool operator==(const TransportText &other) const;
};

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
    QNetworkReply::NetworkError error = QNetworkReply::NoError; // also for HTTP refusals, as Qt names them
    QString errorText; // the failure in the interface language at the time it happened
    std::optional<TransportText> errorSource; // errorText by its key, for every failure

    bool completed() const { return failure == Failure::none; }
    bool isSuccess() const { return completed() && *status >= 200 && *status <= 299; }
};

// Sends one request through libcurl. One network thread drives every transfer of the
// process, so connections to a host are kept and reused (HTTP/2 where the server offers it,
// TLS sessions resumed) and a host's IPv6 and IPv4 addresses are raced. Each request goes
// through the proxy the environment names for its address (as curl reads it), else the one
// the desktop's settings name. The future finishes once: on the owner's thread when there is
// an owner, else on the network thread.
// A transport failure wins over a status line that already arrived: a body cut short is a
// failure, not an answer; so is an HTTP 407 (the proxy asks for a login). With an `owner`,
// the request belongs to it: destroyed first, the owner takes the request with it (it is
// removed from the network thread's transfers at once) and the future ends canceled.
QFuture<TransferResult> transferHttp(TransferRequest request, const TransferLimits &limits, Redirects redirects,
                                     QObject *owner);

} // namespace kv
