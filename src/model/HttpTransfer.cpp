#include "model/HttpTransfer.h"

#include <QNetworkAccessManager>
#include <QPromise>
#include <QTimer>

#include <memory>

namespace kv {

namespace {

// Errors Qt derives from the status line alone; the exchange itself completed.
bool mirrorsHttpStatus(QNetworkReply::NetworkError error)
{
    if (error == QNetworkReply::ContentReSendError)
        return false;
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || error == QNetworkReply::ProtocolInvalidOperationError
        || error == QNetworkReply::ProxyAuthenticationRequiredError
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

// Qt does not always report a connection closed before the declared length arrived (a
// retried request on a fresh connection came back as a success). Compressed bodies are
// left alone: Qt hands them over inflated, so their length is not the declared one.
bool endedEarly(const QNetworkReply &reply, const QByteArray &body)
{
    const QVariant declared = reply.header(QNetworkRequest::ContentLengthHeader);
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    if (!declared.isValid() || !(encoding.isEmpty() || encoding == "identity"))
        return false;
    return body.size() < declared.toLongLong();
}

struct TransferState
{
    QByteArray body;
    bool timedOut = false;
    bool tooLarge = false;
};

} // namespace

QFuture<TransferResult> transferHttp(QNetworkAccessManager &network, QNetworkRequest request, const QByteArray &method,
                                     const QByteArray &body, const TransferLimits &limits, Redirects redirects,
                                     QObject *owner)
{
    if (redirects == Redirects::refuse)
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = method == "GET" ? network.get(request) : network.sendCustomRequest(request, method, body);
    if (owner)
        reply->setParent(owner);

    auto state = std::make_shared<TransferState>();
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply, state] {
        state->timedOut = true;
        reply->abort();
    });
    deadline->start(limits.deadline);

    const qint64 cap = limits.maxBodyBytes;
    auto overCap = [reply, state, cap](qint64 size) {
        if (size <= cap || state->tooLarge)
            return false;
        state->tooLarge = true;
        state->body.clear();
        reply->abort();
        return true;
    };
    // A declared length above the cap ends the exchange before any of the body is read.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, overCap] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            overCap(length.toLongLong());
    });
    // Drained as it arrives, so Qt's own buffer never holds more than one chunk.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, state, overCap] {
        if (state->tooLarge)
            return;
        const QByteArray chunk = reply->read(reply->bytesAvailable());
        if (!overCap(state->body.size() + chunk.size()))
            state->body += chunk;
    });

    // The promise lives in the reply's handler: a reply destroyed with its owner drops it
    // unfinished, which cancels the future.
    auto promise = std::make_shared<QPromise<TransferResult>>();
    promise->start();
    QFuture<TransferResult> future = promise->future();
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, state, overCap, promise] {
        reply->deleteLater();
        if (!state->timedOut && !state->tooLarge && reply->bytesAvailable() > 0) {
            const QByteArray rest = reply->readAll();
            if (!overCap(state->body.size() + rest.size()))
                state->body += rest;
        }
        TransferResult result;
        result.error = reply->error();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (state->timedOut) {
            result.failure = TransferResult::Failure::timedOut;
        } else if (state->tooLarge) {
            result.failure = TransferResult::Failure::bodyTooLarge;
        } else if (!status.isValid() || (result.error != QNetworkReply::NoError && !mirrorsHttpStatus(result.error))) {
            result.failure = TransferResult::Failure::transport;
            result.errorText = reply->errorString();
        } else if (endedEarly(*reply, state->body)) {
            result.failure = TransferResult::Failure::transport;
            result.error = QNetworkReply::RemoteHostClosedError;
            result.errorText = QStringLiteral("连接在回答传完之前被关闭");
        } else {
            result.status = status.toInt();
            result.body = std::move(state->body);
        }
        promise->addResult(std::move(result));
        promise->finish();
    });
    return future;
}

} // namespace kv
