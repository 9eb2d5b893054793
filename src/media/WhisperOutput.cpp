/*
 * Turns the JSON that whisper-cli prints into a TranscriptionOutput in three steps that have to
 * run in order: repairedRecognizerJson() makes the bytes acceptable to Qt's strict parser,
 * WhisperResponse::decode() checks and reads them, and convertWhisperResponse() builds the
 * segments. The steps share one convention: a byte that is not valid UTF-8 travels through the
 * parser as a marker character, written by the first step and joined or removed by the last. A
 * decoded response can therefore still hold markers in its texts.
 */
#include "media/WhisperOutput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUtf8StringView>

#include <cmath>
#include <optional>

namespace kv {

namespace {

// Reads typed values out of JSON objects and remembers the first problem in `error`. A reader that
// fails returns an empty value instead of stopping, so a caller can read several keys in a row and
// check `error` afterwards; no value counts until that check has passed.
class Decoder
{
public:
    std::optional<QString> error;

    // `where` is the path of the enclosing object and serves the message alone: "from" missing
    // under $.transcription[2].offsets is reported as $.transcription[2].offsets.from. A key
    // present with JSON null passes here and is refused by the type checks of the callers.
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
        // With an error set the cast is skipped: a double such as 1e300 does not fit qint64, and
        // converting it would be undefined. 1500.0 gives 1500, while 1500.5 has been refused
        // above.
        return error ? 0 : qint64(d);
    }

private:
    // The first message wins, because later ones may merely follow from the empty values returned
    // after it.
    void fail(const QString &message)
    {
        if (!error)
            error = message;
    }
};

// Length of the well-formed UTF-8 sequence at `i`, 0 when the byte there does not start one.
qsizetype validSequenceLength(const QByteArray &bytes, qsizetype i)
{
    // Reading past the end gives 0, which is no continuation byte, so a sequence cut off by the
    // end of the data fails the checks below without a separate length test: E4 BD with nothing
    // after it yields 0, E4 BD A0 yields 3.
    const auto at = [&](qsizetype k) { return k < bytes.size() ? quint8(bytes.at(k)) : quint8(0); };
    const quint8 lead = at(i);
    if (lead < 0x80)
        return 1;
    qsizetype length = 0;
    quint8 low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // no overlong forms
        if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        // Here fall the continuation bytes 80 to BF, the leads C0 and C1, which could only start
        // overlong forms, and F5 to FF, which lie beyond U+10FFFF.
        return 0;
    }
    if (at(i + 1) < low || at(i + 1) > high)
        return 0;
    for (qsizetype k = 2; k < length; ++k) {
        if ((at(i + k) & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

// An undecodable byte b of the recognizer's output is carried through the JSON parser as the
// character U+10FF00 + b (a surrogate pair in a QString), far outside anything spoken.
constexpr char16_t kMarkerHigh = 0xDBFF;
// The low surrogate holds the byte in its lower eight bits: byte E4 becomes DBFF DFE4, and `&
// 0xFF` gives E4 back.
constexpr char16_t kMarkerLowBase = 0xDF00;

bool isMarkerAt(const QString &text, qsizetype i)
{
    return i + 1 < text.size() && text.at(i).unicode() == kMarkerHigh
        && (text.at(i + 1).unicode() & 0xFF00) == kMarkerLowBase;
}

// The undecodable bytes at the end of `text` (and where they start), or at its start.
QByteArray trailingMarkers(const QString &text, qsizetype *from)
{
    // Steps back a pair at a time; high and low surrogates have separate ranges, so a match cannot
    // be half a pair off.
    qsizetype i = text.size();
    while (i >= 2 && isMarkerAt(text, i - 2))
        i -= 2;
    *from = i;
    QByteArray bytes;
    for (qsizetype k = i; k < text.size(); k += 2)
        bytes.append(char(text.at(k + 1).unicode() & 0xFF));
    return bytes;
}

QByteArray leadingMarkers(const QString &text, qsizetype *to)
{
    QByteArray bytes;
    qsizetype i = 0;
    while (isMarkerAt(text, i)) {
        bytes.append(char(text.at(i + 1).unicode() & 0xFF));
        i += 2;
    }
    *to = i;
    return bytes;
}

QString withoutMarkers(QString text)
{
    // Runs from the end so that a removal shifts just the text already examined.
    for (qsizetype i = text.size() - 2; i >= 0; --i) {
        if (isMarkerAt(text, i))
            text.remove(i, 2);
    }
    return text;
}

// whisper-cli cuts between tokens, not characters: a character whose bytes end one segment
// and begin the next goes back together, at the end of the earlier segment.
void joinSplitCharacters(QStringList &texts)
{
    // Pairs are settled in order, so one segment can give up its head and then complete its own
    // tail from the segment after it.
    for (qsizetype i = 0; i + 1 < texts.size(); ++i) {
        qsizetype tailFrom = 0, headTo = 0;
        const QByteArray tail = trailingMarkers(texts.at(i), &tailFrom);
        const QByteArray head = leadingMarkers(texts.at(i + 1), &headTo);
        if (tail.isEmpty() || head.isEmpty())
            continue;
        const QByteArray joined = tail + head;
        // Tail and head must decode as a whole. Tail E4 BD and head A0 make 你, which goes to the
        // earlier text. A character spread over three segments fails this test in both pairs, and
        // withoutMarkers() later drops its bytes.
        if (!QUtf8StringView(joined).isValidUtf8())
            continue;
        texts[i].replace(tailFrom, texts.at(i).size() - tailFrom, QString::fromUtf8(joined));
        texts[i + 1].remove(0, headTo);
    }
}

} // namespace

QByteArray repairedRecognizerJson(const QByteArray &json)
{
    QByteArray out;
    out.reserve(json.size());
    bool inString = false;
    bool escaped = false;
    for (const char c : json) {
        // Escaping is limited to string contents: line breaks between JSON tokens are legal and
        // pass through unchanged.
        if (inString) {
            // The character after a backslash is copied as it is, so an escaped quote does not end
            // the string.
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
    // Each byte that does not decode is kept as a marker character, so that a character
    // split between two segments can be joined again and only what stays broken is dropped.
    QByteArray marked;
    marked.reserve(out.size() + 64);
    for (qsizetype i = 0; i < out.size();) {
        const qsizetype length = validSequenceLength(out, i);
        if (length > 0) {
            marked.append(out.constData() + i, length);
            i += length;
        } else {
            static const char hex[] = "0123456789abcdef";
            const auto byte = quint8(out.at(i));
            marked.append("\\udbff\\udf");
            marked.append(hex[byte >> 4]);
            marked.append(hex[byte & 0xF]);
            ++i;
        }
    }
    return marked;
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
    // After an earlier error this may be empty or a full array; the loop condition stops at once
    // in both cases, so the first message is the one returned.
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
    QStringList raw;
    for (const WhisperResponse::Segment &item : response.transcription)
        raw.append(item.text);
    // Joining needs the neighbouring texts before they are trimmed, hence the separate list. It
    // edits texts but never their number, so index i still matches response.transcription.
    joinSplitCharacters(raw);
    QStringList texts;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const WhisperResponse::Segment &item = response.transcription.at(i);
        TranscriptSegment segment;
        segment.id = QUuid::createUuid();
        segment.startTime = double(item.offsets.from) / 1000.0;
        segment.endTime = double(item.offsets.to) / 1000.0;
        // Markers go before trimming, since dropping one may leave a space exposed at the edge.
        segment.text = withoutMarkers(raw.at(i)).trimmed();
        segment.confidence = 0.95;
        texts.append(segment.text);
        output.segments.append(std::move(segment));
    }
    // A segment whose text ends up empty keeps its place and times and still takes part in the
    // join: "a", "" and "b" give two spaces between a and b.
    output.text = texts.join(QLatin1Char(' '));
    return output;
}

} // namespace kv
