#pragma once

#include "media/AudioExtractionService.h"
#include "media/AudioSegmentationService.h"
#include "model/Transcript.h"
#include "model/TranscriptionService.h"
#include "model/VideoItem.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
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
// `refused` carry what the user is told. `video` is the video as the run leaves it: the one
// it was given, with the location of the audio it extracted, if it extracted any.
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
    VideoItem video;

    static RunOutcome finished(Transcript transcript) { return {Kind::finished, {}, std::move(transcript), {}}; }
    static RunOutcome failed(QString reason) { return {Kind::failed, std::move(reason), std::nullopt, {}}; }
    static RunOutcome refused(QString reason) { return {Kind::refused, std::move(reason), std::nullopt, {}}; }
    static RunOutcome cancelled() { return {Kind::cancelled, {}, std::nullopt, {}}; }
    static RunOutcome superseded() { return {Kind::superseded, {}, std::nullopt, {}}; }

    // Whether the user is to be told why there is no transcript.
    bool isFailure() const { return kind == Kind::failed || kind == Kind::refused; }
};

// Hands the recognizer to one call at a time: a call of a superseded run still under way
// ends before the next one starts. Shared by the jobs of one view model; GUI thread only.
class RecognizerTurn
{
public:
    bool busy() const { return m_calls > 0; }
    // Keeps `next` for when the call under way has ended, to run on `context`'s thread while
    // `context` lives. Every waiter is resumed: a run that has been superseded meanwhile ends
    // there, and the current one takes the turn (or waits again).
    void wait(QObject *context, std::function<void()> next);
    void begin() { ++m_calls; }
    // Queues every waiting call, in the order they came.
    void end();

private:
    struct Waiter
    {
        QPointer<QObject> context;
        std::function<void()> next;
    };
    int m_calls = 0;
    QList<Waiter> m_waiting;
};

// The services a job works with; they outlive every job.
struct TranscriptionServices
{
    AudioExtractionService &extraction;
    TranscriptionService &recognizer;
    AudioSegmentationService &segmentation;
};

// One transcription of one video, as a job: start() runs it (the audio, extracted when the
// video has none, cut into pieces, each piece through the recognizer, a retry after
// `retryMs`, the transcript), its progress comes as the signals below, and it ends once, with
// finished() and the future of outcome(). cancel() makes it give up at its next check,
// quietly. It owns its pieces and deletes them on every way out. GUI thread only; once it
// has ended it deletes itself.
class TranscriptionJob : public QObject
{
    Q_OBJECT
public:
    TranscriptionJob(TranscriptionServices services, RecognizerTurn &recognizerTurn, VideoItem video,
                     TranscriptionOptions options, int retryMs, QObject *parent = nullptr);
    ~TranscriptionJob() override;

    // A new random UUID in its upper-case text form.
    const QString &taskId() const { return m_taskId; }
    // The video transcribed, with the audio it extracted once it has.
    const VideoItem &video() const { return m_video; }
    bool isCurrent() const { return m_current; }
    QFuture<RunOutcome> outcome() const { return m_promise.future(); }

    // The whole run. A video without a title is refused at once; otherwise started() comes
    // first, before any work.
    void start();
    // The extraction step alone: the local path of the new WAV, or none. The job then
    // ends without an outcome.
    QFuture<std::optional<QString>> startExtraction();
    // A newer run or a switch of video took over: the job stops what it has under way in the
    // recognizer or the cutting and ends quietly at its next check. An extraction under way
    // runs on; only the service's own cancel stops it.
    void cancel();

signals:
    // The run takes over the job's state: from here on it reports, until finished().
    void started();
    // The extraction step has begun (the error shown before it is gone), reports its
    // progress, and has ended: with the video copy that carries the new WAV, or without one.
    void extractionStarted();
    void extractionProgressed(double fraction, const QString &message);
    void extractionEnded(const std::optional<kv::VideoItem> &withAudio);
    // What the user is to be shown as the job's error.
    void errorRaised(const QString &text);
    // The run has the audio it extracted: the video it now works on.
    void videoUpdated(const kv::VideoItem &video);
    // The cutting and recognizing phase has begun.
    void transcriptionStarted();
    void messageChanged(const QString &message);
    void piecesCut(int count);
    // 1-based.
    void pieceStarted(int number);
    void progressChanged(double progress);
    // The segments collected so far, or the sorted list at the end.
    void segmentsCollected(const QList<kv::TranscriptSegment> &segments);
    // Once, right before the future of outcome() finishes.
    void finished(const kv::RunOutcome &outcome);

private:
    QFuture<std::optional<QString>> extractStep();
    void afterExtraction(const std::optional<QString> &location);
    void useAudio(const QString &audioPath);
    void startPieces(QList<AudioSegment> pieces);
    void transcribePiece(qsizetype index);
    void pieceDone(qsizetype index, const TranscriptionResult &result);
    void finishPieces();
    // The one way a run ends. `note` is what the log says first: the failure's own
    // description for a failed run (also its status line), why it stopped otherwise.
    void end(RunOutcome outcome, const QString &note = {});

    TranscriptionServices m_services;
    RecognizerTurn &m_recognizerTurn;
    QString m_taskId;
    VideoItem m_video;
    TranscriptionOptions m_options;
    int m_retryMs;

    bool m_current = true;
    bool m_cutting = false;
    bool m_inRecognizer = false;
    bool m_extractionCancelled = false;
    // What the extraction step last told the user, for the run's own refusal.
    QString m_extractionError;
    QList<AudioSegment> m_pieces;
    QList<TranscriptSegment> m_collected;
    bool m_retried = false;
    int m_failedPieces = 0;
    std::optional<TranscriptionError> m_lastPieceError;
    QPromise<RunOutcome> m_promise;
    bool m_ended = false;
};

} // namespace kv
