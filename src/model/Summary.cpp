/*
 * Writes a summary to JSON and reads it back under the same ten keys, and tells whether it holds
 * anything worth showing.
 */
#include "model/Summary.h"

namespace kv {

// Tags, category and sentiment alone do not count as content, and an overview of blanks counts as
// empty.
bool Summary::hasContent() const
{
    return !overview.trimmed().isEmpty() || !keyPoints.isEmpty() || !actionItems.isEmpty();
}

QJsonObject Summary::toJson() const
{
    return json::Writer()
        .put("id", id)
        .put("videoID", videoID)
        .put("overview", overview)
        .put("keyPoints", keyPoints)
        .put("actionItems", actionItems)
        .put("tags", tags)
        .put("category", category)
        .put("sentiment", sentiment)
        .put("createdAt", createdAt)
        .put("updatedAt", updatedAt)
        .object();
}

JsonResult<Summary> Summary::fromJson(const QJsonObject &object)
{
    json::Reader r(object);
    Summary s;
    // The keys here must stay spelled as in toJson, or what was written is no longer found on
    // reading.
    s.id = r.get<QUuid>("id");
    s.videoID = r.get<QUuid>("videoID");
    s.overview = r.get<QString>("overview");
    s.keyPoints = r.get<QStringList>("keyPoints");
    s.actionItems = r.get<QStringList>("actionItems");
    s.tags = r.get<QStringList>("tags");
    s.category = r.maybe<QString>("category");
    s.sentiment = r.maybe<QString>("sentiment");
    s.createdAt = r.get<QDateTime>("createdAt");
    s.updatedAt = r.get<QDateTime>("updatedAt");
    return r.finish(std::move(s));
}

} // namespace kv
