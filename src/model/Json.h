#pragma once

#include "model/Enum.h"
#include "model/Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <utility>

namespace kv {

// Why a JSON text could not be read as a value. `path` names the offending value, for
// example "videos[2].status".
struct JsonError
{
    enum class Kind {
        notJson, // not parseable, or not an object where one is needed
        missingKey, // a required key is absent (or null)
        wrongType, // present, but of another JSON type or an unreadable form
        dataCorrupted, // right type, but not an accepted value (e.g. an unknown enum text)
    };

    JsonError(Kind kind = Kind::notJson, QString path = {}, QString message = {})
        : path(std::move(path))
        , message(std::move(message))
        , m_kind(kind)
    { }

    QString path;
    QString message;

    Kind kind() const { return m_kind; }
    QString description() const;

private:
    Kind m_kind;
};

template <typename T> using JsonResult = Result<T, JsonError>;

// Wire forms of the scalar types. Dates are UTC ISO 8601 with milliseconds, identifiers
// lower-case without braces, locations as URL text.
QString uuidToText(const QUuid &id);
QString dateToText(const QDateTime &date);

namespace json {

// --- encoding ----------------------------------------------------------------------------

inline QJsonValue encode(const QString &v)
{
    return v;
}
inline QJsonValue encode(double v)
{
    return v;
}
inline QJsonValue encode(qint64 v)
{
    return v;
}
inline QJsonValue encode(bool v)
{
    return v;
}
inline QJsonValue encode(const QUuid &v)
{
    return uuidToText(v);
}
inline QJsonValue encode(const QDateTime &v)
{
    return dateToText(v);
}
inline QJsonValue encode(const QUrl &v)
{
    return v.toString(QUrl::FullyEncoded);
}

template <RawEnum E> QJsonValue encode(E v)
{
    return rawValue(v);
}

template <typename T>
requires requires(const T &t)
{
    {
        t.toJson()
        } -> std::convertible_to<QJsonObject>;
}
QJsonValue encode(const T &v)
{
    return v.toJson();
}

template <typename T> QJsonValue encode(const QList<T> &list)
{
    QJsonArray array;
    for (const T &item : list)
        array.append(encode(item));
    return array;
}

// Builds an object; absent optionals are left out rather than written as null.
class Writer
{
public:
    template <typename V> Writer &put(const char *key, const V &value)
    {
        m_object.insert(QLatin1String(key), encode(value));
        return *this;
    }

    template <typename V> Writer &put(const char *key, const std::optional<V> &value)
    {
        if (value)
            put(key, *value);
        return *this;
    }

    QJsonObject object() const { return m_object; }

private:
    QJsonObject m_object;
};

// --- decoding ----------------------------------------------------------------------------
// Each decode() returns the error for `v`, with a path relative to `v`, or nothing.

std::optional<JsonError> decode(const QJsonValue &v, QString &out);
std::optional<JsonError> decode(const QJsonValue &v, double &out);
std::optional<JsonError> decode(const QJsonValue &v, qint64 &out);
std::optional<JsonError> decode(const QJsonValue &v, bool &out);
std::optional<JsonError> decode(const QJsonValue &v, QUuid &out);
std::optional<JsonError> decode(const QJsonValue &v, QDateTime &out);
std::optional<JsonError> decode(const QJsonValue &v, QUrl &out);

JsonError wrongType(const char *expected);
JsonError nested(const QString &prefix, JsonError inner);

template <RawEnum E> std::optional<JsonError> decode(const QJsonValue &v, E &out)
{
    if (!v.isString())
        return wrongType("string");
    const auto value = fromRaw<E>(v.toString());
    if (!value)
        return JsonError{JsonError::Kind::dataCorrupted, {}, v.toString()};
    out = *value;
    return std::nullopt;
}

template <typename T>
requires requires(const QJsonObject &o)
{
    {
        T::fromJson(o)
        } -> std::same_as<JsonResult<T>>;
}
std::optional<JsonError> decode(const QJsonValue &v, T &out)
{
    if (!v.isObject())
        return wrongType("object");
    JsonResult<T> result = T::fromJson(v.toObject());
    if (!result)
        return result.error();
    out = std::move(result).value();
    return std::nullopt;
}

template <typename T> std::optional<JsonError> decode(const QJsonValue &v, QList<T> &out)
{
    if (!v.isArray())
        return wrongType("array");
    const QJsonArray array = v.toArray();
    out.clear();
    out.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        T item{};
        if (auto error = decode(array.at(i), item))
            return nested(QStringLiteral("[%1]").arg(i), std::move(*error));
        out.append(std::move(item));
    }
    return std::nullopt;
}

// Strict reader of one object. The first failure is kept and later reads return
// default values, so a fromJson() reads every field and checks ok() once at the end.
class Reader
{
public:
    explicit Reader(QJsonObject object)
        : m_object(std::move(object))
    { }

    // Required: missing or null fails with missingKey.
    template <typename V> V get(const char *key)
    {
        V out{};
        if (m_error)
            return out;
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            m_error = JsonError{JsonError::Kind::missingKey, QString::fromLatin1(key), {}};
        else if (auto error = decode(v, out))
            m_error = nested(QString::fromLatin1(key), std::move(*error));
        return out;
    }

    // Optional: missing or null reads as absent; a present value must still be valid.
    template <typename V> std::optional<V> maybe(const char *key)
    {
        if (m_error)
            return std::nullopt;
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        V out{};
        if (auto error = decode(v, out)) {
            m_error = nested(QString::fromLatin1(key), std::move(*error));
            return std::nullopt;
        }
        return out;
    }

    bool ok() const { return !m_error; }
    const JsonError &error() const { return *m_error; }

    // Finishes a fromJson(): the value when every read succeeded, else the first error.
    template <typename T> JsonResult<T> finish(T value) const
    {
        if (m_error)
            return *m_error;
        return value;
    }

private:
    QJsonObject m_object;
    std::optional<JsonError> m_error;
};

// Parses `text` as one JSON object.
JsonResult<QJsonObject> parseObject(const QByteArray &text);

// Compact text of one value.
QByteArray valueText(const QJsonValue &value);

// Compact object text with keys in the given order, for files whose readers expect it.
// Each value is already JSON text.
QByteArray orderedObjectText(const QList<std::pair<QString, QByteArray>> &members);

} // namespace json

// Decodes a JSON text into T (any type with a static strict fromJson).
template <typename T> JsonResult<T> fromJsonText(const QByteArray &text)
{
    JsonResult<QJsonObject> object = json::parseObject(text);
    if (!object)
        return object.error();
    return T::fromJson(*object);
}

} // namespace kv
