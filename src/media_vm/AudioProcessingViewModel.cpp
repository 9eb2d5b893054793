#include "media_vm/AudioProcessingViewModel.h"

#include "app/Assign.h"
#include "model/Log.h"
#include "model/TextTable.h"

#include <QPointer>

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

QString localPath(const QUrl &url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.path();
}

template <typename T> QFuture<T> readyFuture(T value)
{
    return QtFuture::makeReadyFuture(std::move(value));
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
    m_realTimeTimer.setInterval(intervals.tickMs);
    connect(&m_realTimeTimer, &QTimer::timeout, this, [this] { setCurrentTimerTime(QDateTime::currentDateTime()); });
}

AudioProcessingViewModel::~AudioProcessingViewModel()
{
    m_realTimeTimer.stop();
}

// ---- published state ---------------------------------------------------------------

void AudioProcessingViewModel::setAudioExtractionProgress(double value)
{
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
}

void AudioProcessingViewModel::setError(std::optional<QString> message, bool show)
{
    const bool messageChanged = assign(m_errorMessage, std::move(message));
    const bool showChanged = assign(m_showError, show);
    if (messageChanged)
        emit errorMessageChanged();
    if (showChanged)
        emit showErrorChanged();
}

void AudioProcessingViewModel::setTranscriptSegments(QList<TranscriptSegment> segments)
{
    m_transcriptSegments = std::move(segments);
    emit transcriptSegmentsChanged();
}

void AudioProcessingViewModel::setCurrentTimerTime(const QDateTime &value)
{
    m_currentTimerTime = value;
    emit currentTimerTimeChanged();
    emit durationsChanged();
}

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
    if (!m_transcriptionStartTime || m_transcriptionEndTime)
        return std::nullopt;
    const double seconds = double(m_transcriptionStartTime->msecsTo(m_currentTimerTime)) / 1000.0;
    log(lcMedia(),
        QStringLiteral("⏱️ [currentTranscriptionElapsedTime] startTime: %1, currentTimerTime: %2, elapsed: %3s")
            .arg(dateText(*m_transcriptionStartTime), dateText(m_currentTimerTime), decimalText(seconds)));
    return seconds;
}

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

void AudioProcessingViewModel::handleProcessingError(const AudioExtractionError &error)
{
    setError(error.description(), true);
}

void AudioProcessingViewModel::handleProcessingError(const TranscriptionError &error)
{
    setError(error.description(), true);
}

void AudioProcessingViewModel::handleProcessingError(const QString &description)
{
    setError(operationFailedText(description), true);
}

QString AudioProcessingViewModel::operationFailedText(const QString &description)
{
    return systemText("error.operation_failed").arg(description);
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

void AudioProcessingViewModel::cancelCurrentOperation()
{
    log(lcMedia(),
        QStringLiteral("⏱️ [取消操作] transcriptionEndTime: ") + optionalDateText(m_transcriptionEndTime));
    // A cut under way belongs to the run being cancelled; the caller stops the other two.
    if (m_currentTaskId)
        m_segmentation.cancel();
    setProcessingFlags(false, false, false);
    stampEndTimeOnce(QStringLiteral("⏱️ [取消操作] 设置 transcriptionEndTime: "),
                     QStringLiteral("⏱️ [取消操作] 转录已完成，不修改 transcriptionEndTime"));
    stopRealTimeTimer();
    setAudioExtractionMessage(QStringLiteral("已取消"));
    setTranscriptionMessage(QStringLiteral("已取消"));
    m_currentTaskId.reset();
    log(lcMedia(), QStringLiteral("✅ 已取消当前操作并清空任务ID"));
}

void AudioProcessingViewModel::resetForNewVideo()
{
    log(lcMedia(), QStringLiteral("🧹 AudioProcessingViewModel: 清理状态为新视频准备"));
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
            setUpdatedVideoItem(std::nullopt);
            setTranscriptSegments({});
            stopRealTimeTimer();
            setTimes(std::nullopt, std::nullopt);
            log(lcMedia(), QStringLiteral("🧹 AudioProcessingViewModel: 状态清理完成"));
        },
        Qt::QueuedConnection);
}

// ---- extraction --------------------------------------------------------------------

QFuture<std::optional<QString>> AudioProcessingViewModel::extractAudio(const VideoItem &video)
{
    log(lcMedia(), QStringLiteral("🎵 AudioProcessingViewModel.extractAudio 开始"));
    log(lcMedia(), QStringLiteral("📹 视频标题: ") + video.title);
    log(lcMedia(),
        QStringLiteral("🎬 视频文件路径: ") + (video.fileURL ? localPath(*video.fileURL) : QStringLiteral("nil")));
    if (!video.fileURL) {
        warn(lcMedia(), QStringLiteral("❌ 视频文件不存在"));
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
    m_extractionCancelled = false;
    log(lcMedia(), QStringLiteral("🚀 开始音频提取"));
    QPointer<AudioProcessingViewModel> self(this);
    return m_extraction
        .extractAudio(localPath(*video.fileURL), this,
                      [self, owner](const AudioExtractionProgress &report) {
                          log(lcMedia(),
                              QStringLiteral("📊 音频提取进度: ") + decimalText(report.progress) + QStringLiteral(" - ")
                                  + report.message);
                          if (self && self->m_currentTaskId == owner) {
                              self->setAudioExtractionProgress(report.progress);
                              self->setAudioExtractionMessage(report.message);
                          }
                      })
        .then(this, [this, video, owner](const AudioExtractionResult &result) -> std::optional<QString> {
            const bool current = m_currentTaskId == owner;
            std::optional<QString> location;
            if (!result.ok()) {
                warn(lcMedia(), QStringLiteral("❌ 音频提取异常: ") + result.error().description());
                // A cancelled export is what a switch of video asked for, not a failure to show.
                m_extractionCancelled = result.error().kind() == AudioExtractionError::Kind::cancelledByUser;
                if (current && !m_extractionCancelled)
                    handleProcessingError(result.error());
            } else {
                location = result.value();
                log(lcMedia(), QStringLiteral("✅ 音频提取成功: ") + *location);
                if (current) {
                    setAudioExtractionMessage(QStringLiteral("音频提取完成"));
                    VideoItem copy = video;
                    copy.audioFileURL = QUrl::fromLocalFile(*location);
                    copy.audioExtractionStatus = AudioExtractionStatus::completed;
                    copy.updatedAt = QDateTime::currentDateTime();
                    m_currentVideoItem = copy;
                }
            }
            if (current)
                setProcessingFlags(false, false, false);
            return location;
        });
}

} // namespace kv
