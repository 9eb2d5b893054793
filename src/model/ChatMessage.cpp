/*
 * Turns chat messages and their video context into JSON and back, and formats their times for
 * display. Each fromJson fills a struct through one json::Reader and lets finish() make the
 * result, so its keys must stay the same as those toJson writes.
 */
#include "model/ChatMessage.h"

#include <QLocale>

namespace kv {

QString VideoContext::currentTimeFormatted() const
{
    return formatTime(currentTime);
}

QJsonObject VideoContext::toJson() const
{
    return json::Writer()
        .put("videoTitle", videoTitle)
        .put("currentTime", currentTime)
        .put("transcriptPreview", transcriptPreview)
        .object();
}

JsonResult<VideoContext> VideoContext::fromJson(const QJsonObject &object)
{
    json::Reader r(object);
    VideoContext c;
    c.videoTitle = r.get<QString>("videoTitle");
    c.currentTime = r.get<double>("currentTime");
    c.transcriptPreview = r.get<QString>("transcriptPreview");
    return r.finish(std::move(c));
}

QString ChatMessage::timestampFormatted() const
{
    // Converted to local time before the date is dropped: 23:30 UTC reads as 07:30 at UTC+8.
    return QLocale::system().toString(timestamp.toLocalTime().time(), QLocale::ShortFormat);
}

QJsonObject ChatMessage::toJson() const
{
    return json::Writer()
        .put("id", id)
        .put("role", role)
        .put("content", content)
        .put("timestamp", timestamp)
        .put("videoContext", videoContext)
        .object();
}

JsonResult<ChatMessage> ChatMessage::fromJson(const QJsonObject &object)
{
    json::Reader r(object);
    ChatMessage m;
    m.id = r.get<QUuid>("id");
    m.role = r.get<ChatRole>("role");
    m.content = r.get<QString>("content");
    m.timestamp = r.get<QDateTime>("timestamp");
    // Read with maybe, unlike the other fields, because a message can have no video context.
    m.videoContext = r.maybe<VideoContext>("videoContext");
    return r.finish(std::move(m));
}

} // namespace kv
