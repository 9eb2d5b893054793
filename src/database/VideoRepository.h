#pragma once

#include "database/BaseRepository.h"
#include "database/ProjectRecord.h"

#include <QList>

namespace kv {

// The videos of the library (table "videos"), assembled with what other tables hold.
class VideoRepository : public BaseRepositoryImpl
{
public:
    using BaseRepositoryImpl::BaseRepositoryImpl;

    // The project's video rows, oldest first.
    RepositoryResult<QList<VideoRecord>> fetchVideoRecords(const QUuid &projectID);
    RepositoryResult<std::optional<VideoRecord>> fetchVideoRecord(const QUuid &id);
    // The project's videos, oldest first, each with its transcript, summary, bookmarks and
    // chat. A video whose row cannot be read is left out (and logged); so is a video
    // removed meanwhile. An unreadable child leaves that part empty.
    RepositoryResult<QList<VideoItem>> fetchVideos(const QUuid &projectID);
    RepositoryResult<std::optional<Transcript>> fetchTranscript(const QUuid &videoID);
    // The oldest summary row of the video.
    RepositoryResult<std::optional<Summary>> fetchSummary(const QUuid &videoID);
    RepositoryResult<QList<ChatMessage>> fetchChatHistory(const QUuid &videoID);
    // Inserts the video's row under the project.
    RepositoryResult<VideoRecord> saveVideo(const VideoItem &video, const QUuid &projectID);
    RepositoryResult<void> updateVideo(const VideoRecord &record);
    // Number of rows removed (0 or 1); the schema's cascades remove the video's children.
    RepositoryResult<int> deleteVideo(const QUuid &id);
    // Sets progress (and learning progress when given) and moves updated_at and
    // last_watched_at to now; fails with notFound("视频") for an unknown video.
    RepositoryResult<void> updateProgress(const QUuid &id, double progress,
                                          std::optional<double> learningProgress = std::nullopt);
};

} // namespace kv
