#pragma once

#include "media/AudioExtractionService.h"
#include "media/MediaPaths.h"
#include "model/Unjoined.h"

#include <QObject>
#include <QPromise>
#include <QTimer>

#include <atomic>
#include <memory>
#include <vector>

namespace kv {

// The extraction's timings.
struct AudioExtractionOptions
{
    // How long opening the video's file may take: a pipe nobody writes to, or a file of a
    // network share that went away, never answers.
    int openBoundMs = 5000;
};

// FFmpeg implementation: the audio track is decoded and resampled straight into the WAV
// file in one pass on a worker thread (no intermediate compressed file). This object's
// thread only configures and polls the progress every 0.5 s; reports reach the caller's
// context.
class AVAudioExtractionService : public QObject, public AudioExtractionService
{
    Q_OBJECT
public:
    // `workDirectory`: private folder for the WAV files; it must outlive the files' use.
    explicit AVAudioExtractionService(QString workDirectory = defaultMediaWorkDirectory(),
                                      AudioExtractionOptions options = {}, QObject *parent = nullptr);
    ~AVAudioExtractionService() override;

    QFuture<AudioExtractionResult> extractAudio(const QString &videoPath, QObject *context,
                                                AudioExtractionProgressHandler onProgress) override;
    QFuture<AudioExtractionResult> convertToWAV(const QString &inputPath) override;
    void cancelExtraction() override;

    static constexpr double progressUpdateThreshold = 0.25;
    static constexpr int progressPollIntervalMs = 500;
    // How long going away waits for work that was asked to stop.
    static constexpr int quitGraceMs = 1000;

    // Seconds left, estimated only when the progress has grown by the threshold since the
    // last estimate (or is complete); never negative.
    static std::optional<double> estimateRemaining(double progress, double lastEstimatedProgress,
                                                   double elapsedSeconds);

    struct ExportSession;

private:
    using Promise = std::shared_ptr<QPromise<AudioExtractionResult>>;
    // A started promise that the destructor ends if the work has not delivered by then.
    Promise newPromise();

    void startExport(std::shared_ptr<class AudioDecoder> decoder, AudioExtractionProgressHandler onProgress,
                     std::shared_ptr<QPromise<AudioExtractionResult>> promise);
    void finishExport(const std::shared_ptr<ExportSession> &session,
                      const std::shared_ptr<QPromise<AudioExtractionResult>> &promise);
    QFuture<AudioExtractionResult> performConvertToWAV(const QString &inputPath);
    QString newWavPath() const;

    // The progress monitor: one report now, then one per poll while the export runs.
    void monitorExportProgress(std::shared_ptr<ExportSession> session, AudioExtractionProgressHandler onProgress);
    void pollExportProgress();
    void endMonitor(bool monitorCancelled);

    QString m_workDirectory;
    AudioExtractionOptions m_options;
    // Extractions whose file is still being opened: a cancel ends them at once.
    std::vector<Promise> m_opening;
    std::shared_ptr<ExportSession> m_exportSession;
    std::optional<double> m_startTime;
    // Set by cancelExtraction(); cleared when the next export starts. A conversion
    // started while it is set stops at once.
    std::shared_ptr<std::atomic<bool>> m_cancelRequested = std::make_shared<std::atomic<bool>>(false);
    double m_lastEstimatedProgress = 0;

    std::shared_ptr<ExportSession> m_monitoredSession;
    AudioExtractionProgressHandler m_monitorCallback;
    QTimer m_monitorTimer;

    std::vector<Promise> m_pending;
    UnjoinedThreads m_workers;
};

} // namespace kv
