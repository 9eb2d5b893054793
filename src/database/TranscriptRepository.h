#pragma once

#include "database/BaseRepository.h"
#include "database/TranscriptRecord.h"

#include <QList>

namespace kv {

// What callers rely on of TranscriptRepository; the one implementation follows.
class TranscriptRepositoryProtocol
{
public:
    virtual ~TranscriptRepositoryProtocol() = default;

    // Stores the transcript as a new one of the video, rows and segments in one write.
    // Earlier transcripts of the video stay; use replaceTranscript after a transcription.
    virtual RepositoryResult<TranscriptRecord> saveTranscript(const Transcript &transcript, const QUuid &videoID) = 0;
    // Replaces every stored transcript of the video with this one in one write: the old
    // rows stay unless the new transcript is stored whole.
    virtual RepositoryResult<TranscriptRecord> replaceTranscript(const Transcript &transcript,
                                                                 const QUuid &videoID) = 0;
    // Removes a transcript row and its segments; an unknown id changes nothing.
    virtual RepositoryResult<void> deleteTranscript(const QUuid &transcriptID) = 0;
    // The first transcript row of the video, if any.
    virtual RepositoryResult<std::optional<TranscriptRecord>> fetchTranscriptRecord(const QUuid &videoID) = 0;
    // The video's transcript with its segments (fresh identifiers on every read).
    virtual RepositoryResult<std::optional<Transcript>> fetchTranscript(const QUuid &videoID) = 0;
};

// A video's transcript: one "transcripts" row and its "transcript_segments" rows.
class TranscriptRepository : public BaseRepositoryImpl,
                             public RecordOperations<TranscriptRepository, Transcript, TranscriptRecord>,
                             public TranscriptRepositoryProtocol
{
public:
    using BaseRepositoryImpl::BaseRepositoryImpl;

    RepositoryResult<TranscriptRecord> saveTranscript(const Transcript &transcript, const QUuid &videoID) override;
    RepositoryResult<TranscriptRecord> replaceTranscript(const Transcript &transcript, const QUuid &videoID) override;
    RepositoryResult<void> deleteTranscript(const QUuid &transcriptID) override;
    RepositoryResult<void> deleteTranscript(const TranscriptRecord &record) { return deleteTranscript(record.id); }
    RepositoryResult<std::optional<TranscriptRecord>> fetchTranscriptRecord(const QUuid &videoID) override;
    RepositoryResult<std::optional<Transcript>> fetchTranscript(const QUuid &videoID) override;
    // The same two reads inside an access that is already open (several reads as one).
    static std::optional<Transcript> readTranscript(Connection &c, const QUuid &videoID);
};
static_assert(CRUDRepository<TranscriptRepository>);

} // namespace kv
