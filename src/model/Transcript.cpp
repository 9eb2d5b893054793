/*
 * Formats times as clock text, joins a transcript's segments into plain text, and maps segments
 * and transcripts to JSON and back. Both clock formats go through the same conversion to whole
 * seconds, so they agree on odd input and differ only in how they show hours.
 */
#include "model/Transcript.h"

#include <cmath>
#include <limits>

namespace kv {

// Stops the build when a segment grows, for example by a plain std::optional in place of one of
// the compact fields.
static_assert(sizeof(TranscriptSegment) <= 72, "a segment's optional fields take the room of a value");

namespace {

// Whole seconds, truncated toward zero, never below zero. Non-finite input is zero and
// values past the 64-bit range are clamped, so the conversion is always defined.
qint64 wholeSeconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 1)
        return 0;
    // 2^63 is exactly representable; anything at or above it would overflow the cast.
    if (seconds >= 9223372036854775808.0)
        return std::numeric_limits<qint64>::max();
    return static_cast<qint64>(seconds);
}

// Two is the least width, not the most: 5 gives "05" and 125 stays "125".
QString twoDigits(qint64 n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

QString formatTime(double seconds)
{
    // Cut to whole seconds before the split, so nothing rounds up into the next unit: 3599.9 gives
    // "59:59" and 3725.9 gives "1:02:05".
    const qint64 s = wholeSeconds(seconds);
    if (s < 3600)
        return twoDigits(s / 60) + QLatin1Char(':') + twoDigits(s % 60);
    return QString::number(s / 3600) + QLatin1Char(':') + twoDigits((s % 3600) / 60) + QLatin1Char(':')
        + twoDigits(s % 60);
}

// Has no hour part, so minutes can grow past two digits: 6000 seconds give "100:00".
QString TranscriptSegment::formattedStartTime() const
{
    const qint64 s = wholeSeconds(startTime);
    return twoDigits(s / 60) + QLatin1Char(':') + twoDigits(s % 60);
}

QJsonObject TranscriptSegment::toJson() const
{
    // The two compact optional fields are turned into std::optional for the writer; the
    // transcript's own optional fields already have that type.
    return json::Writer()
        .put("id", id)
        .put("startTime", startTime)
        .put("endTime", endTime)
        .put("text", text)
        .put("confidence", std::optional<double>(confidence))
        .put("speaker", std::optional<QString>(speaker))
        .object();
}

JsonResult<TranscriptSegment> TranscriptSegment::fromJson(const QJsonObject &object)
{
    json::Reader r(object);
    TranscriptSegment s;
    s.id = r.get<QUuid>("id");
    s.startTime = r.get<double>("startTime");
    s.endTime = r.get<double>("endTime");
    s.text = r.get<QString>("text");
    s.confidence = r.maybe<double>("confidence");
    s.speaker = r.maybe<QString>("speaker");
    return r.finish(std::move(s));
}

QString Transcript::text() const
{
    if (fullText && !fullText->isEmpty())
        return *fullText;
    // A segment with empty text still brings its separator, so "a", "" and "b" join with two
    // blanks between the letters. No segments give an empty string.
    QStringList texts;
    texts.reserve(segments.size());
    for (const TranscriptSegment &segment : segments)
        texts.append(segment.text);
    return texts.join(QLatin1Char(' '));
}

QJsonObject Transcript::toJson() const
{
    return json::Writer()
        .put("id", id)
        .put("videoID", videoID)
        .put("segments", segments)
        .put("fullText", fullText)
        .put("language", language)
        .put("confidence", confidence)
        .put("createdAt", createdAt)
        .put("updatedAt", updatedAt)
        .object();
}

JsonResult<Transcript> Transcript::fromJson(const QJsonObject &object)
{
    json::Reader r(object);
    Transcript t;
    t.id = r.get<QUuid>("id");
    t.videoID = r.get<QUuid>("videoID");
    t.segments = r.get<QList<TranscriptSegment>>("segments");
    t.fullText = r.maybe<QString>("fullText");
    t.language = r.maybe<QString>("language");
    t.confidence = r.maybe<double>("confidence");
    t.createdAt = r.get<QDateTime>("createdAt");
    t.updatedAt = r.get<QDateTime>("updatedAt");
    return r.finish(std::move(t));
}

} // namespace kv
