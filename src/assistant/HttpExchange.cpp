#include "assistant/HttpExchange.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>

namespace kv {

void sendHttp(QNetworkAccessManager &network, const HttpRequest &request, QObject *owner,
              std::function<void(const HttpOutcome &)> done)
{
    QNetworkRequest req(request.url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setTransferTimeout(int(request.timeout.count()));
    for (const auto &[name, value] : request.headers)
        req.setRawHeader(name, value);

    QNetworkReply *reply = request.method == "GET"
                               ? network.get(req)
                               : network.sendCustomRequest(req, request.method, request.body);
    if (owner)
        reply->setParent(owner);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done = std::move(done)] {
        HttpOutcome outcome;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid()) {
            outcome.status = status.toInt();
            outcome.body = reply->readAll();
        } else {
            outcome.timedOut = reply->error() == QNetworkReply::OperationCanceledError;
            outcome.transportError = outcome.timedOut ? QStringLiteral("请求超时") : reply->errorString();
        }
        reply->deleteLater();
        done(outcome);
    });
}

QString bodyText(const QByteArray &body)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        return QStringLiteral("Unknown error");
    return text;
}

} // namespace kv
