#pragma once

#include <QByteArray>
#include <QFuture>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>

#include <chrono>
#include <optional>

class QNetworkAccessManager;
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
    qint64 maxBodyBytes = defaultMaxBodyBytes;
    // Every line of the answer's head together (interim answers and a chunked trailer too).
    qint64 maxHeaderBytes = defaultMaxHeaderBytes;
};

// Whether a redirect answer is followed. Requests carrying a secret refuse: Qt would send
// their headers on to whatever host the redirect names. A refused redirect arrives as
// its own 3xx answer.
enum class Redirects { refuse, followSafe };

// A text of Qt's own tables kept by its source, so that it can be said again in the
// language chosen later (a network error still on screen after a switch).
struct QtText
{
    const char *context = nullptr;
    const char *source = nullptr;
    QString argument; // fills %1 when the source has one

    // In the language of the tables installed now.
    QString text() const;
    bool operator==(const QtText &other) const;
};

struct TransferResult
{
    // bodyTooLarge: the body or the head passed its cap.
    enum class Failure { none, timedOut, bodyTooLarge, transport };

    Failure failure = Failure::none;
    std::optional<int> status; // only when the exchange completed (failure none)
    QByteArray body; // only when the exchange completed
    QNetworkReply::NetworkError error = QNetworkReply::NoError; // Qt's code, also for HTTP refusals
    QString errorText; // Qt's description of a transport failure
    std::optional<QtText> errorSource; // errorText as Qt's tables said it, when known

    bool completed() const { return failure == Failure::none; }
    bool isSuccess() const { return completed() && *status >= 200 && *status <= 299; }
};

// Sends one request over HTTP/1.1 on a connection of its own, which is closed as soon as
// the exchange ends (at its deadline or a cap too, so no later request waits behind a peer
// that never ends its answer). The connection, its TLS, the parsing and the inflating run
// on a network thread; the future finishes once, there. The manager lends its proxy.
// A transport failure wins over a status line that already arrived: a body cut short is a
// failure, not an answer. With an `owner`, the request belongs to it: destroyed first, the
// owner takes the request with it and the future ends canceled, without a result.
QFuture<TransferResult> transferHttp(QNetworkAccessManager &network, QNetworkRequest request, const QByteArray &method,
                                     const QByteArray &body, const TransferLimits &limits, Redirects redirects,
                                     QObject *owner);

} // namespace kv
