// Conversions between rows and the domain values.
#include "database/ChatMessageRecord.h"
#include "database/DbValues.h"
#include "database/ProjectRecord.h"
#include "database/SettingsRecords.h"
#include "database/SubtitleRecord.h"
#include "database/SummaryRecord.h"
#include "database/TranscriptRecord.h"
#include "database/VideoTimestampRecord.h"

#include <QJsonDocument>

namespace kv {

namespace {

QString compactJson(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// An absent text and a text that fromJsonText cannot decode both give nullopt, so callers such as
// appSettings() cannot tell a missing value from an unreadable one.
template <typename T> std::optional<T> decodeJson(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    auto decoded = fromJsonText<T>(text->toUtf8());
    if (!decoded)
        return std::nullopt;
    return std::move(decoded).value();
}

// Locations are kept as plain paths, without scheme or percent-escapes.
std::optional<QString> pathOf(const std::optional<QUrl> &url)
{
    if (!url)
        return std::nullopt;
    return localPath(*url);
}

// Inverse of pathOf: the stored text has to be a local path, because QUrl::fromLocalFile puts the
// file scheme back. An absent location stays absent in both directions.
std::optional<QUrl> fileUrl(const std::optional<QString> &path)
{
    if (!path)
        return std::nullopt;
    return QUrl::fromLocalFile(*path);
}

} // namespace

ProjectRecord ProjectRecord::fromProject(const Project &p)
{
    return {p.id, p.name, p.description, p.createdAt, p.updatedAt, p.deletedAt};
}

// Can only be called on an rvalue: the texts and dates are moved out, so do not read the record
// afterwards. The positional list must follow the member order of Project.
Project ProjectRecord::toProject(QList<VideoItem> videos) &&
{
    return {id,        std::move(name),  std::move(description), std::move(createdAt), std::move(updatedAt),
            deletedAt, std::move(videos)};
}

// Takes only the video's own columns; transcript, summary, timestamps and chat history are not
// part of this row and have to be stored separately. The positional list must follow the
// declaration order in VideoRecord: swapping neighbours of one type, such as duration and
// progress, would still compile.
VideoRecord VideoRecord::fromVideoItem(const VideoItem &v, const QUuid &projectID)
{
    return {v.id,
            projectID,
            v.title,
            v.duration,
            v.progress,
            v.learningProgress,
            rawValue(v.status),
            pathOf(v.fileURL),
            pathOf(v.audioFileURL),
            rawValue(v.audioExtractionStatus),
            v.createdAt,
            v.updatedAt,
            v.lastWatchedAt,
            v.watchTime,
            v.currentPosition};
}

VideoItem VideoRecord::toVideoItem(std::optional<Transcript> transcript, std::optional<Summary> summary,
                                   QList<VideoTimestamp> timestamps, QList<ChatMessage> chatHistory) &&
{
    VideoItem v;
    v.id = id;
    v.title = std::move(title);
    v.duration = duration;
    v.progress = progress;
    v.learningProgress = learningProgress;
    v.status = fromRaw<TranscriptionStatus>(status).value_or(TranscriptionStatus::notStarted);
    v.fileURL = fileUrl(fileURL);
    v.audioFileURL = fileUrl(audioFileURL);
    v.audioExtractionStatus =
        fromRaw<AudioExtractionStatus>(audioExtractionStatus).value_or(AudioExtractionStatus::idle);
    v.transcript = std::move(transcript);
    v.summary = std::move(summary);
    v.createdAt = createdAt;
    v.updatedAt = updatedAt;
    v.lastWatchedAt = lastWatchedAt;
    v.watchTime = watchTime;
    v.currentPosition = currentPosition;
    v.timestamps = std::move(timestamps);
    v.chatHistory = std::move(chatHistory);
    return v;
}

// A transcript without a language is stored as zh-CN, so it reads back with that language set, not
// absent. The row gets a new identifier, which its segment rows need as their transcriptID.
TranscriptRecord TranscriptRecord::make(const Transcript &t, const QUuid &videoID)
{
    return {db::newId(),  videoID,     t.text(),   t.language.value_or(QStringLiteral("zh-CN")),
            t.confidence, t.createdAt, t.updatedAt};
}

// The segments live in rows of their own, so the caller passes them in already loaded and in the
// wanted order; nothing here sorts them.
Transcript TranscriptRecord::toTranscript(QList<TranscriptSegment> segments) &&
{
    Transcript t;
    t.id = db::newId();
    t.videoID = videoID;
    t.segments = std::move(segments);
    t.fullText = std::move(fullText);
    t.language = std::move(language);
    t.confidence = confidence;
    t.createdAt = createdAt;
    t.updatedAt = updatedAt;
    return t;
}

// The parameter order of item, parent identifier and index is the one in which
// rows::insertWithChildren calls its makeChild, so a third segment inserted that way gets index 2.
TranscriptSegmentRecord TranscriptSegmentRecord::make(const TranscriptSegment &s, const QUuid &transcriptID,
                                                      qint64 index)
{
    return {db::newId(), transcriptID, s.startTime, s.endTime, s.text, s.confidence, index};
}

ChatMessageRecord ChatMessageRecord::make(const ChatMessage &m, const QUuid &videoID, qint64 messageIndex)
{
    std::optional<QString> context;
    if (m.videoContext)
        context = compactJson(m.videoContext->toJson());
    // The role shrinks to one flag: ChatRole::user is stored as true and any other role as false,
    // which toChatMessage() reads back as assistant.
    return {db::newId(), videoID, m.content, m.role == ChatRole::user, m.timestamp, messageIndex, context};
}

ChatMessage ChatMessageRecord::toChatMessage() const
{
    return {db::newId(), isUser ? ChatRole::user : ChatRole::assistant, content, timestamp,
            decodeJson<VideoContext>(videoContext)};
}

SubtitleRecord SubtitleRecord::make(const SubtitleData &data, const QUuid &videoID)
{
    // Format and language are fixed here, not taken from data. createdAt is kept, while updatedAt
    // is the moment of this conversion.
    return {db::newId(),           videoID,
            QStringLiteral("srt"), QStringLiteral("zh-CN"),
            data.isEnabled,        compactJson(data.style.toJson()),
            data.createdAt,        QDateTime::currentDateTimeUtc()};
}

std::optional<SubtitleStyle> SubtitleRecord::decodedStyle() const
{
    return decodeJson<SubtitleStyle>(style);
}

SubtitleCueRecord SubtitleCueRecord::make(const SubtitleCue &cue, const QUuid &subtitleID, qint64 index)
{
    return {cue.id, subtitleID, cue.startTime, cue.endTime, cue.text, index};
}

SubtitleCue SubtitleCueRecord::toCue() const
{
    return {db::newId(), startTime, endTime, text, std::nullopt};
}

VideoTimestampRecord VideoTimestampRecord::fromTimestamp(const VideoTimestamp &t, const QUuid &videoID)
{
    return {t.id, videoID, t.time, t.title, t.description, t.createdAt};
}

VideoTimestamp VideoTimestampRecord::toTimestamp() const
{
    return {id, time, title, description, createdAt};
}

AppSettingRecord AppSettingRecord::fromAppSettings(const AppSettings &settings)
{
    const QByteArray json = settings.toJsonText();
    const QString text = QString::fromUtf8(json);
    // fromUtf8 replaces invalid bytes with U+FFFD, so encoding the text again shows whether
    // anything was lost: a lone byte FF comes back as EF BF BD, the comparison fails and "{}" is
    // stored. Empty JSON is replaced by "{}" too.
    const bool usable = !json.isEmpty() && text.toUtf8() == json;
    return {db::newId(), QStringLiteral("app_settings"), usable ? text : QStringLiteral("{}"),
            QDateTime::currentDateTimeUtc()};
}

std::optional<AppSettings> AppSettingRecord::appSettings() const
{
    return decodeJson<AppSettings>(value);
}

} // namespace kv
