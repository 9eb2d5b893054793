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

// Bounds of one exchange. The deadline covers the whole exchange: Qt's own transfer
// time-out restarts with every byte, so a peer that trickles bytes would never hit it.
// The cap stops an endless or huge body long before it fills the memory.
struct TransferLimits
{
    static constexpr qint64 defaultMaxBodyBytes = 8 * 1024 * 1024;

    std::chrono::milliseconds deadline{60000};
    qint64 maxBodyBytes = defaultMaxBodyBytes;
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

// Sends one request; the future finishes once, on the network's thread. A transport failure
// wins over a status line that already arrived: a body cut short is a failure, not an answer.
// With an `owner`, the reply belongs to it: destroyed first, the owner takes the request
// with it and the future ends canceled, without a result.
QFuture<TransferResult> transferHttp(QNetworkAccessManager &network, QNetworkRequest request, const QByteArray &method,
                                     const QByteArray &body, const TransferLimits &limits, Redirects redirects,
                                     QObject *owner);

} // namespace kv
