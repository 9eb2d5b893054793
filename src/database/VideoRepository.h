#pragma once

#include "database/BaseRepository.h"
#include "database/ProjectRecord.h"

#include <QList>
#include <QSet>
#include <QString>

namespace kv {

// What other tables hold of one video: read apart from its row, so a long library can be
// listed before every video's transcript and chat are in.
struct VideoDetails
{
    QUuid videoId;
    std::optional<Transcript> transcript;
    std::optional<Summary> summary;
    QList<VideoTimestamp> timestamps;
    QList<ChatMessage> chatHistory;
};

// What callers rely on of VideoRepository; the one implementation follows.
class VideoRepositoryProtocol
{
public:
    virtual ~VideoRepositoryProtocol() = default;

    // The project's video rows, oldest first.
    virtual RepositoryResult<QList<VideoRecord>> fetchVideoRecords(const QUuid &projectID) = 0;
    virtual RepositoryResult<std::optional<VideoRecord>> fetchVideoRecord(const QUuid &id) = 0;
    // Every video row under a live project, oldest first, in one query. A row that cannot be
    // read is left out (and logged).
    virtual RepositoryResult<QList<VideoRecord>> fetchLiveVideoRecords() = 0;
    // The transcript, summary, bookmarks and chat of each video, in the order asked, read in
    // one access (a video removed meanwhile has none). An unreadable child leaves that part
    // empty. Keep the list short: other accesses wait for it.
    virtual RepositoryResult<QList<VideoDetails>> fetchVideoDetails(const QList<QUuid> &videoIDs) = 0;
    // The project's videos, oldest first, each with its transcript, summary, bookmarks and
    // chat. A video whose row cannot be read is left out (and logged); so is a video
    // removed meanwhile. An unreadable child leaves that part empty.
    virtual RepositoryResult<QList<VideoItem>> fetchVideos(const QUuid &projectID) = 0;
    virtual RepositoryResult<std::optional<Transcript>> fetchTranscript(const QUuid &videoID) = 0;
    // The oldest summary row of the video.
    virtual RepositoryResult<std::optional<Summary>> fetchSummary(const QUuid &videoID) = 0;
    virtual RepositoryResult<QList<ChatMessage>> fetchChatHistory(const QUuid &videoID) = 0;
    // Inserts the video's row under the project.
    virtual RepositoryResult<VideoRecord> saveVideo(const VideoItem &video, const QUuid &projectID) = 0;
    virtual RepositoryResult<void> updateVideo(const VideoRecord &record) = 0;
    // Number of rows removed (0 or 1); the schema's cascades remove the video's children.
    virtual RepositoryResult<int> deleteVideo(const QUuid &id) = 0;
    // Sets progress (and learning progress when given) and moves updated_at and
    // last_watched_at to now; fails with notFound("视频") for an unknown video.
    virtual RepositoryResult<void> updateProgress(const QUuid &id, double progress,
                                                  std::optional<double> learningProgress = std::nullopt) = 0;
};

// The videos of the library (table "videos"), assembled with what other tables hold.
class VideoRepository : public BaseRepositoryImpl,
                        public RecordOperations<VideoRepository, VideoItem, VideoRecord>,
                        public VideoRepositoryProtocol
{
public:
    using BaseRepositoryImpl::BaseRepositoryImpl;

    RepositoryResult<QList<VideoRecord>> fetchVideoRecords(const QUuid &projectID) override;
    RepositoryResult<std::optional<VideoRecord>> fetchVideoRecord(const QUuid &id) override;
    RepositoryResult<QList<VideoRecord>> fetchLiveVideoRecords() override;
    RepositoryResult<QList<VideoDetails>> fetchVideoDetails(const QList<QUuid> &videoIDs) override;
    RepositoryResult<QList<VideoItem>> fetchVideos(const QUuid &projectID) override;
    RepositoryResult<std::optional<Transcript>> fetchTranscript(const QUuid &videoID) override;
    RepositoryResult<std::optional<Summary>> fetchSummary(const QUuid &videoID) override;
    RepositoryResult<QList<ChatMessage>> fetchChatHistory(const QUuid &videoID) override;
    RepositoryResult<VideoRecord> saveVideo(const VideoItem &video, const QUuid &projectID) override;
    RepositoryResult<void> updateVideo(const VideoRecord &record) override;
    RepositoryResult<int> deleteVideo(const QUuid &id) override;
    RepositoryResult<void> updateProgress(const QUuid &id, double progress,
                                          std::optional<double> learningProgress = std::nullopt) override;

    // Every audio file path the videos point to (videos without one are left out); the
    // start-up clean-up of the work folder keeps these.
    RepositoryResult<QSet<QString>> fetchAudioFilePaths();
};
static_assert(CRUDRepository<VideoRepository>);

} // namespace kv
