#pragma once

#include "media/AudioSegmentationService.h"
#include "model/Transcript.h"
#include "model/TranscriptionService.h"
#include "model/VideoItem.h"

#include <QFuture>
#include <QObject>
#include <QPromise>

#include <functional>
#include <optional>

namespace kv {

// A segment of one piece, moved from the piece's own time to the video's.
TranscriptSegment shiftedSegment(const TranscriptSegment &segment, const AudioSegment &piece);
// What stands for a piece the recognizer failed on twice: it covers exactly that piece.
TranscriptSegment placeholderSegment(const AudioSegment &piece, qsizetype index);
// The transcript of a finished run: the collected segments in time order, equal starts
// keeping the order they were collected in.
Transcript assembleTranscript(const QUuid &videoId, const std::optional<QString> &language,
                              QList<TranscriptSegment> collected);

// How a transcription run ended. Only `finished` carries a transcript; `failed` and
// `refused` carry what the user is told.
struct RunOutcome
{
    enum class Kind {
        finished, // the transcript of the video
        failed, // the run went through its end steps without a transcript
        refused, // the run could not get going (no title, no audio): the job is left as it stands
        cancelled, // a service was stopped under it while it still was the current run
        superseded, // a newer run or a cancel took over: it ends quietly
    };

    Kind kind = Kind::superseded;
    QString reason;
    std::optional<Transcript> transcript;

    static RunOutcome finished(Transcript transcript) { return {Kind::finished, {}, std::move(transcript)}; }
    static RunOutcome failed(QString reason) { return {Kind::failed, std::move(reason), std::nullopt}; }
    static RunOutcome refused(QString reason) { return {Kind::refused, std::move(reason), std::nullopt}; }
    static RunOutcome cancelled() { return {Kind::cancelled, {}, std::nullopt}; }
    static RunOutcome superseded() { return {Kind::superseded, {}, std::nullopt}; }

    // Whether the user is to be told why there is no transcript.
    bool isFailure() const { return kind == Kind::failed || kind == Kind::refused; }
};

// Hands the recognizer to one call at a time: a call of a superseded run still under way
// ends before the next one starts.
class RecognizerTurn
{
public:
    bool busy() const { return m_calls > 0; }
    // Keeps `next` for when the call under way has ended; the last one kept wins.
    void wait(std::function<void()> next) { m_waiting = std::move(next); }
    void begin() { ++m_calls; }
    // Queues the waiting call, if any, on `context`'s thread.
    void end(QObject *context);

private:
    int m_calls = 0;
    std::function<void()> m_waiting;
};

// What one run of the job keeps between its steps: its task identifier, the video and
// options it was given, its pieces and what it has collected. The job's steps take it along;
// the run is over once its outcome is settled.
struct TranscriptionRun
{
    TranscriptionRun(VideoItem video, TranscriptionOptions options);

    QString taskId;
    VideoItem video;
    TranscriptionOptions options;
    QList<AudioSegment> pieces;
    QList<TranscriptSegment> collected;
    bool retried = false;
    int failedPieces = 0;
    std::optional<TranscriptionError> lastPieceError;
    QPromise<RunOutcome> promise;
    bool settled = false;
};

} // namespace kv
