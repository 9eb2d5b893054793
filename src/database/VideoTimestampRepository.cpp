/*
 * Reads and saves the bookmarks of a video, converting between rows and VideoTimestamp. The fetch
 * opens a read access and leaves the work to readTimestamps, which VideoRepository also calls
 * inside an access it already holds.
 */
#include "database/VideoTimestampRepository.h"

#include "database/RecordIO.h"

namespace kv {

namespace {
// Bookmarks with an equal time come back in no guaranteed order, as time is the only sort key.
const std::string selectByVideo = rows::selectSql<VideoTimestampRecord>("WHERE video_id = ? ORDER BY time ASC");
}

RepositoryResult<QList<VideoTimestamp>> VideoTimestampRepository::fetchTimestamps(const QUuid &videoID)
{
    return database().read([&](Connection &c) { return readTimestamps(c, videoID); });
}

QList<VideoTimestamp> VideoTimestampRepository::readTimestamps(Connection &c, const QUuid &videoID)
{
    const QList<VideoTimestampRecord> records = rows::fetch<VideoTimestampRecord>(c, selectByVideo, videoID);
    QList<VideoTimestamp> timestamps;
    timestamps.reserve(records.size());
    // Appending in turn keeps the query's time order; no rows give an empty list.
    for (const VideoTimestampRecord &record : records)
        timestamps.append(record.toTimestamp());
    return timestamps;
}

RepositoryResult<void> VideoTimestampRepository::saveTimestamp(const VideoTimestamp &timestamp, const QUuid &videoID)
{
    return database().write(
        [&](Connection &c) { rows::insert(c, VideoTimestampRecord::fromTimestamp(timestamp, videoID)); });
}

} // namespace kv
