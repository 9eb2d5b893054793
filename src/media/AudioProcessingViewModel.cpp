/*
 * Runs a video's transcription as a chain of asynchronous steps on one QObject and publishes their
 * state through change signals. transcribeAudioInSegments makes a Run, reuses or extracts the
 * audio, cuts it into pieces, sends them to the recognizer one after another and joins the results
 * into one Transcript. Futures carry control between steps, and a shared Run carries the data.
 * m_currentTaskId names the run that may write the published state. A step that comes back late
 * compares its run with it through holds() and gives up quietly if a newer run or a cancel has
 * intervened.
 */
#include "media/AudioProcessingViewModel.h"

#include "media/AVAudioExtractionService.h"
#include "media/LocalWhisperTranscriptionService.h"
#include "media/SegmentList.h"
#include "model/Log.h"
#include "model/TextTable.h"

#include <QFileInfo>
#include <QPromise>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

QString dateText(const QDateTime &date) { return date.toString(Qt::ISODateWithMs); }

// For log lines only; an absent date prints as nil, so unset start and end times stay visible in
// the log.
QString optionalDateText(const std::optional<QDateTime> &date)
{
    return date ? QStringLiteral("Optional(%1)").arg(dateText(*date)) : QStringLiteral("nil");
}

QString localPath(const QUrl &url) { return url.isLocalFile() ? url.toLocalFile() : url.path(); }

// Lets an early exit return the same future type as the asynchronous path, already finished with
// its value.
template <typename T>
QFuture<T> readyFuture(T value)
{
    return QtFuture::makeReadyFuture(std::move(value));
}

} // namespace

// Below a minute only seconds are shown. From 60 on, whole minutes are cut off by integer division
// and fmod gives the rest: 125.5 becomes 2 minutes (125 / 60) and 5.5 seconds.
QString formatDuration(double seconds)
{
    if (seconds < 60)
        return QString::asprintf("%.1f秒", seconds);
    const qint64 minutes = qint64(seconds) / 60;
    return QString::asprintf("%lld分%.1f秒", static_cast<long long>(minutes), std::fmod(seconds, 60.0));
}

// One call of transcribeAudioInSegments.
struct AudioProcessingViewModel::Run
{
    // Compared with m_currentTaskId by holds(); it never changes during the run.
    QString taskId;
    VideoItem video;
    TranscriptionOptions options;
    // The cut pieces this run must hand to cleanupSegments. The list is emptied right after that,
    // so a second clean-up finds nothing.
    QList<AudioSegment> pieces;
    // Segments gathered so far in piece order, with times already shifted to the whole recording.
    QList<TranscriptSegment> collected;
    // Concerns the piece being transcribed now, not the run: it is reset once a piece has
    // delivered text or a placeholder.
    bool retried = false;
    // Pieces replaced by a placeholder after their retry failed too. When this equals the number
    // of pieces, the run counts as failed.
    int failedPieces = 0;
    std::optional<TranscriptionError> lastPieceError;
    QPromise<std::optional<Transcript>> promise;
    bool finished = false;

    // Resolves the caller's future once; the first result wins and later calls do nothing, so
    // overlapping endings are harmless.
    void finish(std::optional<Transcript> result)
    {
        if (finished)
            return;
        finished = true;
        promise.addResult(std::move(result));
        promise.finish();
    }

    // The end of a run that went through its end steps; early exits finish without this line.
    void end(std::optional<Transcript> result)
    {
        // Asked before finish() sets the flag, so the closing line is logged at most once per run.
        if (!finished) {
            log(QStringLiteral("🏁 AudioProcessingViewModel.transcribeAudioInSegments 结束，结果: ")
                + (result ? QStringLiteral("success") : QStringLiteral("failed")));
        }
        finish(std::move(result));
    }
};

AudioProcessingViewModel::AudioProcessingViewModel(AudioExtractionService *audioExtractionService,
                                                   TranscriptionService *transcriptionService,
                                                   AudioSegmentationService *audioSegmentationService, QObject *parent)
    : QObject(parent)
{
    // A service passed in stays the caller's and is kept as a raw pointer, so it must remain alive
    // while this object uses it. For a null argument a default one is created and owned here.
    if (!audioExtractionService) {
        auto *owned = new AVAudioExtractionService();
        m_ownedExtraction.reset(owned);
        audioExtractionService = owned;
    }
    if (!transcriptionService) {
        auto *owned = new LocalWhisperTranscriptionService();
        m_ownedTranscription.reset(owned);
        transcriptionService = owned;
    }
    if (!audioSegmentationService) {
        m_ownedSegmentation = std::make_unique<AudioSegmentationService>();
        audioSegmentationService = m_ownedSegmentation.get();
    }
    m_extraction = audioExtractionService;
    m_transcription = transcriptionService;
    m_segmentation = audioSegmentationService;

    // Each tick only moves m_currentTimerTime; the elapsed time is derived from that when it is
    // read.
    m_realTimeTimer.setInterval(1000);
    connect(&m_realTimeTimer, &QTimer::timeout, this, [this] { setCurrentTimerTime(QDateTime::currentDateTime()); });
}

AudioProcessingViewModel::~AudioProcessingViewModel()
{
    m_realTimeTimer.stop();
    // Owned services go before the members their callbacks would touch.
    m_ownedTranscription.reset();
    m_ownedExtraction.reset();
    m_ownedSegmentation.reset();
}

// The tick applies to the timer at once, while the retry and clean-up delays are read when the
// next one is armed; delays already running keep their old length.
void AudioProcessingViewModel::setIntervals(int tickMs, int retryMs, int cleanupMs)
{
    m_realTimeTimer.setInterval(tickMs);
    m_retryMs = retryMs;
    m_cleanupMs = cleanupMs;
}

// ---- published state ---------------------------------------------------------------

QVariantList AudioProcessingViewModel::transcriptSegmentList() const { return segmentVariantList(m_transcriptSegments); }

QVariantMap AudioProcessingViewModel::updatedVideoItemMap() const
{
    return m_updatedVideoItem ? videoVariantMap(*m_updatedVideoItem) : QVariantMap();
}

// The return leaves the setter itself, so an equal value emits nothing: setting the progress to 0
// twice signals at most once. It also means a setter can hold nothing after the macro that must
// always run. The value is evaluated more than once, so pass it something without side effects.
#define KV_SET(member, value, signal)                                                                                  \
    do {                                                                                                               \
        if (member == (value))                                                                                         \
            return;                                                                                                    \
        member = (value);                                                                                              \
        emit signal();                                                                                                 \
    } while (false)

void AudioProcessingViewModel::setAudioExtractionProgress(double value) { KV_SET(m_audioExtractionProgress, value, audioExtractionProgressChanged); }
void AudioProcessingViewModel::setAudioExtractionMessage(const QString &value) { KV_SET(m_audioExtractionMessage, value, audioExtractionMessageChanged); }
void AudioProcessingViewModel::setTranscriptionProgress(double value) { KV_SET(m_transcriptionProgress, value, transcriptionProgressChanged); }
void AudioProcessingViewModel::setTranscriptionMessage(const QString &value) { KV_SET(m_transcriptionMessage, value, transcriptionMessageChanged); }
void AudioProcessingViewModel::setCurrentSegmentIndex(int value) { KV_SET(m_currentSegmentIndex, value, currentSegmentIndexChanged); }
void AudioProcessingViewModel::setTotalSegments(int value) { KV_SET(m_totalSegments, value, totalSegmentsChanged); }

#undef KV_SET

void AudioProcessingViewModel::setProcessingFlags(bool processing, bool extractingAudio, bool transcribing)
{
    // All three flags are stored before the first signal goes out, so a slot that reads the other
    // two sees the new combination and not a half-changed one. exchange returns the old value,
    // which tells whether that flag changed.
    const bool a = std::exchange(m_isProcessing, processing) != processing;
    const bool b = std::exchange(m_isExtractingAudio, extractingAudio) != extractingAudio;
    const bool c = std::exchange(m_isTranscribing, transcribing) != transcribing;
    if (a)
        emit isProcessingChanged();
    if (b)
        emit isExtractingAudioChanged();
    if (c)
        emit isTranscribingChanged();
}

void AudioProcessingViewModel::setError(std::optional<QString> message, bool show)
{
    // Compared before the move, and both members are written before either signal, so a slot never
    // sees a new message with the old visibility.
    const bool messageChanged = m_errorMessage != message;
    const bool showChanged = m_showError != show;
    m_errorMessage = std::move(message);
    m_showError = show;
    if (messageChanged)
        emit errorMessageChanged();
    if (showChanged)
        emit showErrorChanged();
}

// Signals on every call, without comparing the lists.
void AudioProcessingViewModel::setTranscriptSegments(QList<TranscriptSegment> segments)
{
    m_transcriptSegments = std::move(segments);
    emit transcriptSegmentsChanged();
}

void AudioProcessingViewModel::setCurrentTimerTime(const QDateTime &value)
{
    m_currentTimerTime = value;
    emit currentTimerTimeChanged();
    // The elapsed time is computed from this clock, so its readers must be told as well.
    emit durationsChanged();
}

void AudioProcessingViewModel::setUpdatedVideoItem(std::optional<VideoItem> value)
{
    // Going from no item to no item is silent; any other call signals, even when the new item
    // equals the old one.
    const bool wasSet = m_updatedVideoItem.has_value();
    m_updatedVideoItem = std::move(value);
    if (wasSet || m_updatedVideoItem)
        emit updatedVideoItemChanged();
}

// Start and end are replaced together under one signal. To change only the end, callers pass the
// current start back in.
void AudioProcessingViewModel::setTimes(std::optional<QDateTime> start, std::optional<QDateTime> end)
{
    m_transcriptionStartTime = std::move(start);
    m_transcriptionEndTime = std::move(end);
    emit durationsChanged();
}

// ---- durations and the timer -------------------------------------------------------

std::optional<double> AudioProcessingViewModel::transcriptionDuration() const
{
    // Exists only once a run has both its times. The difference is taken in milliseconds, so 1500
    // ms gives 1.5.
    if (!m_transcriptionStartTime || !m_transcriptionEndTime)
        return std::nullopt;
    const double seconds = double(m_transcriptionStartTime->msecsTo(*m_transcriptionEndTime)) / 1000.0;
    log(QStringLiteral("⏱️ [transcriptionDuration] startTime: %1, endTime: %2, duration: %3s")
            .arg(dateText(*m_transcriptionStartTime), dateText(*m_transcriptionEndTime), decimalText(seconds)));
    return seconds;
}

QString AudioProcessingViewModel::formattedTranscriptionDuration() const
{
    const std::optional<double> duration = transcriptionDuration();
    if (!duration) {
        log(QStringLiteral("⏱️ [formattedTranscriptionDuration] 返回空字符串 (transcriptionDuration == nil)"));
        return {};
    }
    const QString text = kv::formatDuration(*duration);
    log(QStringLiteral("⏱️ [formattedTranscriptionDuration] duration: %1s, formatted: %2").arg(decimalText(*duration), text));
    return text;
}

std::optional<double> AudioProcessingViewModel::currentTranscriptionElapsedTime() const
{
    // The counterpart of transcriptionDuration: it has a value only while a start is set and no
    // end is, so the two are never both present.
    if (!m_transcriptionStartTime || m_transcriptionEndTime)
        return std::nullopt;
    // Measured to the last tick and not to the present moment, so the value moves in timer steps:
    // a start at 10:00:00.000 and a tick at 10:00:03.002 give 3.002.
    const double seconds = double(m_transcriptionStartTime->msecsTo(m_currentTimerTime)) / 1000.0;
    log(QStringLiteral("⏱️ [currentTranscriptionElapsedTime] startTime: %1, currentTimerTime: %2, elapsed: %3s")
            .arg(dateText(*m_transcriptionStartTime), dateText(m_currentTimerTime), decimalText(seconds)));
    return seconds;
}

QVariant AudioProcessingViewModel::transcriptionDurationValue() const
{
    const auto value = transcriptionDuration();
    // An invalid QVariant stands for no duration, which keeps it apart from a real duration of 0.
    return value ? QVariant(*value) : QVariant();
}

QVariant AudioProcessingViewModel::currentTranscriptionElapsedTimeValue() const
{
    const auto value = currentTranscriptionElapsedTime();
    return value ? QVariant(*value) : QVariant();
}

void AudioProcessingViewModel::startRealTimeTimer()
{
    stopRealTimeTimer();
    log(QStringLiteral("⏱️ [startRealTimeTimer] 启动计时器，transcriptionStartTime: ") + optionalDateText(m_transcriptionStartTime));
    m_realTimeTimer.start();
    log(QStringLiteral("⏱️ 实时计时器已启动，更新间隔：1.0秒"));
    log(QStringLiteral("⏱️ [startRealTimeTimer] realTimeTimer: ")
        + (m_realTimeTimer.isActive() ? QStringLiteral("已创建") : QStringLiteral("未创建")));
}

void AudioProcessingViewModel::stopRealTimeTimer()
{
    log(QStringLiteral("⏱️ [stopRealTimeTimer] 停止计时器，realTimeTimer: ")
        + (m_realTimeTimer.isActive() ? QStringLiteral("存在") : QStringLiteral("不存在")));
    m_realTimeTimer.stop();
}

void AudioProcessingViewModel::optimizeMemoryUsage()
{
    log(QStringLiteral("🧹 开始优化内存使用"));
    stopRealTimeTimer();
    // A hidden error is left as it is; only one on display is withdrawn.
    if (m_showError)
        setError(std::nullopt, false);
    // The exact comparison works because finishPieces stores the literal 1.0. While pieces run the
    // value stays below that, so the status line of a failed run survives this clean-up.
    if (m_transcriptionProgress == 1.0)
        setTranscriptionMessage(QString());
    log(QStringLiteral("🔄 执行内存清理"));
    log(QStringLiteral("✅ 内存优化完成"));
}

// ---- errors ------------------------------------------------------------------------

void AudioProcessingViewModel::handleProcessingError(const AudioExtractionError &error)
{
    setError(error.errorDescription(), true);
}

void AudioProcessingViewModel::handleProcessingError(const TranscriptionError &error)
{
    setError(error.errorDescription(), true);
}

void AudioProcessingViewModel::handleProcessingError(const QString &description)
{
    // This overload takes plain text, as from a failed segmentation, and sets it into a general
    // sentence; the typed errors above are shown in their own words.
    setError(systemText("error.operation_failed").arg(description), true);
}

// ---- control -----------------------------------------------------------------------

void AudioProcessingViewModel::cancelExtraction() { m_extraction->cancelExtraction(); }

// Only the service is told to stop. If it then reports cancelledByUser while the run is still
// current, pieceDone closes the run through endCancelled.
void AudioProcessingViewModel::cancelTranscription() { m_transcription->cancel(); }

// Puts the published state to rest at once, without waiting for the services. The run's future is
// not resolved here: the step still under way finds on its return that the run lost its turn, and
// giveUp ends it.
void AudioProcessingViewModel::cancelCurrentOperation()
{
    log(QStringLiteral("⏱️ [取消操作] transcriptionEndTime: ") + optionalDateText(m_transcriptionEndTime));
    // A cut under way belongs to the run being cancelled; the caller stops the other two.
    if (m_currentTaskId)
        m_segmentation->cancel();
    setProcessingFlags(false, false, false);
    // An end time already recorded belongs to a finished transcription, whose duration must not
    // grow through a late cancel.
    if (!m_transcriptionEndTime) {
        const QDateTime now = QDateTime::currentDateTime();
        setTimes(m_transcriptionStartTime, now);
        log(QStringLiteral("⏱️ [取消操作] 设置 transcriptionEndTime: ") + dateText(now));
    } else {
        log(QStringLiteral("⏱️ [取消操作] 转录已完成，不修改 transcriptionEndTime"));
    }
    stopRealTimeTimer();
    setAudioExtractionMessage(QStringLiteral("已取消"));
    setTranscriptionMessage(QStringLiteral("已取消"));
    // From here on holds() is false for the cancelled run, so its late results can no longer
    // overwrite the cancelled state.
    m_currentTaskId.reset();
    log(QStringLiteral("✅ 已取消当前操作并清空任务ID"));
}

void AudioProcessingViewModel::resetForNewVideo()
{
    log(QStringLiteral("🧹 AudioProcessingViewModel: 清理状态为新视频准备"));
    // Queued, so the check for a running task is made when the event loop gets to it and not at
    // the time of the call.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A run still under way keeps what it shows; in the application a switch cancels
            // the run first, so this is the rare case of a run started in between.
            if (m_currentTaskId) {
                log(QStringLiteral("⚠️ AudioProcessingViewModel: 有正在进行的任务，跳过状态清理"));
                return;
            }
            setUpdatedVideoItem(std::nullopt);
            setTranscriptSegments({});
            stopRealTimeTimer();
            setTimes(std::nullopt, std::nullopt);
            log(QStringLiteral("🧹 AudioProcessingViewModel: 状态清理完成"));
        },
        Qt::QueuedConnection);
}

// ---- extraction --------------------------------------------------------------------

QFuture<std::optional<QString>> AudioProcessingViewModel::extractAudio(const VideoItem &video)
{
    log(QStringLiteral("🎵 AudioProcessingViewModel.extractAudio 开始"));
    log(QStringLiteral("📹 视频标题: ") + video.title);
    log(QStringLiteral("🎬 视频文件路径: ") + (video.fileURL ? localPath(*video.fileURL) : QStringLiteral("nil")));
    if (!video.fileURL) {
        log(QStringLiteral("❌ 视频文件不存在"));
        setError(systemText("error.video_file_not_found"), true);
        return readyFuture(std::optional<QString>());
    }
    // Progress and the end of this step only touch the state while the run that started it
    // (or no run at all) is current.
    const std::optional<QString> owner = m_currentTaskId;
    setProcessingFlags(true, true, false);
    setError(std::nullopt, false);
    setAudioExtractionProgress(0);
    setAudioExtractionMessage(QStringLiteral("开始提取音频..."));
    // Read by transcribeAudioInSegments after this step to tell a cancelled export from a failed
    // one, so an earlier cancel must not linger.
    m_extractionCancelled = false;
    log(QStringLiteral("🚀 开始音频提取"));
    QPointer<AudioProcessingViewModel> self(this);
    return m_extraction
        ->extractAudio(localPath(*video.fileURL), this,
                       [self, owner](const AudioExtractionProgress &report) {
                           // Logged for every report, but shown only while the starter is still
                           // current.
                           log(QStringLiteral("📊 音频提取进度: ") + decimalText(report.progress) + QStringLiteral(" - ")
                               + report.message);
                           if (self && self->m_currentTaskId == owner) {
                               self->setAudioExtractionProgress(report.progress);
                               self->setAudioExtractionMessage(report.message);
                           }
                       })
        .then(this, [this, video, owner](const AudioExtractionResult &result) -> std::optional<QString> {
            // Evaluated once, before anything below emits a signal, so the whole continuation
            // follows one answer.
            const bool current = m_currentTaskId == owner;
            std::optional<QString> location;
            if (!result.ok()) {
                log(QStringLiteral("❌ 音频提取异常: ") + result.error().errorDescription());
                // A cancelled export is what a switch of video asked for, not a failure to show.
                m_extractionCancelled = result.error().kind == AudioExtractionError::Kind::cancelledByUser;
                if (current && !m_extractionCancelled)
                    handleProcessingError(result.error());
            } else {
                location = result.value();
                log(QStringLiteral("✅ 音频提取成功: ") + *location);
                if (current) {
                    setAudioExtractionMessage(QStringLiteral("音频提取完成"));
                    VideoItem copy = video;
                    copy.audioFileURL = QUrl::fromLocalFile(*location);
                    copy.audioExtractionStatus = AudioExtractionStatus::completed;
                    copy.updatedAt = QDateTime::currentDateTime();
                    m_currentVideoItem = copy;
                }
            }
            // A newer run has set the flags for itself, so an outdated extraction must not lower
            // them.
            if (current)
                setProcessingFlags(false, false, false);
            // The location is passed on even when the starter is no longer current; the next step
            // decides what to do with it.
            return location;
        });
}

// ---- the run -----------------------------------------------------------------------

bool AudioProcessingViewModel::holds(const RunPtr &run) const
{
    // A new run replaces the id, and a cancel or the end of a run clears it. Ask this again after
    // each asynchronous step before touching published state.
    return m_currentTaskId && *m_currentTaskId == run->taskId;
}

void AudioProcessingViewModel::giveUp(const RunPtr &run, const QString &logLine)
{
    log(logLine);
    // Pieces cut by this run are its own to delete; the flags, the timer and the end time
    // belong to whoever took over.
    m_segmentation->cleanupSegments(run->pieces);
    run->pieces.clear();
    run->finish(std::nullopt);
}

QFuture<std::optional<Transcript>> AudioProcessingViewModel::transcribeAudioInSegments(const VideoItem &video,
                                                                                       const TranscriptionOptions &options)
{
    log(QStringLiteral("🎵 [AudioProcessingViewModel] transcribeAudioInSegments 开始"));
    log(QStringLiteral("📹 视频标题: ") + video.title);
    // Refused before anything is taken over, so a run already under way continues undisturbed,
    // though the error is shown.
    if (video.title.isEmpty()) {
        setError(systemText("error.video_title_empty"), true);
        return readyFuture(std::optional<Transcript>());
    }

    // The continuations capture this shared pointer, which keeps the run alive between steps after
    // this function has returned.
    auto run = std::make_shared<Run>();
    run->taskId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    run->video = video;
    run->options = options;
    run->promise.start();
    QFuture<std::optional<Transcript>> future = run->promise.future();
    // This alone displaces an older run: its next holds() check fails and it ends through giveUp.
    m_currentTaskId = run->taskId;
    // Unlike the id, the counter is not cleared when a run ends, so a delayed clean-up can still
    // tell that a newer run began, even one that has also ended.
    ++m_runGeneration;
    // The run taken over stops its recognizer call instead of finishing it.
    if (m_recognizerCalls > 0)
        m_transcription->cancel();

    stopRealTimeTimer();
    setProcessingFlags(true, false, false);
    // Both times are cleared so that neither the duration nor the elapsed time of the previous run
    // shows while audio is being prepared.
    setTimes(std::nullopt, std::nullopt);
    setCurrentTimerTime(QDateTime::currentDateTime());
    setError(std::nullopt, false);
    setTranscriptionProgress(0);
    setTranscriptionMessage(QStringLiteral("准备分段转录..."));
    setCurrentSegmentIndex(0);
    setTotalSegments(0);
    setTranscriptSegments({});

    // Without the recognizer or its model every piece would fail: stop before any work.
    if (const std::optional<TranscriptionError> missing = m_transcription->unavailableReason()) {
        // Runs to its end right here, so the future returned next is already finished, with no
        // transcript.
        failRun(run, missing->errorDescription(), [this, error = *missing] { handleProcessingError(error); });
        return future;
    }

    // A stored location whose file the cache has since lost is extracted again.
    const std::optional<QString> stored = video.audioFileURL ? std::optional(localPath(*video.audioFileURL)) : std::nullopt;
    if (stored && QFileInfo(*stored).isFile()) {
        // The setters above emit signals, and a directly connected slot may already have cancelled
        // this run or started another.
        if (!holds(run)) {
            giveUp(run, QStringLiteral("❌ 音频提取完成时检测到新任务，中断当前任务"));
            return future;
        }
        log(QStringLiteral("✅ 音频文件存在: ") + *stored);
        useAudio(run, *stored);
        return future;
    }
    log(stored ? QStringLiteral("🎧 音频文件已不存在，重新提取音频: ") + *stored : QStringLiteral("🎧 音频文件不存在，开始提取音频"));
    setTranscriptionMessage(QStringLiteral("提取音频中..."));
    // This continuation is chained to the one inside extractAudio, so the error message, flags and
    // cancel mark set there are in place when it runs.
    extractAudio(video).then(this, [this, run](const std::optional<QString> &location) {
        // A cancel or a newer run during extraction ends this run quietly.
        if (!location && (!holds(run) || m_extractionCancelled))
            return giveUp(run, QStringLiteral("❌ 音频提取完成时检测到新任务，中断当前任务"));
        if (!location) {
            log(QStringLiteral("❌ 音频提取失败"));
            // The extraction step has just published its own reason (no audio track, an
            // unreadable file, ...): keep it after the run's own words.
            const QString reason = m_errorMessage.value_or(QString());
            setError(QStringLiteral("音频提取失败，无法进行转录") + (reason.isEmpty() ? QString() : QStringLiteral("：") + reason),
                     true);
            // Only the processing flag is lowered here; the other two are passed back unchanged.
            setProcessingFlags(false, m_isExtractingAudio, m_isTranscribing);
            return run->finish(std::nullopt);
        }
        log(QStringLiteral("✅ 音频提取成功: ") + *location);
        if (!holds(run))
            return giveUp(run, QStringLiteral("❌ 音频提取完成时检测到新任务，中断当前任务"));
        VideoItem copy = run->video;
        copy.audioFileURL = QUrl::fromLocalFile(*location);
        copy.audioExtractionStatus = AudioExtractionStatus::completed;
        copy.updatedAt = QDateTime::currentDateTime();
        // The run continues with the updated copy, and the same copy is published so that the new
        // audio location can be picked up outside.
        run->video = copy;
        setUpdatedVideoItem(copy);
        log(QStringLiteral("✅ 音频文件存在: ") + *location);
        useAudio(run, *location);
    });
    return future;
}

void AudioProcessingViewModel::useAudio(const RunPtr &run, const QString &audioPath)
{
    setProcessingFlags(true, false, true);
    const QDateTime now = QDateTime::currentDateTime();
    // The clock starts here, so time spent extracting audio does not count towards the
    // transcription's duration.
    setTimes(now, std::nullopt);
    // The clock still stands at the start of the run. If extraction took 8 seconds, the elapsed
    // time would read -8 until the first tick.
    setCurrentTimerTime(now);
    startRealTimeTimer();
    setTranscriptionMessage(QStringLiteral("开始分段音频..."));

    setTranscriptionMessage(QStringLiteral("分段音频中..."));
    QPointer<AudioProcessingViewModel> self(this);
    const QString taskId = run->taskId;
    m_segmentation
        ->segmentAudio(audioPath, this,
                       [self, taskId](double fraction) {
                           // The shown percentage is cut, not rounded: 0.456 appears as 45%.
                           log(QStringLiteral("📊 音频分段进度: ") + decimalText(fraction));
                           if (self && self->m_currentTaskId == taskId)
                               self->setTranscriptionMessage(QStringLiteral("分段音频中... %1%").arg(int(fraction * 100)));
                       })
        .then(this, [this, run](const SegmentationResult &result) {
            if (!result.ok()) {
                if (!holds(run))
                    return giveUp(run, QStringLiteral("❌ 音频分段完成时检测到新任务，中断当前任务"));
                // Still the current run, so the segmentation was stopped on its own and the state
                // has to be brought to rest here.
                if (result.error().kind == AudioSegmentationError::Kind::cancelledByUser)
                    return endCancelled(run);
                const QString description = result.error().errorDescription();
                return failRun(run, description, [this, description] { handleProcessingError(description); });
            }
            // Passed on without asking holds(): startPieces stores the pieces in the run first, so
            // that giveUp can have them cleaned up.
            startPieces(run, result.value());
        });
}

void AudioProcessingViewModel::startPieces(const RunPtr &run, QList<AudioSegment> pieces)
{
    run->pieces = std::move(pieces);
    const int count = int(run->pieces.size());
    setTotalSegments(count);
    setTranscriptionMessage(QStringLiteral("音频分段完成，共 %1 段").arg(count));
    log(QStringLiteral("🎉 音频分段完成，共 %1 段").arg(count));
    if (!holds(run))
        return giveUp(run, QStringLiteral("❌ 音频分段完成时检测到新任务，中断当前任务"));
    // With nothing to transcribe the run still succeeds, giving a transcript with no segments,
    // empty text and no confidence.
    if (run->pieces.isEmpty())
        return finishPieces(run);
    transcribePiece(run, 0);
}

// Starts one piece and returns; pieceDone continues the chain when the recognizer answers. First
// tries, retries and postponed starts all enter here, so each of them passes the holds() check.
void AudioProcessingViewModel::transcribePiece(const RunPtr &run, qsizetype index)
{
    if (!holds(run))
        return giveUp(run, QStringLiteral("❌ 检测到新任务，中断转录"));
    // One recognizer process at a time: a call of an older run still under way (it was
    // told to stop when this run started) ends first.
    if (m_recognizerCalls > 0) {
        // The parked call starts again from the top of this function, so it checks anew whether
        // its run is still current and whether the recognizer is free.
        m_waitingForRecognizer = [this, run, index] { transcribePiece(run, index); };
        return;
    }
    const qsizetype n = run->pieces.size();
    const AudioSegment &piece = run->pieces.at(index);
    setCurrentSegmentIndex(int(index + 1));
    setTranscriptionMessage(QStringLiteral("转录第 %1/%2 段...").arg(index + 1).arg(n));
    // The first 0.2 is reserved for the work before the pieces, which share the other 0.8. With 4
    // pieces they start at 0.2, 0.4, 0.6 and 0.8; finishPieces sets 1.0.
    setTranscriptionProgress(0.2 + double(index) * 0.8 / double(n));
    log(QStringLiteral("🎤 开始转录第 %1/%2 段: %3").arg(index + 1).arg(n).arg(piece.fileURL));
    const int number = int(index + 1);
    // Raised before the call and lowered first thing in its continuation; a new run and a waiting
    // piece both rely on it to know that a recognizer is busy.
    ++m_recognizerCalls;
    // Progress within a piece is only logged, so the handler needs no access to this object; the
    // visible progress moves piece by piece.
    m_transcription
        ->transcribe(piece.fileURL, run->options, this,
                     [number](const TranscriptionProgress &p) {
                         log(QStringLiteral("📊 第%1段转录进度: %2").arg(number).arg(decimalText(p.progress)));
                     })
        .then(this, [this, run, index](const TranscriptionResult &result) {
            --m_recognizerCalls;
            // Taking the waiter out empties the slot, so it runs once. It is queued so that
            // pieceDone finishes with the older run before the waiting one starts.
            if (auto waiting = std::exchange(m_waitingForRecognizer, nullptr))
                QMetaObject::invokeMethod(this, waiting, Qt::QueuedConnection);
            pieceDone(run, index, result);
        });
}

// Takes one recognizer result to its outcome: text, one delayed retry, a placeholder, or the end
// of the run. Only text and a placeholder lead on to the next piece.
void AudioProcessingViewModel::pieceDone(const RunPtr &run, qsizetype index, const TranscriptionResult &result)
{
    const qsizetype n = run->pieces.size();
    const AudioSegment piece = run->pieces.at(index);
    QList<TranscriptSegment> segments;
    if (result.ok()) {
        log(QStringLiteral("✅ 第 %1 段转录成功").arg(index + 1));
        for (const TranscriptSegment &s : result.value().segments) {
            // The recognizer counts from the start of its piece, so the piece's own start is
            // added: in a piece starting at 30.0, a segment from 2.5 to 4.0 becomes 32.5 to 34.0.
            segments.append({QUuid::createUuid(), s.startTime + piece.startTime, s.endTime + piece.startTime, s.text,
                             s.confidence, std::nullopt});
        }
    } else {
        const TranscriptionError &error = result.error();
        log(QStringLiteral("❌ 第 %1 段转录失败: %2").arg(index + 1).arg(error.errorDescription()));
        // A stopped recognizer or a run that lost its turn is not retried: at most one
        // recognizer process runs, and only for the current run.
        if (error.kind == TranscriptionError::Kind::cancelledByUser && holds(run))
            return endCancelled(run);
        if (error.kind == TranscriptionError::Kind::cancelledByUser || !holds(run))
            return giveUp(run, QStringLiteral("❌ 检测到新任务，中断转录"));
        if (!run->retried) {
            log(QStringLiteral("🔄 重试第 %1 段转录...").arg(index + 1));
            run->retried = true;
            // The attempt goes back through transcribePiece, so a run cancelled during the delay
            // gives up instead of calling the recognizer again.
            QTimer::singleShot(m_retryMs, this, [this, run, index] { transcribePiece(run, index); });
            return;
        }
        // The second failure of the same piece does not stop the run. A placeholder spans the
        // piece's whole time, so the gap remains visible in the transcript.
        ++run->failedPieces;
        run->lastPieceError = error;
        segments.append({QUuid::createUuid(), piece.startTime, piece.endTime,
                         QStringLiteral("[转录失败 - 第%1段]").arg(index + 1), 0.0, std::nullopt});
        log(QStringLiteral("⚠️ 第 %1 段使用占位文本").arg(index + 1));
    }
    // Gives the next piece its own retry.
    run->retried = false;
    run->collected.append(segments);

    const qsizetype count = run->collected.size();
    // Counts collected segments, not pieces, to spare the view some updates: with two segments per
    // piece the totals run 2, 4, 6, and the list is published at 6. The last piece publishes
    // whatever the total.
    if (count % 3 == 0 || index == n - 1) {
        if (holds(run)) {
            setTranscriptSegments(run->collected);
            log(QStringLiteral("📝 批量更新UI，当前段落数: %1").arg(count));
        } else {
            log(QStringLiteral("⚠️ 任务已变更，跳过UI更新"));
        }
    } else {
        log(QStringLiteral("🔄 跳过UI更新，等待更多段落 (当前: %1)").arg(count));
    }
    if (index + 1 < n)
        transcribePiece(run, index + 1);
    else
        finishPieces(run);
}

void AudioProcessingViewModel::finishPieces(const RunPtr &run)
{
    if (!holds(run))
        return giveUp(run, QStringLiteral("❌ 转录完成时检测到新任务，丢弃结果"));
    // Only placeholders would replace the user's transcript: that is a failed run.
    if (!run->pieces.isEmpty() && run->failedPieces == run->pieces.size()) {
        const TranscriptionError error = run->lastPieceError.value_or(TranscriptionError::transcriptionFailed({}));
        return failRun(run, error.errorDescription(), [this, error] { handleProcessingError(error); });
    }
    QList<TranscriptSegment> sorted = run->collected;
    // Stable, so segments with the same start time keep the order in which they were recognized.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TranscriptSegment &a, const TranscriptSegment &b) { return a.startTime < b.startTime; });
    Transcript transcript;
    transcript.id = QUuid::createUuid();
    transcript.videoID = run->video.id;
    transcript.segments = sorted;
    QStringList texts;
    double confidenceSum = 0;
    bool anyConfidence = false;
    for (const TranscriptSegment &s : sorted) {
        texts.append(s.text);
        if (s.confidence) {
            confidenceSum += *s.confidence;
            anyConfidence = true;
        }
    }
    transcript.fullText = texts.join(QLatin1Char(' '));
    transcript.language = run->options.language;
    // A placeholder counts with its 0.0 and pulls the mean down: 0.9, 0.6 and one placeholder give
    // 0.5. Without any confidence the field stays unset, which also avoids dividing by zero for an
    // empty transcript.
    if (anyConfidence)
        transcript.confidence = confidenceSum / double(sorted.size());
    transcript.createdAt = QDateTime::currentDateTime();
    transcript.updatedAt = QDateTime::currentDateTime();

    // Must be exactly 1.0, since optimizeMemoryUsage compares with it to decide whether the status
    // line may be cleared.
    setTranscriptionProgress(1.0);
    setTranscriptionMessage(QStringLiteral("分段转录完成"));
    setTranscriptSegments(sorted);
    log(QStringLiteral("🎉 分段转录完成，共 %1 个段落").arg(sorted.size()));
    // The state is brought to rest before the future resolves, so whoever waits for the transcript
    // finds no run current and can start the next.
    endRun(run);
    run->end(std::move(transcript));
}

// Call this only for the current run, because it writes the shared state without asking holds().
// The caller supplies showError, as the kinds of error are published by different
// handleProcessingError overloads.
void AudioProcessingViewModel::failRun(const RunPtr &run, const QString &description, const std::function<void()> &showError)
{
    log(QStringLiteral("❌ 分段转录失败: ") + description);
    setProcessingFlags(false, false, false);
    if (!m_transcriptionEndTime) {
        const QDateTime now = QDateTime::currentDateTime();
        setTimes(m_transcriptionStartTime, now);
        log(QStringLiteral("⏱️ [分段转录失败] 设置 transcriptionEndTime: ") + dateText(now));
    } else {
        log(QStringLiteral("⏱️ [分段转录失败] transcriptionEndTime 已存在，不修改"));
    }
    stopRealTimeTimer();
    // Shown before endRun arms the clean-up, which withdraws the error again after the clean-up
    // delay unless a newer run has started.
    showError();
    // The status line says what happened; the error itself is cleared by the clean-up.
    setTranscriptionMessage(description);
    m_currentTaskId.reset();
    endRun(run);
    run->end(std::nullopt);
}

// Only for a run that still holds its turn; one that lost it goes through giveUp. No error is
// raised, and segments already published stay on display.
void AudioProcessingViewModel::endCancelled(const RunPtr &run)
{
    // A service was stopped without the operation being cancelled: the run still ends
    // cleanly, so nothing is left running or shown busy.
    log(QStringLiteral("🛑 转录已被取消"));
    setTranscriptionMessage(QStringLiteral("已取消"));
    endRun(run);
    run->end(std::nullopt);
}

// The common end of a completed, failed or stopped run that is still current. It resolves no
// future; the caller does that next with run->end().
void AudioProcessingViewModel::endRun(const RunPtr &run)
{
    m_segmentation->cleanupSegments(run->pieces);
    run->pieces.clear();
    log(QStringLiteral("⏱️ [分段转录完成] 设置 transcriptionEndTime 并停止计时器"));
    setProcessingFlags(false, false, false);
    const QDateTime now = QDateTime::currentDateTime();
    // The start is kept, so the duration can still be read after the run.
    setTimes(m_transcriptionStartTime, now);
    log(QStringLiteral("⏱️ [分段转录完成] transcriptionEndTime: ") + dateText(now));
    stopRealTimeTimer();
    m_currentTaskId.reset();
    // The clean-up belongs to this run: a run started meanwhile keeps its timer and error.
    const quint64 generation = m_runGeneration;
    // If run 4 ends and run 5 starts before the delay is over, the captured 4 no longer matches
    // and nothing is cleared. With this object as context, the call is dropped if the object is
    // destroyed first.
    QTimer::singleShot(m_cleanupMs, this, [this, generation] {
        if (generation == m_runGeneration)
            optimizeMemoryUsage();
    });
}

} // namespace kv
