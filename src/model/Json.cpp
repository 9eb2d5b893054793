/*
 * Decodes JSON values into typed C++ values and writes values back as compact text, returning
 * failures as a JsonError. Each scalar decoder here checks the JSON type first, assigns its output
 * only on success, and leaves the error's path empty because it cannot know where the value sits.
 * The enclosing readers pass that error through nested(), so the path grows from the innermost
 * value outwards.
 */
#include "model/Json.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace kv {

QString JsonError::description() const
{
    switch (m_kind) {
    case Kind::notJson:
        return QStringLiteral("不是有效的 JSON：") + message;
    case Kind::missingKey:
        return QStringLiteral("缺少字段：") + path;
    case Kind::wrongType:
        // For a wrong type, message holds the name of the expected type, not the text that was
        // found.
        return QStringLiteral("字段类型错误：") + path + QStringLiteral("（应为 ") + message + QStringLiteral("）");
    case Kind::dataCorrupted:
        return QStringLiteral("无效的值：") + path + QStringLiteral(" = ") + message;
    }
    return {};
}

QString uuidToText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces);
}

QString dateToText(const QDateTime &date)
{
    return date.toUTC().toString(Qt::ISODateWithMs);
}

namespace json {

JsonError wrongType(const char *expected)
{
    return JsonError{JsonError::Kind::wrongType, {}, QString::fromLatin1(expected)};
}

JsonError nested(const QString &prefix, JsonError inner)
{
    // Prefixes are added from the inside out: an error at "status" wrapped with "[2]" becomes
    // "[2].status", and wrapped again with "videos" becomes "videos[2].status". An index attaches
    // without a dot, a key with one.
    if (inner.path.isEmpty())
        inner.path = prefix;
    else if (inner.path.startsWith(QLatin1Char('[')))
        inner.path = prefix + inner.path;
    else
        inner.path = prefix + QLatin1Char('.') + inner.path;
    return inner;
}

std::optional<JsonError> decode(const QJsonValue &v, QString &out)
{
    if (!v.isString())
        return wrongType("string");
    out = v.toString();
    return std::nullopt;
}

std::optional<JsonError> decode(const QJsonValue &v, double &out)
{
    if (!v.isDouble())
        return wrongType("number");
    out = v.toDouble();
    return std::nullopt;
}

// For 2.5 the two calls give 0 and 1, which differ, so it is refused; for 7 both give 7.
std::optional<JsonError> decode(const QJsonValue &v, qint64 &out)
{
    // toInteger() falls back to its argument for fractions and out-of-range numbers; two
    // different fallbacks agreeing means the number really is a 64-bit integer.
    if (!v.isDouble() || v.toInteger(0) != v.toInteger(1))
        return wrongType("integer");
    out = v.toInteger();
    return std::nullopt;
}

std::optional<JsonError> decode(const QJsonValue &v, bool &out)
{
    if (!v.isBool())
        return wrongType("boolean");
    out = v.toBool();
    return std::nullopt;
}

std::optional<JsonError> decode(const QJsonValue &v, QUuid &out)
{
    if (!v.isString())
        return wrongType("string");
    const QString text = v.toString();
    const QUuid id = QUuid::fromString(text);
    // fromString() gives the nil UUID for unreadable text, so only the nil text may give it.
    if (id.isNull() && text.trimmed() != QLatin1String("00000000-0000-0000-0000-000000000000"))
        return JsonError{JsonError::Kind::dataCorrupted, {}, text};
    out = id;
    return std::nullopt;
}

std::optional<JsonError> decode(const QJsonValue &v, QDateTime &out)
{
    if (!v.isString())
        return wrongType("string");
    // Text without a UTC offset is read as local time, so the conversion below can shift its hour.
    QDateTime date = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    if (!date.isValid())
        return JsonError{JsonError::Kind::dataCorrupted, {}, v.toString()};
    out = date.toUTC();
    return std::nullopt;
}

std::optional<JsonError> decode(const QJsonValue &v, QUrl &out)
{
    if (!v.isString())
        return wrongType("string");
    QUrl url(v.toString(), QUrl::StrictMode);
    if (!url.isValid())
        return JsonError{JsonError::Kind::dataCorrupted, {}, v.toString()};
    out = url;
    return std::nullopt;
}

JsonResult<QJsonObject> parseObject(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        return JsonError{JsonError::Kind::notJson, {}, error.errorString()};
    // Valid JSON whose root is an array is refused too, under the same kind as unparseable text.
    if (!document.isObject())
        return JsonError{JsonError::Kind::notJson, {}, QStringLiteral("not an object")};
    return document.object();
}

QByteArray valueText(const QJsonValue &value)
{
    // QJsonDocument only writes arrays and objects: write a one-element array and unwrap it.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // The value 5 is written as "[5]", three bytes, and mid(1, 1) leaves "5".
    return array.mid(1, array.size() - 2);
}

QByteArray orderedObjectText(const QList<std::pair<QString, QByteArray>> &members)
{
    QByteArray text = "{";
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (i > 0)
            text += ',';
        // The key goes through valueText() to be quoted and escaped, while the value is appended
        // verbatim, so malformed value text would spoil the whole object. Repeated keys are all
        // written.
        text += valueText(members[i].first) + ':' + members[i].second;
    }
    return text + '}';
}

} // namespace json
} // namespace kv
