#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QObject;

namespace kv {

// What came back from one request: an HTTP status with its body, or a transport failure
// (no connection, time-out, connection closed) with its description.
struct HttpOutcome
{
    std::optional<int> status;
    QByteArray body;
    QString transportError;
    bool timedOut = false;

    bool isHttp() const { return status.has_value(); }
    bool isSuccess() const { return status && *status >= 200 && *status <= 299; }
};

struct HttpRequest
{
    QByteArray method = "POST";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    std::chrono::milliseconds timeout{60000};
};

// Sends one request. Redirects are never followed: a request carries the API key in a
// header, and Qt would send that header on to whatever host a redirect names.
// The reply belongs to `owner`: when the owner is destroyed first, the request is
// aborted and `done` is never called. `done` runs on the owner's (GUI) thread.
void sendHttp(QNetworkAccessManager &network, const HttpRequest &request, QObject *owner,
              std::function<void(const HttpOutcome &)> done);

// The body as UTF-8 text, or "Unknown error" when it is not valid UTF-8.
QString bodyText(const QByteArray &body);

} // namespace kv
