#pragma once

#include "media/MediaPaths.h"
#include "model/Result.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QThreadPool>

#include <functional>

namespace kv {

// One piece of a video's extracted audio.
struct AudioSegment
{
    int index = 0;
    double startTime = 0; // seconds within the source
    double endTime = 0;
    double duration = 0;
    QString fileURL; // the piece's WAV file
};

struct AudioSegmentationError
{
    enum class Kind { segmentationFailed, audioFileNotFound, audioTrackNotFound };
    Kind kind = Kind::segmentationFailed;
    QString message;

    static AudioSegmentationError segmentationFailed(QString message) { return {Kind::segmentationFailed, std::move(message)}; }
    static AudioSegmentationError of(Kind kind) { return {kind, {}}; }
    QString errorDescription() const;
};

// The start and end (seconds) of one planned piece.
struct SegmentSpan
{
    double start = 0;
    double end = 0;
};

using SegmentPlan = Result<QList<SegmentSpan>, AudioSegmentationError>;
using SegmentationResult = Result<QList<AudioSegment>, AudioSegmentationError>;

// Cuts the pipeline's WAV file into consecutive pieces of at most 60 s. Each piece starts
// exactly at its first sample, so the recognizer's times only need the piece's start added.
class AudioSegmentationService
{
public:
    static constexpr double pieceSeconds = 60.0;
    static constexpr double maxHours = 24.0;
    static constexpr int maxPieces = 480;

    explicit AudioSegmentationService(QString workDirectory = defaultMediaWorkDirectory());
    ~AudioSegmentationService();

    // Which pieces a source of `seconds` gives, or why it cannot be cut.
    static SegmentPlan planSegments(double seconds);

    // Runs on a worker thread; `onProgress` is called there after every written piece.
    QFuture<SegmentationResult> segmentAudio(const QString &audioPath, std::function<void(double)> onProgress);
    // The same work on the calling thread.
    SegmentationResult segmentAudioBlocking(const QString &audioPath, const std::function<void(double)> &onProgress);

    // Deletes the pieces' files and then their folder; failures are retried once later
    // (files after 30 s, the folder after 10 s) on the application's thread.
    void cleanupSegments(const QList<AudioSegment> &segments);
    void setCleanupRetryDelays(int folderMs, int filesMs);

private:
    QString m_workDirectory;
    int m_folderRetryMs = 10000;
    int m_filesRetryMs = 30000;
    QThreadPool m_workers;
};

} // namespace kv
