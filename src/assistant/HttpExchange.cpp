#include "assistant/HttpExchange.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>

namespace kv {

void sendHttp(QNetworkAccessManager &network, const HttpRequest &request, QObject *owner,
              std::function<void(const HttpOutcome &)> done)
{
    // A line break in a header value (a key pasted with its newline) would end the header
    // early and put the rest into the request as headers of its own: nothing is sent.
    for (const auto &header : request.headers) {
        if (header.second.contains('\r') || header.second.contains('\n') || header.second.contains('\0')) {
            HttpOutcome refused;
            refused.transportError = QStringLiteral("API Key 含有换行等无效字符，请检查后重新输入");
            QMetaObject::invokeMethod(owner ? owner : &network, [done = std::move(done), refused] { done(refused); },
                                      Qt::QueuedConnection);
            return;
        }
    }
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
