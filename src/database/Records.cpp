// Column binding and reading of every record type, in each record's column order.
#include "database/ChatMessageRecord.h"
#include "database/Connection.h"
#include "database/DbValues.h"
#include "database/ProjectRecord.h"
#include "database/SettingsRecords.h"
#include "database/SubtitleRecord.h"
#include "database/SummaryRecord.h"
#include "database/TranscriptRecord.h"
#include "database/VideoTimestampRecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace kv {

// The order here has to match the `columns` text and fromRow(). Parameters count from 1 and result
// columns from 0, so deletedAt is parameter 6 here and column 5 there. A new column must be added
// in all three places.
void ProjectRecord::bindColumns(Query &q) const
{
    q.bindAll(id, name, description, createdAt, updatedAt, deletedAt);
}

ProjectRecord ProjectRecord::fromRow(const Query &r)
{
    // A NULL description (the column allows it) reads as an empty one.
    return {r.uuid(0), r.text(1), r.optionalText(2).value_or(QString()), r.date(3), r.date(4), r.optionalDate(5)};
}

void VideoRecord::bindColumns(Query &q) const
{
    q.bindAll(id, projectID, title, duration, progress, learningProgress, status, fileURL, audioFileURL,
              audioExtractionStatus, createdAt, updatedAt, lastWatchedAt, watchTime, currentPosition);
}

// Fifteen positional values, read in the order of `columns`. The optional readers stand where the
// member is optional (7, 8 and 12), which keeps NULL apart from an empty text or a date.
VideoRecord VideoRecord::fromRow(const Query &r)
{
    return {r.uuid(0),  r.uuid(1),  r.text(2),          r.real(3),         r.real(4),
            r.real(5),  r.text(6),  r.optionalText(7),  r.optionalText(8), r.text(9),
            r.date(10), r.date(11), r.optionalDate(12), r.real(13),        r.real(14)};
}

void TranscriptRecord::bindColumns(Query &q) const
{
    q.bindAll(id, videoID, fullText, language, confidence, createdAt, updatedAt);
}

// Confidence may be NULL and is read as an optional, so a missing value does not turn into 0.
TranscriptRecord TranscriptRecord::fromRow(const Query &r)
{
    return {r.uuid(0), r.uuid(1), r.text(2), r.text(3), r.optionalReal(4), r.date(5), r.date(6)};
}

void TranscriptSegmentRecord::bindColumns(Query &q) const
{
    q.bindAll(id, transcriptID, startTime, endTime, text, confidence, segmentIndex);
}

// Column 6 is the position within the transcript, which insertWithChildren counts from 0.
TranscriptSegmentRecord TranscriptSegmentRecord::fromRow(const Query &r)
{
    return {r.uuid(0), r.uuid(1), r.real(2), r.real(3), r.text(4), r.optionalReal(5), r.integer(6)};
}

void SummaryRecord::bindColumns(Query &q) const
{
    q.bindAll(id, videoID, type, content, status, createdAt, updatedAt);
}

// Type and status stay plain text at this level; turning them into domain values is not done while
// reading the row.
SummaryRecord SummaryRecord::fromRow(const Query &r)
{
    return {r.uuid(0), r.uuid(1), r.text(2), r.text(3), r.text(4), r.date(5), r.date(6)};
}

void ChatMessageRecord::bindColumns(Query &q) const
{
    q.bindAll(id, videoID, content, isUser, timestamp, messageIndex, videoContext);
}

// The video context in column 6 is handed over as raw JSON text. It is decoded later, in
// toChatMessage(), so unreadable JSON does not make reading the row fail.
ChatMessageRecord ChatMessageRecord::fromRow(const Query &r)
{
    return {r.uuid(0), r.uuid(1), r.text(2), r.boolean(3), r.date(4), r.integer(5), r.optionalText(6)};
}

void SubtitleRecord::bindColumns(Query &q) const
{
    q.bindAll(id, videoID, format, language, isEnabled, style, createdAt, updatedAt);
}

// The style is likewise kept as optional text until decodedStyle() is called.
SubtitleRecord SubtitleRecord::fromRow(const Query &r)
{
    return {r.uuid(0), r.uuid(1), r.text(2), r.text(3), r.boolean(4), r.optionalText(5), r.date(6), r.date(7)};
}

void SubtitleCueRecord::bindColumns(Query &q) const
{
    q.bindAll(id, subtitleID, startTime, endTime, text, cueIndex);
}

SubtitleCueRecord SubtitleCueRecord::fromRow(const Query &r)
{
    return {r.uuid(0), r.uuid(1), r.real(2), r.real(3), r.text(4), r.integer(5)};
}

void VideoTimestampRecord::bindColumns(Query &q) const
{
    q.bindAll(id, videoID, time, title, description, createdAt);
}

VideoTimestampRecord VideoTimestampRecord::fromRow(const Query &r)
{
    return {r.uuid(0), r.uuid(1), r.real(2), r.text(3), r.optionalText(4), r.date(5)};
}

void AppSettingRecord::bindColumns(Query &q) const
{
    q.bindAll(id, key, value, updatedAt);
}

AppSettingRecord AppSettingRecord::fromRow(const Query &r)
{
    return {r.uuid(0), r.text(1), r.text(2), r.date(3)};
}

// The identifier is bound as raw bytes here, whereas the other record types pass theirs to
// bindAll. That is why the parameters are numbered by hand, and they still have to follow the
// column order.
void UserPreferenceRecord::bindColumns(Query &q) const
{
    q.bindBlob(1, db::uuidBytes(id));
    q.bind(2, key).bind(3, value).bind(4, updatedAt);
}

UserPreferenceRecord UserPreferenceRecord::fromRow(const Query &r)
{
    return {r.uuid(0), r.text(1), r.text(2), r.date(3)};
}

namespace {

UserPreferenceRecord preference(const QString &key, const QJsonValue &value)
{
    // A bare JSON value: wrap it in an array, then drop the brackets.
    const QByteArray json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Dropping the first and last byte leaves the value alone: true gives [true], 6 bytes, and
    // mid(1, 4) returns true. A text keeps its quotes and escapes, so the stored value is still
    // valid JSON.
    return {db::newId(), key, QString::fromUtf8(json.mid(1, json.size() - 2)), QDateTime::currentDateTimeUtc()};
}

} // namespace

// Text must be passed as a QString: a plain string literal would choose this overload, because C++
// prefers the built-in conversion from pointer to bool over one that constructs a QString.
UserPreferenceRecord UserPreferenceRecord::make(const QString &key, bool value)
{
    return preference(key, value);
}

UserPreferenceRecord UserPreferenceRecord::make(const QString &key, int value)
{
    return preference(key, value);
}

UserPreferenceRecord UserPreferenceRecord::make(const QString &key, const QString &value)
{
    return preference(key, value);
}

void LearningAnalyticsRecord::bindColumns(Query &q) const
{
    q.bindAll(id, videoID, eventType, timestamp, data);
}

// The event's data is optional and stays undecoded text, so a NULL column reads as nullopt and not
// as an empty string.
LearningAnalyticsRecord LearningAnalyticsRecord::fromRow(const Query &r)
{
    return {r.uuid(0), r.uuid(1), r.text(2), r.date(3), r.optionalText(4)};
}

} // namespace kv
