/*
 * Carries a bookmark between its table row and the VideoTimestamp that callers work with; the
 * owning video's id is handed to fromTimestamp separately.
 */
#pragma once

#include "model/VideoItem.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace kv {

class Query;

// One row of "video_timestamps": a bookmark.
struct VideoTimestampRecord
{
    QUuid id;
    QUuid videoID;
    double time = 0;
    QString title;
    std::optional<QString> description;
    QDateTime createdAt;

    static constexpr const char *table = "video_timestamps";
    // The raw string keeps the double quotes, so they reach SQLite as identifier quotes.
    static constexpr const char *columns = R"("id", "video_id", "time", "title", "description", "created_at")";
    void bindColumns(Query &query) const;
    static VideoTimestampRecord fromRow(const Query &row);

    static VideoTimestampRecord fromTimestamp(const VideoTimestamp &timestamp, const QUuid &videoID);
    VideoTimestamp toTimestamp() const;
};

} // namespace kv
