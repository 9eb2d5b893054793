#include "assistant/HttpExchange.h"

#include <QMultiHash>
#include <QStringDecoder>

#include <algorithm>
#include <optional>
#include <utility>

namespace kv {

QFuture<HttpOutcome> sendHttp(const HttpRequest &request, QObject *owner)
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
    const TransferLimits limits{request.timeout, request.maxBodyBytes};
    return transferHttp({request.method, request.url, request.headers, request.body}, limits, Redirects::refuse, owner)
        .then([](const TransferResult &result) {
            HttpOutcome outcome;
            switch (result.failure) {
            case TransferResult::Failure::none:
                outcome.status = result.status;
                outcome.body = result.body;
                break;
            case TransferResult::Failure::timedOut:
            case TransferResult::Failure::bodyTooLarge:
            case TransferResult::Failure::transport:
                outcome.timedOut = result.failure == TransferResult::Failure::timedOut;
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

int hexDigit(char16_t c)
{
    const char16_t lower = c | 0x20;
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (lower >= u'a' && lower <= u'f')
        return lower - u'a' + 10;
    return -1;
}

// The number `digits` hex digits from `from` spell; -1 when one is not a hex digit.
int hexValue(const QString &text, qsizetype from, int digits)
{
    int value = 0;
    for (qsizetype i = from; i < from + digits; ++i) {
        const int digit = hexDigit(text.at(i).unicode());
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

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
    const int unit = hexValue(text, at + 2, 4);
    if (unit < 0)
        return std::nullopt;
    return std::pair{QChar(char16_t(unit)), qsizetype(6)};
}

// The byte a percent escape at `at` stands for ("%2F", "%2f"); none when there is none.
std::optional<char16_t> percentEscapeAt(const QString &text, qsizetype at)
{
    if (text.at(at) != u'%' || at + 3 > text.size())
        return std::nullopt;
    const int value = hexValue(text, at + 1, 2);
    if (value < 0)
        return std::nullopt;
    return char16_t(value);
}

// Where an occurrence of `key` that starts at `at` ends, each of its units written as it
// is, as a JSON escape (a provider that echoes the key inside JSON may write "/" as "\/",
// or any unit as "\uXXXX") or URL-encoded ("%2F", a space as "+"); -1 when none starts there.
qsizetype keyEndAt(const QString &text, qsizetype at, const QString &key)
{
    QList<qsizetype> reached{at}; // a unit may match as itself and as an escape: keep both
    for (const QChar unit : key) {
        QList<qsizetype> next;
        auto reach = [&next](qsizetype p) {
            if (!next.contains(p))
                next.append(p);
        };
        for (const qsizetype p : std::as_const(reached)) {
            if (p >= text.size())
                continue;
            if (text.at(p) == unit || (unit == u' ' && text.at(p) == u'+'))
                reach(p + 1);
            if (const auto escape = jsonEscapeAt(text, p); escape && escape->first == unit)
                reach(p + escape->second);
            if (const auto byte = percentEscapeAt(text, p); byte && unit.unicode() < 0x80 && *byte == unit.unicode())
                reach(p + 3);
        }
        if (next.isEmpty())
            return -1;
        reached = std::move(next);
    }
    return *std::max_element(reached.cbegin(), reached.cend());
}

bool isBase64Unit(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' || c == u'/'
        || c == u'-' || c == u'_';
}

// The key's bytes as base64, in both alphabets, wherever they sit in an encoded stream: for
// each of the three alignments, the characters the key's bytes alone decide (not those
// that mix in a byte before or after it), so "Basic " + base64("user:" + key) shows them too.
QStringList base64Forms(const QString &key)
{
    const QByteArray bytes = key.toUtf8();
    QStringList forms;
    for (int lead = 0; lead < 3; ++lead) {
        const QByteArray encoded = (QByteArray(lead, '\0') + bytes).toBase64(QByteArray::OmitTrailingEquals);
        const qsizetype from = (lead * 8 + 5) / 6;
        const qsizetype to = (lead + bytes.size()) * 8 / 6;
        const QString standard = QString::fromLatin1(encoded.mid(from, to - from));
        QString urlSafe = standard;
        urlSafe.replace(u'+', u'-').replace(u'/', u'_');
        for (const QString &form : {standard, urlSafe}) {
            if (form.size() >= 4 && !forms.contains(form))
                forms.append(form);
        }
    }
    return forms;
}

using Range = std::pair<qsizetype, qsizetype>;

// Every occurrence of the forms, as written or escaped.
void findForms(const QString &text, const QStringList &forms, bool base64, QList<Range> &found)
{
    for (qsizetype i = 0; i < text.size();) {
        qsizetype end = -1;
        const QChar c = text.at(i);
        for (const QString &form : forms) {
            if (c == form.front() || c == u'\\' || c == u'%' || c == u'+')
                end = std::max(end, keyEndAt(text, i, form));
        }
        if (end < 0) {
            ++i;
            continue;
        }
        qsizetype start = i;
        if (base64) {
            // The characters that mix the key's first and last bits with their neighbours',
            // and the padding.
            if (start > 0 && isBase64Unit(text.at(start - 1)))
                --start;
            if (end < text.size() && isBase64Unit(text.at(end)))
                ++end;
            while (end < text.size() && text.at(end) == u'=')
                ++end;
        }
        found.append({start, end});
        i = end;
    }
}

// A key cut in two across JSON fields ("...sk-abc" + "def..."): a start of the key at least
// `minimumPiece` long that ends a JSON string, and an end of the key that starts one. Only
// pieces as written are seen, not escaped ones; a shorter piece is too common to tell.
void findSplitPieces(const QString &text, const QString &key, QList<Range> &found)
{
    constexpr qsizetype minimumPiece = 8;
    const qsizetype n = key.size();
    if (n <= minimumPiece)
        return;
    // Piece lengths by the unit that touches the quote, so each quote costs a lookup.
    QMultiHash<QChar, qsizetype> startsEndingWith, endsStartingWith;
    for (qsizetype length = minimumPiece; length < n; ++length) {
        startsEndingWith.insert(key.at(length - 1), length);
        endsStartingWith.insert(key.at(n - length), length);
    }
    const QStringView view(text);
    for (qsizetype q = text.indexOf(u'"'); q >= 0; q = text.indexOf(u'"', q + 1)) {
        if (q > 0) {
            for (auto it = startsEndingWith.constFind(text.at(q - 1));
                 it != startsEndingWith.cend() && it.key() == text.at(q - 1); ++it) {
                if (*it <= q && view.mid(q - *it, *it) == QStringView(key).left(*it))
                    found.append({q - *it, q});
            }
        }
        if (q + 1 < text.size()) {
            for (auto it = endsStartingWith.constFind(text.at(q + 1));
                 it != endsStartingWith.cend() && it.key() == text.at(q + 1); ++it) {
                if (q + 1 + *it <= text.size() && view.mid(q + 1, *it) == QStringView(key).right(*it))
                    found.append({q + 1, q + 1 + *it});
            }
        }
    }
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
    QStringList encoded;
    for (const QString &form : std::as_const(forms)) {
        for (const QString &b64 : base64Forms(form)) {
            if (!encoded.contains(b64))
                encoded.append(b64);
        }
    }
    QList<Range> found;
    findForms(text, forms, false, found);
    findForms(text, encoded, true, found);
    findSplitPieces(text, key.trimmed(), found);
    if (found.isEmpty())
        return text;
    std::sort(found.begin(), found.end());
    QString masked;
    qsizetype copiedUpTo = 0;
    for (qsizetype i = 0; i < found.size();) {
        const qsizetype start = found[i].first;
        qsizetype end = found[i].second;
        // Overlapping occurrences become one mask.
        for (++i; i < found.size() && found[i].first < end; ++i)
            end = std::max(end, found[i].second);
        masked += QStringView(text).mid(copiedUpTo, start - copiedUpTo);
        masked += QStringLiteral("***");
        copiedUpTo = end;
    }
    masked += QStringView(text).mid(copiedUpTo);
    return masked;
}

TransportText withoutKey(TransportText text, const QString &key)
{
    text.argument = withoutKey(text.argument, key);
    text.detail = withoutKey(text.detail, key);
    return text;
}

} // namespace kv
