#pragma once

#include "model/Transcript.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace kv {

class Query;

// One row of "transcript_segments".
struct TranscriptSegmentRecord
{
    QUuid id;
    QUuid transcriptID;
    double startTime = 0;
    double endTime = 0;
    QString text;
    std::optional<double> confidence;
    qint64 segmentIndex = 0;

    static constexpr const char *table = "transcript_segments";
    static constexpr const char *columns =
        R"("id", "transcript_id", "start_time", "end_time", "text", "confidence", "segment_index")";
    void bindColumns(Query &query) const;
    static TranscriptSegmentRecord fromRow(const Query &row);

    static TranscriptSegmentRecord make(const TranscriptSegment &segment, const QUuid &transcriptID, qint64 index);
};

// One row of "transcripts".
struct TranscriptRecord
{
    QUuid id;
    QUuid videoID;
    QString fullText;
    QString language;
    std::optional<double> confidence;
    QDateTime createdAt;
    QDateTime updatedAt;

    static constexpr const char *table = "transcripts";
    static constexpr const char *columns =
        R"("id", "video_id", "full_text", "language", "confidence", "created_at", "updated_at")";
    void bindColumns(Query &query) const;
    static TranscriptRecord fromRow(const Query &row);

    // A new row for a video: the transcript's text as full text, "zh-CN" when it has no language.
    static TranscriptRecord make(const Transcript &transcript, const QUuid &videoID);
    // The transcript of this row with its segments (read with fresh identifiers).
    Transcript toTranscript(QList<TranscriptSegment> segments) &&;
};

} // namespace kv
