#include "assistant/HttpExchange.h"

#include <QNetworkAccessManager>
#include <QStringDecoder>

#include <algorithm>
#include <optional>
#include <utility>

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
                outcome.transportSource = result.errorSource;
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

namespace {

// The UTF-16 unit a JSON escape at `at` stands for, with the escape's length.
std::optional<std::pair<QChar, qsizetype>> jsonEscapeAt(const QString &text, qsizetype at)
{
    if (text.at(at) != u'\\' || at + 1 >= text.size())
        return std::nullopt;
    static const QString shortForms = QStringLiteral("\"\\/bfnrt");
    static const QString meanings = QStringLiteral("\"\\/\b\f\n\r\t");
    const QChar kind = text.at(at + 1);
    if (const qsizetype i = shortForms.indexOf(kind); i >= 0)
        return std::pair{meanings.at(i), qsizetype(2)};
    if (kind != u'u' || at + 6 > text.size())
        return std::nullopt;
    char16_t unit = 0;
    for (qsizetype i = at + 2; i < at + 6; ++i) {
        const char16_t c = text.at(i).unicode();
        const char16_t lower = c | 0x20;
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (lower >= u'a' && lower <= u'f')
            digit = lower - u'a' + 10;
        if (digit < 0)
            return std::nullopt;
        unit = char16_t(unit * 16 + digit);
    }
    return std::pair{QChar(unit), qsizetype(6)};
}

// Where an occurrence of `key` that starts at `at` ends, each of its units written as it
// is or as a JSON escape (a provider that echoes the key inside JSON may write "/" as
// "\/", or any unit as "\uXXXX"); -1 when none starts there.
qsizetype keyEndAt(const QString &text, qsizetype at, const QString &key)
{
    QList<qsizetype> reached{at}; // a unit may match as itself and as an escape: keep both
    for (const QChar unit : key) {
        QList<qsizetype> next;
        for (const qsizetype p : std::as_const(reached)) {
            if (p >= text.size())
                continue;
            if (text.at(p) == unit && !next.contains(p + 1))
                next.append(p + 1);
            const auto escape = jsonEscapeAt(text, p);
            if (escape && escape->first == unit && !next.contains(p + escape->second))
                next.append(p + escape->second);
        }
        if (next.isEmpty())
            return -1;
        reached = std::move(next);
    }
    return *std::max_element(reached.cbegin(), reached.cend());
}

} // namespace

QString withoutKey(QString text, const QString &key)
{
    // Providers trim what they quote back: a key pasted with a space at its end comes back without it.
    QStringList forms;
    for (const QString &form : {key, key.trimmed()}) {
        if (form.size() >= 4 && !forms.contains(form))
            forms.append(form);
    }
    if (forms.isEmpty())
        return text;
    QString masked;
    qsizetype copiedUpTo = 0;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype end = -1;
        for (const QString &form : std::as_const(forms)) {
            if (text.at(i) == form.front() || text.at(i) == u'\\')
                end = std::max(end, keyEndAt(text, i, form));
        }
        if (end < 0) {
            ++i;
            continue;
        }
        masked += QStringView(text).mid(copiedUpTo, i - copiedUpTo);
        masked += QStringLiteral("***");
        copiedUpTo = i = end;
    }
    if (copiedUpTo == 0)
        return text;
    masked += QStringView(text).mid(copiedUpTo);
    return masked;
}

} // namespace kv
