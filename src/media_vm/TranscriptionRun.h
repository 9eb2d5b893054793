#pragma once

#include "media/AudioSegmentationService.h"
#include "model/Transcript.h"
#include "model/TranscriptionService.h"
#include "model/VideoItem.h"

#include <QFuture>
#include <QObject>
#include <QPromise>

#include <functional>
#include <memory>
#include <optional>

namespace kv {

class AudioProcessingViewModel;

// A segment of one piece, moved from the piece's own time to the video's.
TranscriptSegment shiftedSegment(const TranscriptSegment &segment, const AudioSegment &piece);
// What stands for a piece the recognizer failed on twice: it covers exactly that piece.
TranscriptSegment placeholderSegment(const AudioSegment &piece, qsizetype index);
// The transcript of a finished run: the collected segments in time order, equal starts
// keeping the order they were collected in.
Transcript assembleTranscript(const QUuid &videoId, const std::optional<QString> &language,
                              QList<TranscriptSegment> collected);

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

// One call of AudioProcessingViewModel::transcribeAudioInSegments: takes the view model's
// task identifier, gets the audio, cuts it, transcribes piece after piece and builds the
// transcript, publishing through the view model as it goes. It gives up quietly once the
// view model's task identifier is no longer its own.
class TranscriptionRun : public std::enable_shared_from_this<TranscriptionRun>
{
public:
    // The transcript, or none; never fails.
    static QFuture<std::optional<Transcript>> start(AudioProcessingViewModel &vm, const VideoItem &video,
                                                    const TranscriptionOptions &options);

    TranscriptionRun(AudioProcessingViewModel &vm, VideoItem video, TranscriptionOptions options);

private:
    bool holds() const;
    void begin();
    void afterExtraction(const std::optional<QString> &location);
    void useAudio(const QString &audioPath);
    void startPieces(QList<AudioSegment> pieces);
    void transcribePiece(qsizetype index);
    void pieceDone(qsizetype index, const TranscriptionResult &result);
    void finishPieces();
    void giveUp(const QString &logLine);
    void failRun(const QString &description, const std::function<void()> &showError);
    void endRun();
    void endCancelled();
    void finish(std::optional<Transcript> result);
    // The end of a run that went through its end steps; early exits finish without its line.
    void end(std::optional<Transcript> result);

    AudioProcessingViewModel &m_vm;
    QString m_taskId;
    VideoItem m_video;
    TranscriptionOptions m_options;
    QList<AudioSegment> m_pieces;
    QList<TranscriptSegment> m_collected;
    bool m_retried = false;
    int m_failedPieces = 0;
    std::optional<TranscriptionError> m_lastPieceError;
    QPromise<std::optional<Transcript>> m_promise;
    bool m_finished = false;
};

} // namespace kv
