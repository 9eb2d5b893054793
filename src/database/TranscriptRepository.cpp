#include "database/TranscriptRepository.h"

#include "database/DbValues.h"
#include "database/RecordIO.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace kv {

namespace {

TranscriptRecord insertTranscript(Connection &c, const Transcript &transcript, const QUuid &videoID)
{
    const TranscriptRecord record = TranscriptRecord::make(transcript, videoID);
    rows::insertWithChildren(c, record, transcript.segments, TranscriptSegmentRecord::make);
    return record;
}

void deleteTranscriptRows(Connection &c, const QUuid &transcriptID)
{
    rows::execute(c, "DELETE FROM transcript_segments WHERE transcript_id = ?", transcriptID);
    rows::execute(c, "DELETE FROM transcripts WHERE id = ?", transcriptID);
}

const std::string selectByVideo = rows::selectSql<TranscriptRecord>("WHERE video_id = ? LIMIT 1");
const std::string selectSegments =
    rows::selectSql<TranscriptSegmentRecord>("WHERE transcript_id = ? ORDER BY segment_index ASC");

} // namespace

RepositoryResult<TranscriptRecord> TranscriptRepository::saveTranscript(const Transcript &transcript,
                                                                        const QUuid &videoID)
{
    return database().write([&](Connection &c) { return insertTranscript(c, transcript, videoID); });
}

RepositoryResult<TranscriptRecord> TranscriptRepository::replaceTranscript(const Transcript &transcript,
                                                                           const QUuid &videoID)
{
    return database().write([&](Connection &c) {
        for (const QUuid &id : rows::ids(c, "SELECT id FROM transcripts WHERE video_id = ?", videoID))
            deleteTranscriptRows(c, id);
        return insertTranscript(c, transcript, videoID);
    });
}

RepositoryResult<void> TranscriptRepository::deleteTranscript(const QUuid &transcriptID)
{
    return database().write([&](Connection &c) { deleteTranscriptRows(c, transcriptID); });
}

RepositoryResult<std::optional<TranscriptRecord>> TranscriptRepository::fetchTranscriptRecord(const QUuid &videoID)
{
    return database().read([&](Connection &c) { return rows::fetchOne<TranscriptRecord>(c, selectByVideo, videoID); });
}

RepositoryResult<std::optional<Transcript>> TranscriptRepository::fetchTranscript(const QUuid &videoID)
{
    return database().readTogether([&](Connection &c) { return readTranscript(c, videoID); });
}

std::optional<Transcript> TranscriptRepository::readTranscript(Connection &c, const QUuid &videoID)
{
    std::optional<TranscriptRecord> record = rows::fetchOne<TranscriptRecord>(c, selectByVideo, videoID);
    if (!record)
        return std::nullopt;
    // Only the columns a segment keeps: this runs for every video at start-up. The rows come
    // as the index on the transcript gives them, which is the order they were written in, so
    // the order is checked here rather than sorted by SQLite, which would copy every row once
    // more. The list is made at its size (counted on the index alone) and filled in place.
    QList<TranscriptSegment> segments;
    segments.reserve(rows::count(c, "SELECT COUNT(*) FROM transcript_segments WHERE transcript_id = ?", record->id));
    thread_local std::vector<qint64> order;
    order.clear();
    bool inOrder = true;
    Query query(c,
                "SELECT start_time, end_time, text, confidence, segment_index FROM transcript_segments "
                "WHERE transcript_id = ?");
    query.bind(1, record->id);
    while (query.next()) {
        const qint64 index = query.integer(4);
        inOrder = inOrder && (order.empty() || order.back() <= index);
        order.push_back(index);
        segments.append(
            {db::newId(), query.real(0), query.real(1), query.text(2), query.optionalReal(3), std::nullopt});
    }
    if (!inOrder) {
        // Written out of order (an older or edited file): by index, equal ones as read.
        std::vector<qsizetype> byIndex(order.size());
        std::iota(byIndex.begin(), byIndex.end(), qsizetype(0));
        std::stable_sort(byIndex.begin(), byIndex.end(), [](qsizetype a, qsizetype b) { return order[a] < order[b]; });
        QList<TranscriptSegment> sorted;
        sorted.reserve(segments.size());
        for (const qsizetype at : byIndex)
            sorted.append(std::move(segments[at]));
        segments = std::move(sorted);
    }
    return std::move(*record).toTranscript(std::move(segments));
}

} // namespace kv
