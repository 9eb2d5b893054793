#include "database/TranscriptRepository.h"

#include "database/DbValues.h"
#include "database/RecordIO.h"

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
    auto record = fetchTranscriptRecord(videoID);
    if (!record)
        return record.error();
    if (!record->has_value())
        return std::optional<Transcript>();
    // Only the columns a segment keeps: this runs for every video at start-up.
    auto segments = database().read([&](Connection &c) {
        Query query(c,
                    "SELECT start_time, end_time, text, confidence FROM transcript_segments "
                    "WHERE transcript_id = ? ORDER BY segment_index ASC");
        query.bind(1, (*record)->id);
        QList<TranscriptSegment> list;
        while (query.next())
            list.append(
                {db::newId(), query.real(0), query.real(1), query.text(2), query.optionalReal(3), std::nullopt});
        return list;
    });
    if (!segments)
        return segments.error();
    return std::optional<Transcript>((*record)->toTranscript(*segments));
}

} // namespace kv
