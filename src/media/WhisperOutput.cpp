#include "media/WhisperOutput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUtf8StringView>

#include <cmath>
#include <optional>

namespace kv {

namespace {

class Decoder
{
public:
    std::optional<QString> error;

    QJsonValue required(const QJsonObject &object, const char *key, const QString &where)
    {
        const auto it = object.constFind(QLatin1String(key));
        if (it == object.constEnd())
            fail(where + QLatin1Char('.') + QLatin1String(key) + QStringLiteral(" 缺失"));
        return it == object.constEnd() ? QJsonValue() : *it;
    }

    QString string(const QJsonObject &object, const char *key, const QString &where)
    {
        const QJsonValue v = required(object, key, where);
        if (!error && !v.isString())
            fail(where + QLatin1Char('.') + QLatin1String(key) + QStringLiteral(" 不是字符串"));
        return v.toString();
    }

    QJsonObject object(const QJsonObject &parent, const char *key, const QString &where)
    {
        const QJsonValue v = required(parent, key, where);
        if (!error && !v.isObject())
            fail(where + QLatin1Char('.') + QLatin1String(key) + QStringLiteral(" 不是对象"));
        return v.toObject();
    }

    qint64 integer(const QJsonObject &parent, const char *key, const QString &where)
    {
        const QJsonValue v = required(parent, key, where);
        const double d = v.toDouble();
        // JSON numbers arrive as doubles; only whole numbers in the exact range are integers.
        if (!error && (!v.isDouble() || d != std::floor(d) || std::fabs(d) > 9007199254740992.0))
            fail(where + QLatin1Char('.') + QLatin1String(key) + QStringLiteral(" 不是整数"));
        return error ? 0 : qint64(d);
    }

private:
    void fail(const QString &message)
    {
        if (!error)
            error = message;
    }
};

} // namespace

QByteArray repairedRecognizerJson(const QByteArray &json)
{
    QByteArray out;
    out.reserve(json.size());
    bool inString = false;
    bool escaped = false;
    for (const char c : json) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            } else if (static_cast<unsigned char>(c) < 0x20) {
                // Escaped rather than dropped: a tab or line break may be all that
                // separates two words.
                static const char hex[] = "0123456789abcdef";
                out.append("\\u00");
                out.append(hex[(c >> 4) & 0xF]);
                out.append(hex[c & 0xF]);
                continue;
            }
        } else if (c == '"') {
            inString = true;
        }
        out.append(c);
    }
    if (QUtf8StringView(out).isValidUtf8())
        return out;
    QString text = QString::fromUtf8(out); // each broken sequence becomes U+FFFD
    text.remove(QChar::ReplacementCharacter);
    return text.toUtf8();
}

Result<WhisperResponse, QString> WhisperResponse::decode(const QByteArray &json)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return parseError.errorString() + QStringLiteral("（位置 %1）").arg(parseError.offset);
    if (!document.isObject())
        return QStringLiteral("顶层不是对象");

    Decoder d;
    const QJsonObject top = document.object();
    WhisperResponse response;
    response.systeminfo = d.string(top, "systeminfo", QStringLiteral("$"));
    const QJsonValue items = d.required(top, "transcription", QStringLiteral("$"));
    if (!d.error && !items.isArray())
        return QStringLiteral("$.transcription 不是数组");
    const QJsonArray array = items.toArray();
    for (qsizetype i = 0; i < array.size() && !d.error; ++i) {
        const QString where = QStringLiteral("$.transcription[%1]").arg(i);
        if (!array.at(i).isObject())
            return where + QStringLiteral(" 不是对象");
        const QJsonObject item = array.at(i).toObject();
        Segment segment;
        segment.id = QUuid::createUuid();
        const QJsonObject timestamps = d.object(item, "timestamps", where);
        segment.timestamps.from = d.string(timestamps, "from", where + QStringLiteral(".timestamps"));
        segment.timestamps.to = d.string(timestamps, "to", where + QStringLiteral(".timestamps"));
        const QJsonObject offsets = d.object(item, "offsets", where);
        segment.offsets.from = d.integer(offsets, "from", where + QStringLiteral(".offsets"));
        segment.offsets.to = d.integer(offsets, "to", where + QStringLiteral(".offsets"));
        segment.text = d.string(item, "text", where);
        response.transcription.append(std::move(segment));
    }
    if (d.error)
        return *d.error;
    return response;
}

TranscriptionOutput convertWhisperResponse(const WhisperResponse &response)
{
    TranscriptionOutput output;
    QStringList texts;
    for (const WhisperResponse::Segment &item : response.transcription) {
        TranscriptSegment segment;
        segment.id = QUuid::createUuid();
        segment.startTime = double(item.offsets.from) / 1000.0;
        segment.endTime = double(item.offsets.to) / 1000.0;
        segment.text = item.text.trimmed();
        segment.confidence = 0.95;
        texts.append(segment.text);
        output.segments.append(std::move(segment));
    }
    output.text = texts.join(QLatin1Char(' '));
    return output;
}

} // namespace kv
