#pragma once

#include "net/HttpTransfer.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>
#include <optional>

class QObject;

namespace kv {

// What came back from one request: an HTTP status with its body, or a transport failure
// (no connection, time-out, connection closed) with its description.
struct HttpOutcome
{
    std::optional<int> status;
    QByteArray body;
    QString transportError;
    std::optional<TransportText> transportSource; // transportError by its key, when the transfer said it
    bool timedOut = false;

    bool isHttp() const { return status.has_value(); }
    // The transport failure as the log says it: in Chinese.
    QString transportLogText() const { return transportSource ? transportSource->logText() : transportError; }
    bool isSuccess() const { return status && *status >= 200 && *status <= 299; }
};

struct HttpRequest
{
    QByteArray method = "POST";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // The limit of the whole exchange, not of a pause between bytes.
    std::chrono::milliseconds timeout{60000};
    qint64 maxBodyBytes = TransferLimits::defaultMaxBodyBytes;
};

// Sends one request. Redirects are never followed: a request carries the API key in a
// header, and a client that follows sends that header on to whatever host a redirect names.
// Past its time-out or its body cap the request ends as a transport failure ("请求超时",
// or a body too large), and so does a body cut short whatever the status line said.
// The reply belongs to `owner`: when the owner is destroyed first, the request is
// aborted and the future ends canceled, without a result.
QFuture<HttpOutcome> sendHttp(const HttpRequest &request, QObject *owner);

// The body as UTF-8 text, or "Unknown error" when it is not valid UTF-8.
QString bodyText(const QByteArray &body);

// At most the first `maxCharacters` of a text, marked with "…" when shortened: error texts
// quote the start of a provider's body, never a whole page.
QString quotedPrefix(const QString &text, qsizetype maxCharacters = 1000);

// The text with every occurrence of the key replaced: providers quote the key back in
// their refusals, trimmed, and inside JSON with its characters escaped ("\/", "\u0041").
// Keys shorter than four characters are left alone.
QString withoutKey(QString text, const QString &key);
// A transport failure's words with the key masked wherever they quote outside text.
TransportText withoutKey(TransportText text, const QString &key);

} // namespace kv
