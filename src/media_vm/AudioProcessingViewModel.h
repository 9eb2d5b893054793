#pragma once

#include "app/AudioProcessingControl.h"
#include "media/AudioExtractionService.h"
#include "media/AudioSegmentationService.h"
#include "media_vm/DurationText.h"
#include "media_vm/TranscriptionJob.h"
#include "model/Transcript.h"
#include "model/TranscriptionService.h"
#include "model/VideoItem.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QTimer>
#include <QVariant>

#include <optional>

namespace kv {

// The job's timing: the 1 s tick of the elapsed time, the 1 s wait before a retry and the
// 2 s delay of the clean-up after a run.
struct AudioProcessingIntervals
{
    int tickMs = 1000;
    int retryMs = 1000;
    int cleanupMs = 2000;
};

// The window's transcription state: the progress, messages, flags, error and segments the
// views show, the elapsed-time clock, and the control around the runs. Each run is a
// TranscriptionJob over the three services; this view model starts it, publishes what it
// reports and, when it ends, closes the run's state. Lives on the GUI thread. Only one run
// is current: a new run, or a cancel, makes an older one give up at its next check, quietly.
class AudioProcessingViewModel : public QObject, public AudioProcessingControl
{
    Q_OBJECT
    Q_PROPERTY(double audioExtractionProgress READ audioExtractionProgress NOTIFY audioExtractionProgressChanged)
    Q_PROPERTY(QString audioExtractionMessage READ audioExtractionMessage NOTIFY audioExtractionMessageChanged)
    Q_PROPERTY(double transcriptionProgress READ transcriptionProgress NOTIFY transcriptionProgressChanged)
    Q_PROPERTY(QString transcriptionMessage READ transcriptionMessage NOTIFY transcriptionMessageChanged)
    Q_PROPERTY(int currentSegmentIndex READ currentSegmentIndex NOTIFY currentSegmentIndexChanged)
    Q_PROPERTY(int totalSegments READ totalSegments NOTIFY totalSegmentsChanged)
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY isProcessingChanged)
    Q_PROPERTY(bool isExtractingAudio READ isExtractingAudio NOTIFY isExtractingAudioChanged)
    Q_PROPERTY(bool isTranscribing READ isTranscribing NOTIFY isTranscribingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)
    Q_PROPERTY(bool showError READ showError NOTIFY showErrorChanged)
    Q_PROPERTY(QDateTime currentTimerTime READ currentTimerTime NOTIFY currentTimerTimeChanged)
    // Derived from the start and end times and the timer; re-notified when any of them moves.
    // Seconds, meaningful while the matching has… property is true.
    Q_PROPERTY(double transcriptionDuration READ transcriptionDurationSeconds NOTIFY durationsChanged)
    Q_PROPERTY(bool hasTranscriptionDuration READ hasTranscriptionDuration NOTIFY durationsChanged)
    Q_PROPERTY(QString formattedTranscriptionDuration READ formattedTranscriptionDuration NOTIFY durationsChanged)
    Q_PROPERTY(double currentTranscriptionElapsedTime READ currentTranscriptionElapsedSeconds NOTIFY durationsChanged)
    Q_PROPERTY(bool hasCurrentTranscriptionElapsedTime READ hasCurrentTranscriptionElapsedTime NOTIFY durationsChanged)
    // The video of the run going on, or of the last one (its duration and error are about that
    // video); empty before any run.
    Q_PROPERTY(QString runVideoId READ runVideoId NOTIFY runVideoChanged)

public:
    using Intervals = AudioProcessingIntervals;

    // The services are the caller's and outlive the view model.
    AudioProcessingViewModel(AudioExtractionService &audioExtractionService, TranscriptionService &transcriptionService,
                             AudioSegmentationService &audioSegmentationService, Intervals intervals = {},
                             QObject *parent = nullptr);
    ~AudioProcessingViewModel() override;

    AudioExtractionService &audioExtractionService() const { return m_extraction; }
    TranscriptionService &transcriptionService() const { return m_transcription; }
    AudioSegmentationService &audioSegmentationService() const { return m_segmentation; }

    double audioExtractionProgress() const { return m_audioExtractionProgress; }
    QString audioExtractionMessage() const { return m_audioExtractionMessage; }
    double transcriptionProgress() const { return m_transcriptionProgress; }
    QString transcriptionMessage() const { return m_transcriptionMessage; }
    int currentSegmentIndex() const { return m_currentSegmentIndex; }
    int totalSegments() const { return m_totalSegments; }
    bool isProcessing() const { return m_isProcessing; }
    bool isExtractingAudio() const { return m_isExtractingAudio; }
    bool isTranscribing() const { return m_isTranscribing; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    bool showError() const { return m_showError; }
    const QList<TranscriptSegment> &transcriptSegments() const { return m_transcriptSegments; }
    QDateTime currentTimerTime() const { return m_currentTimerTime; }
    // The video copy that carries the location of the WAV file the last run extracted.
    const std::optional<VideoItem> &updatedVideoItem() const { return m_updatedVideoItem; }

    std::optional<QString> currentTaskId() const { return m_currentTaskId; }
    const std::optional<VideoItem> &currentVideoItem() const { return m_currentVideoItem; }
    std::optional<QDateTime> transcriptionStartTime() const { return m_transcriptionStartTime; }
    std::optional<QDateTime> transcriptionEndTime() const { return m_transcriptionEndTime; }
    QString runVideoId() const;

    std::optional<double> transcriptionDuration() const;
    QString formattedTranscriptionDuration() const;
    std::optional<double> currentTranscriptionElapsedTime() const;
    // 0 when there is none.
    double transcriptionDurationSeconds() const { return transcriptionDuration().value_or(0); }
    double currentTranscriptionElapsedSeconds() const { return currentTranscriptionElapsedTime().value_or(0); }
    // Whether a run has ended (a duration) or is running (an elapsed time), without logging.
    bool hasTranscriptionDuration() const { return m_transcriptionStartTime && m_transcriptionEndTime; }
    bool hasCurrentTranscriptionElapsedTime() const { return m_transcriptionStartTime && !m_transcriptionEndTime; }
    Q_INVOKABLE QString formatDuration(double seconds) const { return kv::formatDuration(seconds); }

    void startRealTimeTimer();
    void stopRealTimeTimer();
    void optimizeMemoryUsage();

    // The run: how it ended, with the transcript of the video when it finished. Never fails.
    QFuture<RunOutcome> transcribeAudioInSegments(const VideoItem &video, const TranscriptionOptions &options);
    // The extraction step alone: the local path of the new WAV, or none.
    QFuture<std::optional<QString>> extractAudio(const VideoItem &video);

    // AudioProcessingControl: what a switch of video calls.
    void cancelExtraction() override;
    void cancelTranscription() override;
    void cancelCurrentOperation() override;
    void resetForNewVideo() override;
    std::optional<QUuid> runningVideo() const override;
    void setRunObserver(std::function<void()> observer) override { m_runObserver = std::move(observer); }

signals:
    void audioExtractionProgressChanged();
    void audioExtractionMessageChanged();
    void transcriptionProgressChanged();
    void transcriptionMessageChanged();
    void currentSegmentIndexChanged();
    void totalSegmentsChanged();
    void isProcessingChanged();
    void isExtractingAudioChanged();
    void isTranscribingChanged();
    void errorMessageChanged();
    void showErrorChanged();
    void transcriptSegmentsChanged();
    void currentTimerTimeChanged();
    void updatedVideoItemChanged();
    void durationsChanged();
    void runVideoChanged();
    // runningVideo() changed.
    void runningVideoChanged();

private:
    // A job over this view model's services, its reports connected to the published state.
    TranscriptionJob *makeJob(const VideoItem &video, const TranscriptionOptions &options);
    // The run `job` has taken over: it holds the task, and the state is reset for it.
    void beginRun(TranscriptionJob &job);
    // Closes the state of a run that has ended, as its outcome says.
    void endRun(const RunOutcome &outcome);
    // Holds `taskId` as the current task; every other job gives up at its next check.
    void changeTask(std::optional<QString> taskId);

    void setProcessingFlags(bool processing, bool extractingAudio, bool transcribing);
    // Tells those who follow runningVideo() when it has changed.
    void refreshRunningVideo();
    // Shows the text as the job's error.
    void handleProcessingError(const QString &text);
    void setAudioExtractionProgress(double value);
    void setAudioExtractionMessage(const QString &value);
    void setTranscriptionProgress(double value);
    void setTranscriptionMessage(const QString &value);
    void setCurrentSegmentIndex(int value);
    void setTotalSegments(int value);
    void setError(std::optional<QString> message, bool show);
    void setTranscriptSegments(QList<TranscriptSegment> segments);
    void setCurrentTimerTime(const QDateTime &value);
    void setUpdatedVideoItem(std::optional<VideoItem> value);
    void setTimes(std::optional<QDateTime> start, std::optional<QDateTime> end);
    // Sets the end time to now unless one is set; the log gets `stampedLine` with the time,
    // or `keptLine`.
    void stampEndTimeOnce(const QString &stampedLine, const QString &keptLine);

    AudioExtractionService &m_extraction;
    TranscriptionService &m_transcription;
    AudioSegmentationService &m_segmentation;

    double m_audioExtractionProgress = 0;
    QString m_audioExtractionMessage;
    double m_transcriptionProgress = 0;
    QString m_transcriptionMessage;
    int m_currentSegmentIndex = 0;
    int m_totalSegments = 0;
    bool m_isProcessing = false;
    bool m_isExtractingAudio = false;
    bool m_isTranscribing = false;
    std::optional<QString> m_errorMessage;
    bool m_showError = false;
    QList<TranscriptSegment> m_transcriptSegments;
    QDateTime m_currentTimerTime = QDateTime::currentDateTime();

    std::optional<VideoItem> m_currentVideoItem;
    std::optional<QString> m_currentTaskId;
    std::optional<QDateTime> m_transcriptionStartTime;
    std::optional<QDateTime> m_transcriptionEndTime;
    QTimer m_realTimeTimer;
    std::optional<VideoItem> m_updatedVideoItem;

    // The video of the run going on, or of the last one.
    std::optional<QUuid> m_runVideo;
    std::optional<QUuid> m_lastRunning;
    std::function<void()> m_runObserver;
    // Counts runs, so that the delayed clean-up of one run never touches a later one.
    quint64 m_runGeneration = 0;
    RecognizerTurn m_recognizerTurn;
    int m_retryMs;
    int m_cleanupMs;
};

} // namespace kv
