/*
 * Publishes the state of extraction and transcription runs as properties with change signals. Each
 * run is a TranscriptionJob created as a child of this object; makeJob() connects its signals to
 * the setters here, beginRun() resets the state when the job starts, and endRun() closes it.
 * m_currentTaskId names the run in charge, and changeTask() cancels jobs with another id, so a new
 * run displaces an older one. m_runGeneration separately ties the delayed clean-up to the run that
 * asked for it. The start time, end time and last timer tick together yield the durations.
 */
#include "media_vm/AudioProcessingViewModel.h"

#include "app/Assign.h"
#include "model/Log.h"

namespace kv {

namespace {

QString dateText(const QDateTime &date)
{
    return date.toString(Qt::ISODateWithMs);
}

QString optionalDateText(const std::optional<QDateTime> &date)
{
    return date ? QStringLiteral("Optional(%1)").arg(dateText(*date)) : QStringLiteral("nil");
}

} // namespace

AudioProcessingViewModel::AudioProcessingViewModel(AudioExtractionService &audioExtractionService,
                                                   TranscriptionService &transcriptionService,
                                                   AudioSegmentationService &audioSegmentationService,
                                                   Intervals intervals, QObject *parent)
    : QObject(parent)
    , m_extraction(audioExtractionService)
    , m_transcription(transcriptionService)
    , m_segmentation(audioSegmentationService)
    , m_retryMs(intervals.retryMs)
    , m_cleanupMs(intervals.cleanupMs)
{
    // The timer is merely configured here; it starts running when a job reports
    // transcriptionStarted. Each tick moves the published time on, and the elapsed time with it.
    m_realTimeTimer.setInterval(intervals.tickMs);
    connect(&m_realTimeTimer, &QTimer::timeout, this, [this] { setCurrentTimerTime(QDateTime::currentDateTime()); });
}

AudioProcessingViewModel::~AudioProcessingViewModel()
{
    m_realTimeTimer.stop();
    // Before the recognizer's turn, which the jobs share, goes.
    qDeleteAll(findChildren<TranscriptionJob *>(Qt::FindDirectChildrenOnly));
}

// ---- published state ---------------------------------------------------------------

void AudioProcessingViewModel::setAudioExtractionProgress(double value)
{
    // The setters built on assign() emit just when it reports a change, so repeated values from a
    // job cause no extra notifications.
    if (assign(m_audioExtractionProgress, value))
        emit audioExtractionProgressChanged();
}

void AudioProcessingViewModel::setAudioExtractionMessage(const QString &value)
{
    if (assign(m_audioExtractionMessage, value))
        emit audioExtractionMessageChanged();
}

void AudioProcessingViewModel::setTranscriptionProgress(double value)
{
    if (assign(m_transcriptionProgress, value))
        emit transcriptionProgressChanged();
}

void AudioProcessingViewModel::setTranscriptionMessage(const QString &value)
{
    if (assign(m_transcriptionMessage, value))
        emit transcriptionMessageChanged();
}

void AudioProcessingViewModel::setCurrentSegmentIndex(int value)
{
    if (assign(m_currentSegmentIndex, value))
        emit currentSegmentIndexChanged();
}

void AudioProcessingViewModel::setTotalSegments(int value)
{
    if (assign(m_totalSegments, value))
        emit totalSegmentsChanged();
}

// Stores all three flags before the first signal, so a slot that reads the others never sees a
// half-made change. Going from extraction (true, true, false) to transcription (true, false, true)
// emits two signals and leaves the running video alone, as `processing` did not change.
void AudioProcessingViewModel::setProcessingFlags(bool processing, bool extractingAudio, bool transcribing)
{
    const bool a = assign(m_isProcessing, processing);
    const bool b = assign(m_isExtractingAudio, extractingAudio);
    const bool c = assign(m_isTranscribing, transcribing);
    if (a)
        emit isProcessingChanged();
    if (b)
        emit isExtractingAudioChanged();
    if (c)
        emit isTranscribingChanged();
    if (a)
        refreshRunningVideo();
}

// m_runVideo outlives its run, so the processing flag decides whether it counts as running.
// runVideoId() goes without that test and still names the video after the run has ended.
std::optional<QUuid> AudioProcessingViewModel::runningVideo() const
{
    return m_isProcessing ? m_runVideo : std::nullopt;
}

QString AudioProcessingViewModel::runVideoId() const
{
    return m_runVideo ? m_runVideo->toString(QUuid::WithoutBraces) : QString();
}

// Compares with the value last announced, because the result depends on two members that change
// separately. Call it after a change to either; the signal and then the observer follow only if
// the combined value differs.
void AudioProcessingViewModel::refreshRunningVideo()
{
    if (!assign(m_lastRunning, runningVideo()))
        return;
    emit runningVideoChanged();
    if (m_runObserver)
        m_runObserver();
}

// The message and its visibility are both stored before either signal, so a slot that reacts to
// one finds the matching other.
void AudioProcessingViewModel::setError(std::optional<QString> message, bool show)
{
    const bool messageChanged = assign(m_errorMessage, std::move(message));
    const bool showChanged = assign(m_showError, show);
    if (messageChanged)
        emit errorMessageChanged();
    if (showChanged)
        emit showErrorChanged();
}

// Emits without comparing, so setting an equal list still notifies.
void AudioProcessingViewModel::setTranscriptSegments(QList<TranscriptSegment> segments)
{
    m_transcriptSegments = std::move(segments);
    emit transcriptSegmentsChanged();
}

// The elapsed time is computed from this value, so durationsChanged has to go out with every tick.
void AudioProcessingViewModel::setCurrentTimerTime(const QDateTime &value)
{
    m_currentTimerTime = value;
    emit currentTimerTimeChanged();
    emit durationsChanged();
}

// Stays silent only when there was no item and none is set. Passing an item again notifies each
// time, even if it equals the one before.
void AudioProcessingViewModel::setUpdatedVideoItem(std::optional<VideoItem> value)
{
    const bool wasSet = m_updatedVideoItem.has_value();
    m_updatedVideoItem = std::move(value);
    if (wasSet || m_updatedVideoItem)
        emit updatedVideoItemChanged();
}

void AudioProcessingViewModel::setTimes(std::optional<QDateTime> start, std::optional<QDateTime> end)
{
    m_transcriptionStartTime = std::move(start);
    m_transcriptionEndTime = std::move(end);
    emit durationsChanged();
}

// An end time already present is kept, and `keptLine` is logged instead. Cancelling after a
// finished transcription therefore leaves its measured duration as it was.
void AudioProcessingViewModel::stampEndTimeOnce(const QString &stampedLine, const QString &keptLine)
{
    if (m_transcriptionEndTime) {
        log(lcMedia(), keptLine);
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    setTimes(m_transcriptionStartTime, now);
    log(lcMedia(), stampedLine + dateText(now));
}

// ---- durations and the timer -------------------------------------------------------

std::optional<double> AudioProcessingViewModel::transcriptionDuration() const
{
    // There is a duration only once both ends are known; until then
    // currentTranscriptionElapsedTime() supplies the running value. A start at 10:00:00.000 and an
    // end at 10:01:30.500 give 90.5.
    if (!m_transcriptionStartTime || !m_transcriptionEndTime)
        return std::nullopt;
    const double seconds = double(m_transcriptionStartTime->msecsTo(*m_transcriptionEndTime)) / 1000.0;
    log(lcMedia(),
        QStringLiteral("⏱️ [transcriptionDuration] startTime: %1, endTime: %2, duration: %3s")
            .arg(dateText(*m_transcriptionStartTime), dateText(*m_transcriptionEndTime), decimalText(seconds)));
    return seconds;
}

QString AudioProcessingViewModel::formattedTranscriptionDuration() const
{
    const std::optional<double> duration = transcriptionDuration();
    if (!duration) {
        log(lcMedia(),
            QStringLiteral(
                "⏱️ [formattedTranscriptionDuration] 返回空字符串 (transcriptionDuration == nil)"));
        return {};
    }
    const QString text = kv::formatDuration(*duration);
    log(lcMedia(),
        QStringLiteral("⏱️ [formattedTranscriptionDuration] duration: %1s, formatted: %2")
            .arg(decimalText(*duration), text));
    return text;
}

std::optional<double> AudioProcessingViewModel::currentTranscriptionElapsedTime() const
{
    // An end time switches this off, so at most one of the two durations has a value at a time.
    if (!m_transcriptionStartTime || m_transcriptionEndTime)
        return std::nullopt;
    // Measured to the last tick, not to the clock, so the value stands still between ticks: a
    // start at 10:00:00 and a last tick at 10:00:03 give 3.0 until the next one.
    const double seconds = double(m_transcriptionStartTime->msecsTo(m_currentTimerTime)) / 1000.0;
    log(lcMedia(),
        QStringLiteral("⏱️ [currentTranscriptionElapsedTime] startTime: %1, currentTimerTime: %2, elapsed: %3s")
            .arg(dateText(*m_transcriptionStartTime), dateText(m_currentTimerTime), decimalText(seconds)));
    return seconds;
}

// Needs the start time set beforehand for the elapsed time to have a value; the timer itself runs
// either way.
void AudioProcessingViewModel::startRealTimeTimer()
{
    stopRealTimeTimer();
    log(lcMedia(),
        QStringLiteral("⏱️ [startRealTimeTimer] 启动计时器，transcriptionStartTime: ")
            + optionalDateText(m_transcriptionStartTime));
    m_realTimeTimer.start();
    log(lcMedia(), QStringLiteral("⏱️ 实时计时器已启动，更新间隔：1.0秒"));
    log(lcMedia(),
        QStringLiteral("⏱️ [startRealTimeTimer] realTimeTimer: ")
            + (m_realTimeTimer.isActive() ? QStringLiteral("已创建") : QStringLiteral("未创建")));
}

void AudioProcessingViewModel::stopRealTimeTimer()
{
    log(lcMedia(),
        QStringLiteral("⏱️ [stopRealTimeTimer] 停止计时器，realTimeTimer: ")
            + (m_realTimeTimer.isActive() ? QStringLiteral("存在") : QStringLiteral("不存在")));
    m_realTimeTimer.stop();
}

// The delayed step after a run, scheduled by endRun(). It takes down an error still showing, and
// the message if progress reached exactly 1.0; a run that stopped earlier keeps its last message.
// Transcript and times stay.
void AudioProcessingViewModel::optimizeMemoryUsage()
{
    log(lcMedia(), QStringLiteral("🧹 开始优化内存使用"));
    stopRealTimeTimer();
    if (m_showError)
        setError(std::nullopt, false);
    if (m_transcriptionProgress == 1.0)
        setTranscriptionMessage(QString());
    log(lcMedia(), QStringLiteral("🔄 执行内存清理"));
    log(lcMedia(), QStringLiteral("✅ 内存优化完成"));
}

// ---- errors ------------------------------------------------------------------------

void AudioProcessingViewModel::handleProcessingError(const QString &text)
{
    setError(text, true);
}

// ---- control -----------------------------------------------------------------------

void AudioProcessingViewModel::cancelExtraction()
{
    m_extraction.cancelExtraction();
}

void AudioProcessingViewModel::cancelTranscription()
{
    m_transcription.cancel();
}

// Resets what is shown and gives up the current task. The two services are not called directly
// here, unlike in cancelExtraction() and cancelTranscription().
void AudioProcessingViewModel::cancelCurrentOperation()
{
    log(lcMedia(),
        QStringLiteral("⏱️ [取消操作] transcriptionEndTime: ") + optionalDateText(m_transcriptionEndTime));
    // Dropping the processing flag also announces that no video is running any more.
    setProcessingFlags(false, false, false);
    stampEndTimeOnce(QStringLiteral("⏱️ [取消操作] 设置 transcriptionEndTime: "),
                     QStringLiteral("⏱️ [取消操作] 转录已完成，不修改 transcriptionEndTime"));
    stopRealTimeTimer();
    setAudioExtractionMessage(QStringLiteral("已取消"));
    setTranscriptionMessage(QStringLiteral("已取消"));
    // The run gives up, and stops a cut of its own under way; the caller stops the others.
    changeTask(std::nullopt);
    log(lcMedia(), QStringLiteral("✅ 已取消当前操作并清空任务ID"));
}

void AudioProcessingViewModel::resetForNewVideo()
{
    log(lcMedia(), QStringLiteral("🧹 AudioProcessingViewModel: 清理状态为新视频准备"));
    // Queued, so the check for a current task is made when the event loop gets here and not at the
    // time of the call. With `this` as context, the call is dropped if the object is destroyed
    // first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A run still under way keeps what it shows; in the application a switch cancels
            // the run first, so this is the rare case of a run started in between.
            if (m_currentTaskId) {
                warn(lcMedia(),
                     QStringLiteral("⚠️ AudioProcessingViewModel: 有正在进行的任务，跳过状态清理"));
                return;
            }
            // Progress, messages and piece counts are not touched here; beginRun() resets the
            // transcription ones.
            setUpdatedVideoItem(std::nullopt);
            setTranscriptSegments({});
            stopRealTimeTimer();
            setTimes(std::nullopt, std::nullopt);
            log(lcMedia(), QStringLiteral("🧹 AudioProcessingViewModel: 状态清理完成"));
        },
        Qt::QueuedConnection);
}

// ---- the runs ----------------------------------------------------------------------

TranscriptionJob *AudioProcessingViewModel::makeJob(const VideoItem &video, const TranscriptionOptions &options)
{
    // `this` as parent is what lets changeTask() and the destructor find the job. The job holds on
    // to m_recognizerTurn, shared by the jobs made here, so it must not outlive this object.
    auto *job = new TranscriptionJob({m_extraction, m_transcription, m_segmentation}, m_recognizerTurn, video, options,
                                     m_retryMs, this);
    // The signals are connected before the job is started, so none of its early reports is lost.
    connect(job, &TranscriptionJob::started, this, [this, job] { beginRun(*job); });
    connect(job, &TranscriptionJob::extractionStarted, this, [this] {
        setProcessingFlags(true, true, false);
        setError(std::nullopt, false);
        setAudioExtractionProgress(0);
        setAudioExtractionMessage(QStringLiteral("开始提取音频..."));
    });
    connect(job, &TranscriptionJob::extractionProgressed, this, [this](double fraction, const QString &message) {
        setAudioExtractionProgress(fraction);
        setAudioExtractionMessage(message);
    });
    // Arrives with or without a video. The flags drop in both cases, but only a video that has its
    // audio replaces m_currentVideoItem.
    connect(job, &TranscriptionJob::extractionEnded, this, [this](const std::optional<VideoItem> &withAudio) {
        if (withAudio) {
            setAudioExtractionMessage(QStringLiteral("音频提取完成"));
            m_currentVideoItem = withAudio;
        }
        setProcessingFlags(false, false, false);
    });
    connect(job, &TranscriptionJob::errorRaised, this, &AudioProcessingViewModel::handleProcessingError);
    connect(job, &TranscriptionJob::videoUpdated, this, [this](const VideoItem &video) { setUpdatedVideoItem(video); });
    connect(job, &TranscriptionJob::transcriptionStarted, this, [this] {
        setProcessingFlags(true, false, true);
        // One `now` serves as both start and current time, so the elapsed time begins at 0.
        // Waiting and extraction before this point are not part of the duration.
        const QDateTime now = QDateTime::currentDateTime();
        setTimes(now, std::nullopt);
        setCurrentTimerTime(now);
        startRealTimeTimer();
    });
    connect(job, &TranscriptionJob::messageChanged, this, &AudioProcessingViewModel::setTranscriptionMessage);
    connect(job, &TranscriptionJob::piecesCut, this, &AudioProcessingViewModel::setTotalSegments);
    connect(job, &TranscriptionJob::pieceStarted, this, &AudioProcessingViewModel::setCurrentSegmentIndex);
    connect(job, &TranscriptionJob::progressChanged, this, &AudioProcessingViewModel::setTranscriptionProgress);
    connect(job, &TranscriptionJob::segmentsCollected, this, &AudioProcessingViewModel::setTranscriptSegments);
    connect(job, &TranscriptionJob::finished, this, &AudioProcessingViewModel::endRun);
    return job;
}

QFuture<RunOutcome> AudioProcessingViewModel::transcribeAudioInSegments(const VideoItem &video,
                                                                        const TranscriptionOptions &options)
{
    TranscriptionJob *job = makeJob(video, options);
    // Taken before start(), so the returned future does not depend on what becomes of the job
    // during that call.
    const QFuture<RunOutcome> outcome = job->outcome();
    job->start();
    return outcome;
}

// Uses the same wiring as a full run, so extraction on its own also drives the flags, progress,
// messages and errors published here.
QFuture<std::optional<QString>> AudioProcessingViewModel::extractAudio(const VideoItem &video)
{
    return makeJob(video, {})->startExtraction();
}

// Makes `taskId` the current one and cancels the jobs that carry another. With nullopt no run is
// current, so a job that has an id is cancelled. Passing a job's own id spares that job.
void AudioProcessingViewModel::changeTask(std::optional<QString> taskId)
{
    // Stored before the loop, so whatever cancel() sets off at once already finds the new id.
    m_currentTaskId = std::move(taskId);
    for (TranscriptionJob *job : findChildren<TranscriptionJob *>(Qt::FindDirectChildrenOnly)) {
        if (job->taskId() != m_currentTaskId)
            job->cancel();
    }
}

// Takes over from an earlier run and brings the state back to its starting values. The clean start
// covers the transcription side; the extraction progress and message are reset when the job
// reports extractionStarted.
void AudioProcessingViewModel::beginRun(TranscriptionJob &job)
{
    // Comes first, so that anything older jobs publish while being cancelled is overwritten by the
    // values set below.
    changeTask(job.taskId());
    if (assign(m_runVideo, std::optional<QUuid>(job.video().id)))
        emit runVideoChanged();
    // Makes a clean-up still pending from an earlier run void, as it compares this number when it
    // fires.
    ++m_runGeneration;
    stopRealTimeTimer();
    setProcessingFlags(true, false, false);
    refreshRunningVideo(); // another video's run may take over from one still marked going on
    // Clearing both times leaves neither duration with a value until transcriptionStarted sets a
    // new start.
    setTimes(std::nullopt, std::nullopt);
    setCurrentTimerTime(QDateTime::currentDateTime());
    setError(std::nullopt, false);
    setTranscriptionProgress(0);
    setTranscriptionMessage(QStringLiteral("准备分段转录..."));
    setCurrentSegmentIndex(0);
    setTotalSegments(0);
    setTranscriptSegments({});
}

// Superseded and refused runs leave without touching the state. A failed run first shows its
// reason and then goes through the same ending as a cancelled or finished one, the delayed
// clean-up included, which later takes the error down again.
void AudioProcessingViewModel::endRun(const RunOutcome &outcome)
{
    using Kind = RunOutcome::Kind;
    switch (outcome.kind) {
    case Kind::superseded:
        // The flags, the timer and the end time belong to whoever took over.
    case Kind::refused:
        // The job's flags and task stay as they are: the run never reached its pieces.
        return;
    case Kind::failed:
        setProcessingFlags(false, false, false);
        stampEndTimeOnce(QStringLiteral("⏱️ [分段转录失败] 设置 transcriptionEndTime: "),
                         QStringLiteral("⏱️ [分段转录失败] transcriptionEndTime 已存在，不修改"));
        stopRealTimeTimer();
        handleProcessingError(outcome.reason);
        changeTask(std::nullopt);
        break;
    case Kind::cancelled:
    case Kind::finished:
        break;
    }

    log(lcMedia(), QStringLiteral("⏱️ [分段转录完成] 设置 transcriptionEndTime 并停止计时器"));
    setProcessingFlags(false, false, false);
    const QDateTime now = QDateTime::currentDateTime();
    // The start time is passed back unchanged, because setTimes() replaces both ends; leaving it
    // out would lose the duration.
    setTimes(m_transcriptionStartTime, now);
    log(lcMedia(), QStringLiteral("⏱️ [分段转录完成] transcriptionEndTime: ") + dateText(now));
    stopRealTimeTimer();
    changeTask(std::nullopt);
    // The clean-up belongs to this run: a run started meanwhile keeps its timer and error.
    const quint64 generation = m_runGeneration;
    // If run 4 ends and run 5 begins before the delay is over, the captured 4 no longer equals
    // m_runGeneration and nothing is cleared. `this` as context keeps the timer from firing into a
    // destroyed object.
    QTimer::singleShot(m_cleanupMs, this, [this, generation] {
        if (generation == m_runGeneration)
            optimizeMemoryUsage();
    });
    log(lcMedia(),
        QStringLiteral("🏁 AudioProcessingViewModel.transcribeAudioInSegments 结束，结果: ")
            + (outcome.transcript ? QStringLiteral("success") : QStringLiteral("failed")));
}

} // namespace kv
