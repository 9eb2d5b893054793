#pragma once

#include "model/VideoItem.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace kv {

class Query;

// One row of "projects".
struct ProjectRecord
{
    QUuid id;
    QString name;
    QString description;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<QDateTime> deletedAt;

    static constexpr const char *table = "projects";
    static constexpr const char *columns = R"("id", "name", "description", "created_at", "updated_at", "deleted_at")";
    void bindColumns(Query &query) const;
    static ProjectRecord fromRow(const Query &row);

    static ProjectRecord fromProject(const Project &project);
    // The project of this row with the given videos (the row does not hold them).
    Project toProject(QList<VideoItem> videos) &&;
};

// The fields of a project's row that an edit changes; the others are left as stored, so an
// edit made from an older copy cannot bring back what someone else changed meanwhile.
struct ProjectChanges
{
    std::optional<QString> name = std::nullopt;
    std::optional<QString> description = std::nullopt;
    std::optional<QDateTime> createdAt = std::nullopt;
    std::optional<QDateTime> updatedAt = std::nullopt;
};

// One row of "videos".
struct VideoRecord
{
    QUuid id;
    QUuid projectID;
    QString title;
    double duration = 0;
    double progress = 0;
    double learningProgress = 0;
    QString status;
    std::optional<QString> fileURL;
    std::optional<QString> audioFileURL;
    QString audioExtractionStatus;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<QDateTime> lastWatchedAt;
    double watchTime = 0;
    double currentPosition = 0;

    static constexpr const char *table = "videos";
    static constexpr const char *columns =
        R"("id", "project_id", "title", "duration", "progress", "learning_progress", "status", "file_url", )"
        R"("audio_file_url", "audio_extraction_status", "created_at", "updated_at", "last_watched_at", )"
        R"("watch_time", "current_position")";
    void bindColumns(Query &query) const;
    static VideoRecord fromRow(const Query &row);
    // Every column holds the same value.
    bool operator==(const VideoRecord &) const = default;

    // The row of a video of the given project. Locations are stored as plain paths.
    static VideoRecord fromVideoItem(const VideoItem &video, const QUuid &projectID);
    // The video of this row with the values kept in other tables. Unknown status texts
    // read as "not started" and "idle".
    // The row's values and the parts are moved into the video, not copied.
    VideoItem toVideoItem(std::optional<Transcript> transcript, std::optional<Summary> summary,
                          QList<VideoTimestamp> timestamps, QList<ChatMessage> chatHistory) &&;
};

} // namespace kv
