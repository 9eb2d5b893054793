/*
 * Turns the stored model of projects, videos and bookmarks into JSON and back, and holds two small
 * helpers for file locations. A project nests its videos, and a video nests its bookmarks, so one
 * toJson or fromJson on the outer value carries the whole tree. Both directions spell the keys
 * separately: a key renamed in one must be renamed in the other, or values written by this code
 * are no longer found when read.
 */
#include "model/VideoItem.h"

namespace kv {

QJsonObject VideoTimestamp::toJson() const
{
    return json::Writer()
        .put("id", id)
        .put("time", time)
        .put("title", title)
        .put("description", description)
        .put("createdAt", createdAt)
        .object();
}

// Reads go through one Reader, and finish() comes last because it turns the filled value into the
// JsonResult, after every field has been asked for.
JsonResult<VideoTimestamp> VideoTimestamp::fromJson(const QJsonObject &object)
{
    json::Reader r(object);
    VideoTimestamp t;
    t.id = r.get<QUuid>("id");
    t.time = r.get<double>("time");
    t.title = r.get<QString>("title");
    // Read with maybe, as the member is a std::optional; the other members are plain and use get.
    // A member made optional needs its read changed too.
    t.description = r.maybe<QString>("description");
    t.createdAt = r.get<QDateTime>("createdAt");
    return r.finish(std::move(t));
}

QJsonObject VideoItem::toJson() const
{
    return json::Writer()
        .put("id", id)
        .put("title", title)
        .put("duration", duration)
        .put("progress", progress)
        .put("learningProgress", learningProgress)
        .put("status", status)
        .put("fileURL", fileURL)
        .put("audioFileURL", audioFileURL)
        .put("audioExtractionStatus", audioExtractionStatus)
        .put("transcript", transcript)
        .put("summary", summary)
        .put("createdAt", createdAt)
        .put("updatedAt", updatedAt)
        .put("lastWatchedAt", lastWatchedAt)
        .put("watchTime", watchTime)
        .put("currentPosition", currentPosition)
        .put("timestamps", timestamps)
        .put("chatHistory", chatHistory)
        .object();
}

JsonResult<VideoItem> VideoItem::fromJson(const QJsonObject &object)
{
    json::Reader r(object);
    VideoItem v;
    v.id = r.get<QUuid>("id");
    v.title = r.get<QString>("title");
    v.duration = r.get<double>("duration");
    v.progress = r.get<double>("progress");
    v.learningProgress = r.get<double>("learningProgress");
    // The stored texts differ from the enumerator names in places: EnumTraits pairs "in_progress"
    // with inProgress, while "running" is a value of its own.
    v.status = r.get<TranscriptionStatus>("status");
    v.fileURL = r.maybe<QUrl>("fileURL");
    v.audioFileURL = r.maybe<QUrl>("audioFileURL");
    v.audioExtractionStatus = r.get<AudioExtractionStatus>("audioExtractionStatus");
    v.transcript = r.maybe<Transcript>("transcript");
    v.summary = r.maybe<Summary>("summary");
    v.createdAt = r.get<QDateTime>("createdAt");
    v.updatedAt = r.get<QDateTime>("updatedAt");
    v.lastWatchedAt = r.maybe<QDateTime>("lastWatchedAt");
    v.watchTime = r.get<double>("watchTime");
    v.currentPosition = r.get<double>("currentPosition");
    v.timestamps = r.get<QList<VideoTimestamp>>("timestamps");
    v.chatHistory = r.get<QList<ChatMessage>>("chatHistory");
    return r.finish(std::move(v));
}

QJsonObject Project::toJson() const
{
    return json::Writer()
        .put("id", id)
        .put("name", name)
        .put("description", description)
        .put("createdAt", createdAt)
        .put("updatedAt", updatedAt)
        .put("deletedAt", deletedAt)
        .put("videos", videos)
        .object();
}

JsonResult<Project> Project::fromJson(const QJsonObject &object)
{
    json::Reader r(object);
    Project p;
    p.id = r.get<QUuid>("id");
    p.name = r.get<QString>("name");
    p.description = r.get<QString>("description");
    p.createdAt = r.get<QDateTime>("createdAt");
    p.updatedAt = r.get<QDateTime>("updatedAt");
    p.deletedAt = r.maybe<QDateTime>("deletedAt");
    p.videos = r.get<QList<VideoItem>>("videos");
    return r.finish(std::move(p));
}

QString localPath(const QUrl &url)
{
    // toLocalFile() gives an empty string unless the scheme is file, so a bare "/tmp/a.wav" would
    // be lost without the second branch, which returns it unchanged.
    return url.isLocalFile() ? url.toLocalFile() : url.path();
}

// Works on its own copy, so the caller's video stays as it was until the returned one takes its
// place. The path is kept as a file URL, which localPath turns back into the same path.
VideoItem withExtractedAudio(VideoItem video, const QString &wavPath)
{
    video.audioFileURL = QUrl::fromLocalFile(wavPath);
    video.audioExtractionStatus = AudioExtractionStatus::completed;
    video.updatedAt = QDateTime::currentDateTime();
    return video;
}

} // namespace kv
