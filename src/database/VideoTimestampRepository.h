#pragma once

#include "database/BaseRepository.h"
#include "database/VideoTimestampRecord.h"

#include <QList>

namespace kv {

// What callers rely on of VideoTimestampRepository; the one implementation follows.
class VideoTimestampRepositoryProtocol
{
public:
    virtual ~VideoTimestampRepositoryProtocol() = default;

    // The video's bookmarks in time order.
    virtual RepositoryResult<QList<VideoTimestamp>> fetchTimestamps(const QUuid &videoID) = 0;
    virtual RepositoryResult<void> saveTimestamp(const VideoTimestamp &timestamp, const QUuid &videoID) = 0;
};

// A video's bookmarks (table "video_timestamps").
class VideoTimestampRepository
    : public BaseRepositoryImpl,
      public RecordOperations<VideoTimestampRepository, VideoTimestamp, VideoTimestampRecord>,
      public VideoTimestampRepositoryProtocol
{
public:
    using BaseRepositoryImpl::BaseRepositoryImpl;

    RepositoryResult<QList<VideoTimestamp>> fetchTimestamps(const QUuid &videoID) override;
    // The same read inside an access that is already open.
    static QList<VideoTimestamp> readTimestamps(Connection &c, const QUuid &videoID);
    RepositoryResult<void> saveTimestamp(const VideoTimestamp &timestamp, const QUuid &videoID) override;
};
static_assert(CRUDRepository<VideoTimestampRepository>);

} // namespace kv
