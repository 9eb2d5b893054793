#pragma once

#include "database/BaseRepository.h"
#include "database/VideoTimestampRecord.h"

#include <QList>

namespace kv {

// A video's bookmarks (table "video_timestamps").
class VideoTimestampRepository : public BaseRepositoryImpl
{
public:
    using BaseRepositoryImpl::BaseRepositoryImpl;

    // The video's bookmarks in time order.
    RepositoryResult<QList<VideoTimestamp>> fetchTimestamps(const QUuid &videoID);
    RepositoryResult<void> saveTimestamp(const VideoTimestamp &timestamp, const QUuid &videoID);
};

} // namespace kv
