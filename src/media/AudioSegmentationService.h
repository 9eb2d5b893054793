#pragma once

#include "media/MediaPaths.h"
#include "model/Result.h"
#include "model/Unjoined.h"

#include <QFuture>
#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace kv {

class LiveWorkLock;

// One piece of a video's extracted audio.
struct AudioSegment
{
    int index = 0;
    double startTime = 0; // seconds within the source
    double endTime = 0;
    double duration = 0;
    QString fileURL; // local path of the piece's WAV file
};

struct AudioSegmentationError
{
    enum class Kind { segmentationFailed, audioFileNotFound, audioTrackNotFound, cancelledByUser };
    AudioSegmentationError(Kind kind = Kind::segmentationFailed, QString message = {})
        : message(std::move(message))
        , m_kind(kind)
    { }

    QString message;

    static AudioSegmentationError segmentationFailed(QString message)
    {
        return {Kind::segmentationFailed, std::move(message)};
    }
    static AudioSegmentationError of(Kind kind) { return {kind, {}}; }
    Kind kind() const { return m_kind; }
    QString description() const;

private:
    Kind m_kind;
};

// The start and end (seconds) of one planned piece.
struct SegmentSpan
{
    double start = 0;
    double end = 0;
};

// When the clean-up retries what it could not delete: the pieces' folder, then their files.
struct AudioSegmentationIntervals
{
    int folderRetryMs = 10000;
    int filesRetryMs = 30000;
};

using SegmentPlan = Result<QList<SegmentSpan>, AudioSegmentationError>;
using SegmentationResult = Result<QList<AudioSegment>, AudioSegmentationError>;

// Cuts the pipeline's WAV file into consecutive pieces of 60 s (the last one up to 61 s). Each piece starts
// exactly at its first sample, so the recognizer's times only need the piece's start added.
class AudioSegmentationService
{
public:
    static constexpr double pieceSeconds = 60.0;
    static constexpr double maxHours = 24.0;
    static constexpr int maxPieces = 480;
    // A last piece shorter than this is joined to the one before it.
    static constexpr double minimumLastPieceSeconds = 1.0;

    explicit AudioSegmentationService(QString workDirectory = defaultMediaWorkDirectory(),
                                      AudioSegmentationIntervals intervals = {});
    ~AudioSegmentationService();

    // Which pieces a source of `seconds` gives, or why it cannot be cut.
    static SegmentPlan planSegments(double seconds);

    // Runs on a worker thread; after every written piece `onProgress` gets the fraction done
    // on the thread of `context` (directly on the worker without one).
    QFuture<SegmentationResult> segmentAudio(const QString &audioPath, QObject *context,
                                             std::function<void(double)> onProgress);
    // Stops every cut under way before its next piece: it ends with cancelledByUser and
    // leaves no piece behind. Cuts started afterwards are not affected.
    void cancel();

    // Deletes the pieces' files and then their folder; failures are retried once later
    // (files after 30 s, the folder after 10 s) on the application's thread. Until then the
    // pieces and their source are marked live, so no other instance's clean-up takes them.
    void cleanupSegments(const QList<AudioSegment> &segments);

    // How long going away waits for cuts that were asked to stop.
    static constexpr int quitGraceMs = 1000;

private:
    // What a cut uses, shared with it: a cut that cannot be joined (its source blocks in
    // open()) may outlive this service.
    struct Shared
    {
        QString workDirectory;
        std::atomic<quint64> cancelGeneration{0};
        QMutex liveLocksMutex;
        // Keyed by the absolute path of the pieces' folder.
        std::map<QString, std::vector<std::shared_ptr<LiveWorkLock>>> liveLocks;
    };

    static SegmentationResult segment(Shared &shared, const QString &audioPath,
                                      const std::function<void(double)> &onProgress, quint64 cancelGeneration);

    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    int m_folderRetryMs;
    int m_filesRetryMs;
    UnjoinedThreads m_workers;
};

} // namespace kv
