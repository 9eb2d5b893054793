#include "assistant/HttpExchange.h"

#include <QNetworkAccessManager>
#include <QStringDecoder>

namespace kv {

QFuture<HttpOutcome> sendHttp(QNetworkAccessManager &network, const HttpRequest &request, QObject *owner)
{
    // A line break in a header value (a key pasted with its newline) would end the header
    // early and put the rest into the request as headers of its own: nothing is sent.
    for (const auto &header : request.headers) {
        if (header.second.contains('\r') || header.second.contains('\n') || header.second.contains('\0')) {
            HttpOutcome refused;
            refused.transportError = QStringLiteral("API Key 含有换行等无效字符，请检查后重新输入");
            return QtFuture::makeReadyFuture(refused);
        }
    }
    QNetworkRequest req(request.url);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    for (const auto &[name, value] : request.headers)
        req.setRawHeader(name, value);
    const TransferLimits limits{request.timeout, request.maxBodyBytes};
    return transferHttp(network, req, request.method, request.body, limits, Redirects::refuse, owner)
        .then([](const TransferResult &result) {
            HttpOutcome outcome;
            switch (result.failure) {
            case TransferResult::Failure::none:
                outcome.status = result.status;
                outcome.body = result.body;
                break;
            case TransferResult::Failure::timedOut:
                outcome.timedOut = true;
                outcome.transportError = QStringLiteral("请求超时");
                break;
            case TransferResult::Failure::bodyTooLarge:
                outcome.transportError = QStringLiteral("响应内容过大，已停止接收");
                break;
            case TransferResult::Failure::transport:
                outcome.transportError = result.errorText;
                break;
            }
            return outcome;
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

QString quotedPrefix(const QString &text, qsizetype maxCharacters)
{
    if (text.size() <= maxCharacters)
        return text;
    qsizetype end = maxCharacters;
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end) + QStringLiteral("…");
}

QString withoutKey(QString text, const QString &key)
{
    if (key.size() >= 4)
        text.replace(key, QStringLiteral("***"));
    return text;
}

} // namespace kv
