#include "database/TranscriptRepository.h"

#include "database/DbValues.h"
#include "database/RecordIO.h"

#include <algorithm>
#include <iterator>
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
    // Only the columns a segment keeps: this runs for every video at start-up. The rows are
    // gathered first, so the list is allocated once at its size rather than grown.
    thread_local std::vector<TranscriptSegment> gathered;
    gathered.clear();
    Query query(c,
                "SELECT start_time, end_time, text, confidence FROM transcript_segments "
                "WHERE transcript_id = ? ORDER BY segment_index ASC");
    query.bind(1, record->id);
    while (query.next())
        gathered.push_back(
            {db::newId(), query.real(0), query.real(1), query.text(2), query.optionalReal(3), std::nullopt});
    QList<TranscriptSegment> segments;
    segments.reserve(qsizetype(gathered.size()));
    std::move(gathered.begin(), gathered.end(), std::back_inserter(segments));
    gathered.clear(); // the texts go with the list; the room stays for the next transcript
    return std::move(*record).toTranscript(std::move(segments));
}

} // namespace kv
