#pragma once

#include "database/BaseRepository.h"
#include "database/TranscriptRecord.h"

#include <QList>

namespace kv {

// A video's transcript: one "transcripts" row and its "transcript_segments" rows.
class TranscriptRepository : public BaseRepositoryImpl
{
public:
    using BaseRepositoryImpl::BaseRepositoryImpl;

    // Stores the transcript as a new one of the video, rows and segments in one write.
    // Earlier transcripts of the video stay; use replaceTranscript after a transcription.
    RepositoryResult<TranscriptRecord> saveTranscript(const Transcript &transcript, const QUuid &videoID);
    // Replaces every stored transcript of the video with this one in one write: the old
    // rows stay unless the new transcript is stored whole.
    RepositoryResult<TranscriptRecord> replaceTranscript(const Transcript &transcript, const QUuid &videoID);
    // Removes a transcript row and its segments; an unknown id changes nothing.
    RepositoryResult<void> deleteTranscript(const QUuid &transcriptID);
    RepositoryResult<void> deleteTranscript(const TranscriptRecord &record) { return deleteTranscript(record.id); }
    // The first transcript row of the video, if any.
    RepositoryResult<std::optional<TranscriptRecord>> fetchTranscriptRecord(const QUuid &videoID);
    // Segments in segment_index order.
    RepositoryResult<QList<TranscriptSegmentRecord>> fetchSegmentRecords(const QUuid &transcriptID);
    // The video's transcript with its segments (fresh identifiers on every read).
    RepositoryResult<std::optional<Transcript>> fetchTranscript(const QUuid &videoID);
};

} // namespace kv
