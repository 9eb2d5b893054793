#include "media_vm/TranscriptionRun.h"

#include "media_vm/AudioProcessingViewModel.h"
#include "model/Log.h"
#include "model/TextTable.h"

#include <QFileInfo>
#include <QTimer>
#include <QUuid>

#include <algorithm>

namespace kv {

namespace {

QString dateText(const QDateTime &date)
{
    return date.toString(Qt::ISODateWithMs);
}

QString localPath(const QUrl &url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.path();
}

} // namespace

TranscriptSegment shiftedSegment(const TranscriptSegment &segment, const AudioSegment &piece)
{
    return {QUuid::createUuid(),
            segment.startTime + piece.startTime,
            segment.endTime + piece.startTime,
            segment.text,
            segment.confidence,
            std::nullopt};
}

TranscriptSegment placeholderSegment(const AudioSegment &piece, qsizetype index)
{
    return {
        QUuid::createUuid(), piece.startTime, piece.endTime, QStringLiteral("[转录失败 - 第%1段]").arg(index + 1), 0.0,
        std::nullopt};
}

Transcript assembleTranscript(const QUuid &videoId, const std::optional<QString> &language,
                              QList<TranscriptSegment> collected)
{
    std::stable_sort(collected.begin(), collected.end(),
                     [](const TranscriptSegment &a, const TranscriptSegment &b) { return a.startTime < b.startTime; });
    Transcript transcript;
    transcript.id = QUuid::createUuid();
    transcript.videoID = videoId;
    transcript.segments = collected;
    QStringList texts;
    double confidenceSum = 0;
    bool anyConfidence = false;
    for (const TranscriptSegment &s : collected) {
        texts.append(s.text);
        if (s.confidence) {
            confidenceSum += *s.confidence;
            anyConfidence = true;
        }
    }
    transcript.fullText = texts.join(QLatin1Char(' '));
    transcript.language = language;
    if (anyConfidence)
        transcript.confidence = confidenceSum / double(collected.size());
    transcript.createdAt = QDateTime::currentDateTime();
    transcript.updatedAt = QDateTime::currentDateTime();
    return transcript;
}

void RecognizerTurn::end(QObject *context)
{
    --m_calls;
    if (auto waiting = std::exchange(m_waiting, nullptr))
        QMetaObject::invokeMethod(context, waiting, Qt::QueuedConnection);
}

// ---- start -------------------------------------------------------------------------

QFuture<std::optional<Transcript>> TranscriptionRun::start(AudioProcessingViewModel &vm, const VideoItem &video,
                                                           const TranscriptionOptions &options)
{
    log(lcMedia(), QStringLiteral("🎵 [AudioProcessingViewModel] transcribeAudioInSegments 开始"));
    log(lcMedia(), QStringLiteral("📹 视频标题: ") + video.title);
    if (video.title.isEmpty()) {
        vm.setError(systemText("error.video_title_empty"), true);
        return QtFuture::makeReadyFuture(std::optional<Transcript>());
    }
    auto run = std::make_shared<TranscriptionRun>(vm, video, options);
    QFuture<std::optional<Transcript>> future = run->m_promise.future();
    run->begin();
    return future;
}

TranscriptionRun::TranscriptionRun(AudioProcessingViewModel &vm, VideoItem video, TranscriptionOptions options)
    : m_vm(vm)
    , m_taskId(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
    , m_video(std::move(video))
    , m_options(std::move(options))
{
    m_promise.start();
}

bool TranscriptionRun::holds() const
{
    return m_vm.m_currentTaskId && *m_vm.m_currentTaskId == m_taskId;
}

void TranscriptionRun::begin()
{
    AudioProcessingViewModel &vm = m_vm;
    vm.m_currentTaskId = m_taskId;
    ++vm.m_runGeneration;
    // The run taken over stops its recognizer call instead of finishing it.
    if (vm.m_recognizerTurn.busy())
        vm.m_transcription.cancel();

    vm.stopRealTimeTimer();
    vm.setProcessingFlags(true, false, false);
    vm.setTimes(std::nullopt, std::nullopt);
    vm.setCurrentTimerTime(QDateTime::currentDateTime());
    vm.setError(std::nullopt, false);
    vm.setTranscriptionProgress(0);
    vm.setTranscriptionMessage(QStringLiteral("准备分段转录..."));
    vm.setCurrentSegmentIndex(0);
    vm.setTotalSegments(0);
    vm.setTranscriptSegments({});

    // Without the recognizer or its model every piece would fail: stop before any work.
    if (const std::optional<TranscriptionError> missing = vm.m_transcription.unavailableReason()) {
        failRun(missing->description(), [&vm, error = *missing] { vm.handleProcessingError(error); });
        return;
    }

    // A stored location whose file the cache has since lost is extracted again.
    const std::optional<QString> stored =
        m_video.audioFileURL ? std::optional(localPath(*m_video.audioFileURL)) : std::nullopt;
    if (stored && QFileInfo(*stored).isFile()) {
        if (!holds())
            return giveUp(QStringLiteral("❌ 音频提取完成时检测到新任务，中断当前任务"));
        log(lcMedia(), QStringLiteral("✅ 音频文件存在: ") + *stored);
        return useAudio(*stored);
    }
    log(lcMedia(),
        stored ? QStringLiteral("🎧 音频文件已不存在，重新提取音频: ") + *stored
               : QStringLiteral("🎧 音频文件不存在，开始提取音频"));
    vm.setTranscriptionMessage(QStringLiteral("提取音频中..."));
    vm.extractAudio(m_video).then(&vm, [self = shared_from_this()](const std::optional<QString> &location) {
        self->afterExtraction(location);
    });
}

void TranscriptionRun::afterExtraction(const std::optional<QString> &location)
{
    // A cancel or a newer run during extraction ends this run quietly.
    if (!location && (!holds() || m_vm.m_extractionCancelled))
        return giveUp(QStringLiteral("❌ 音频提取完成时检测到新任务，中断当前任务"));
    if (!location) {
        warn(lcMedia(), QStringLiteral("❌ 音频提取失败"));
        // The extraction step has just published its own reason (no audio track, an
        // unreadable file, ...): keep it after the run's own words.
        const QString reason = m_vm.m_errorMessage.value_or(QString());
        m_vm.setError(QStringLiteral("音频提取失败，无法进行转录")
                          + (reason.isEmpty() ? QString() : QStringLiteral("：") + reason),
                      true);
        m_vm.setProcessingFlags(false, m_vm.m_isExtractingAudio, m_vm.m_isTranscribing);
        return finish(std::nullopt);
    }
    log(lcMedia(), QStringLiteral("✅ 音频提取成功: ") + *location);
    if (!holds())
        return giveUp(QStringLiteral("❌ 音频提取完成时检测到新任务，中断当前任务"));
    VideoItem copy = m_video;
    copy.audioFileURL = QUrl::fromLocalFile(*location);
    copy.audioExtractionStatus = AudioExtractionStatus::completed;
    copy.updatedAt = QDateTime::currentDateTime();
    m_video = copy;
    m_vm.setUpdatedVideoItem(copy);
    log(lcMedia(), QStringLiteral("✅ 音频文件存在: ") + *location);
    useAudio(*location);
}

// ---- segmentation and pieces -------------------------------------------------------

void TranscriptionRun::useAudio(const QString &audioPath)
{
    AudioProcessingViewModel &vm = m_vm;
    vm.setProcessingFlags(true, false, true);
    const QDateTime now = QDateTime::currentDateTime();
    vm.setTimes(now, std::nullopt);
    vm.setCurrentTimerTime(now);
    vm.startRealTimeTimer();
    vm.setTranscriptionMessage(QStringLiteral("开始分段音频..."));

    vm.setTranscriptionMessage(QStringLiteral("分段音频中..."));
    QPointer<AudioProcessingViewModel> weak(&vm);
    vm.m_segmentation
        .segmentAudio(audioPath, &vm,
                      [weak, taskId = m_taskId](double fraction) {
                          log(lcMedia(), QStringLiteral("📊 音频分段进度: ") + decimalText(fraction));
                          if (weak && weak->m_currentTaskId == taskId)
                              weak->setTranscriptionMessage(
                                  QStringLiteral("分段音频中... %1%").arg(int(fraction * 100)));
                      })
        .then(&vm, [self = shared_from_this()](const SegmentationResult &result) {
            if (!result.ok()) {
                if (!self->holds())
                    return self->giveUp(QStringLiteral("❌ 音频分段完成时检测到新任务，中断当前任务"));
                if (result.error().kind() == AudioSegmentationError::Kind::cancelledByUser)
                    return self->endCancelled();
                const QString description = result.error().description();
                AudioProcessingViewModel &vm = self->m_vm;
                return self->failRun(description, [&vm, description] { vm.handleProcessingError(description); });
            }
            self->startPieces(result.value());
        });
}

void TranscriptionRun::startPieces(QList<AudioSegment> pieces)
{
    m_pieces = std::move(pieces);
    const int count = int(m_pieces.size());
    m_vm.setTotalSegments(count);
    m_vm.setTranscriptionMessage(QStringLiteral("音频分段完成，共 %1 段").arg(count));
    log(lcMedia(), QStringLiteral("🎉 音频分段完成，共 %1 段").arg(count));
    if (!holds())
        return giveUp(QStringLiteral("❌ 音频分段完成时检测到新任务，中断当前任务"));
    if (m_pieces.isEmpty())
        return finishPieces();
    transcribePiece(0);
}

void TranscriptionRun::transcribePiece(qsizetype index)
{
    if (!holds())
        return giveUp(QStringLiteral("❌ 检测到新任务，中断转录"));
    AudioProcessingViewModel &vm = m_vm;
    // One recognizer process at a time: a call of an older run still under way (it was
    // told to stop when this run started) ends first.
    if (vm.m_recognizerTurn.busy()) {
        vm.m_recognizerTurn.wait([self = shared_from_this(), index] { self->transcribePiece(index); });
        return;
    }
    const qsizetype n = m_pieces.size();
    const AudioSegment &piece = m_pieces.at(index);
    vm.setCurrentSegmentIndex(int(index + 1));
    vm.setTranscriptionMessage(QStringLiteral("转录第 %1/%2 段...").arg(index + 1).arg(n));
    vm.setTranscriptionProgress(0.2 + double(index) * 0.8 / double(n));
    log(lcMedia(), QStringLiteral("🎤 开始转录第 %1/%2 段: %3").arg(index + 1).arg(n).arg(piece.fileURL));
    const int number = int(index + 1);
    vm.m_recognizerTurn.begin();
    vm.m_transcription
        .transcribe(piece.fileURL, m_options, &vm,
                    [number](const TranscriptionProgress &p) {
                        log(lcMedia(), QStringLiteral("📊 第%1段转录进度: %2").arg(number).arg(decimalText(p.progress)));
                    })
        .then(&vm, [self = shared_from_this(), index](const TranscriptionResult &result) {
            self->m_vm.m_recognizerTurn.end(&self->m_vm);
            self->pieceDone(index, result);
        });
}

void TranscriptionRun::pieceDone(qsizetype index, const TranscriptionResult &result)
{
    const qsizetype n = m_pieces.size();
    const AudioSegment piece = m_pieces.at(index);
    QList<TranscriptSegment> segments;
    if (result.ok()) {
        log(lcMedia(), QStringLiteral("✅ 第 %1 段转录成功").arg(index + 1));
        for (const TranscriptSegment &s : result.value().segments)
            segments.append(shiftedSegment(s, piece));
    } else {
        const TranscriptionError &error = result.error();
        warn(lcMedia(), QStringLiteral("❌ 第 %1 段转录失败: %2").arg(index + 1).arg(error.description()));
        // A stopped recognizer or a run that lost its turn is not retried: at most one
        // recognizer process runs, and only for the current run.
        if (error.kind() == TranscriptionError::Kind::cancelledByUser && holds())
            return endCancelled();
        if (error.kind() == TranscriptionError::Kind::cancelledByUser || !holds())
            return giveUp(QStringLiteral("❌ 检测到新任务，中断转录"));
        // A recognizer that cannot start or cannot load its model fails every piece alike.
        if (error.kind() == TranscriptionError::Kind::recognizerUnusable) {
            AudioProcessingViewModel &vm = m_vm;
            return failRun(error.description(), [&vm, error] { vm.handleProcessingError(error); });
        }
        if (!m_retried) {
            log(lcMedia(), QStringLiteral("🔄 重试第 %1 段转录...").arg(index + 1));
            m_retried = true;
            QTimer::singleShot(m_vm.m_retryMs, &m_vm,
                               [self = shared_from_this(), index] { self->transcribePiece(index); });
            return;
        }
        ++m_failedPieces;
        m_lastPieceError = error;
        segments.append(placeholderSegment(piece, index));
        warn(lcMedia(), QStringLiteral("⚠️ 第 %1 段使用占位文本").arg(index + 1));
    }
    m_retried = false;
    m_collected.append(segments);

    const qsizetype count = m_collected.size();
    if (count % 3 == 0 || index == n - 1) {
        if (holds()) {
            m_vm.setTranscriptSegments(m_collected);
            log(lcMedia(), QStringLiteral("📝 批量更新UI，当前段落数: %1").arg(count));
        } else {
            warn(lcMedia(), QStringLiteral("⚠️ 任务已变更，跳过UI更新"));
        }
    } else {
        log(lcMedia(), QStringLiteral("🔄 跳过UI更新，等待更多段落 (当前: %1)").arg(count));
    }
    if (index + 1 < n)
        transcribePiece(index + 1);
    else
        finishPieces();
}

void TranscriptionRun::finishPieces()
{
    if (!holds())
        return giveUp(QStringLiteral("❌ 转录完成时检测到新任务，丢弃结果"));
    AudioProcessingViewModel &vm = m_vm;
    // Only placeholders would replace the user's transcript: that is a failed run.
    if (!m_pieces.isEmpty() && m_failedPieces == m_pieces.size()) {
        const TranscriptionError error = m_lastPieceError.value_or(TranscriptionError::transcriptionFailed({}));
        return failRun(error.description(), [&vm, error] { vm.handleProcessingError(error); });
    }
    Transcript transcript = assembleTranscript(m_video.id, m_options.language, m_collected);
    vm.setTranscriptionProgress(1.0);
    vm.setTranscriptionMessage(QStringLiteral("分段转录完成"));
    vm.setTranscriptSegments(transcript.segments);
    log(lcMedia(), QStringLiteral("🎉 分段转录完成，共 %1 个段落").arg(transcript.segments.size()));
    endRun();
    end(std::move(transcript));
}

// ---- ends --------------------------------------------------------------------------

void TranscriptionRun::giveUp(const QString &logLine)
{
    warn(lcMedia(), logLine);
    // Pieces cut by this run are its own to delete; the flags, the timer and the end time
    // belong to whoever took over.
    m_vm.m_segmentation.cleanupSegments(m_pieces);
    m_pieces.clear();
    finish(std::nullopt);
}

void TranscriptionRun::failRun(const QString &description, const std::function<void()> &showError)
{
    AudioProcessingViewModel &vm = m_vm;
    warn(lcMedia(), QStringLiteral("❌ 分段转录失败: ") + description);
    vm.setProcessingFlags(false, false, false);
    if (!vm.m_transcriptionEndTime) {
        const QDateTime now = QDateTime::currentDateTime();
        vm.setTimes(vm.m_transcriptionStartTime, now);
        log(lcMedia(), QStringLiteral("⏱️ [分段转录失败] 设置 transcriptionEndTime: ") + dateText(now));
    } else {
        log(lcMedia(), QStringLiteral("⏱️ [分段转录失败] transcriptionEndTime 已存在，不修改"));
    }
    vm.stopRealTimeTimer();
    showError();
    // The status line says what happened; the error itself is cleared by the clean-up.
    vm.setTranscriptionMessage(description);
    vm.m_currentTaskId.reset();
    endRun();
    end(std::nullopt);
}

void TranscriptionRun::endCancelled()
{
    // A service was stopped without the operation being cancelled: the run still ends
    // cleanly, so nothing is left running or shown busy.
    log(lcMedia(), QStringLiteral("🛑 转录已被取消"));
    m_vm.setTranscriptionMessage(QStringLiteral("已取消"));
    endRun();
    end(std::nullopt);
}

void TranscriptionRun::endRun()
{
    AudioProcessingViewModel &vm = m_vm;
    vm.m_segmentation.cleanupSegments(m_pieces);
    m_pieces.clear();
    log(lcMedia(), QStringLiteral("⏱️ [分段转录完成] 设置 transcriptionEndTime 并停止计时器"));
    vm.setProcessingFlags(false, false, false);
    const QDateTime now = QDateTime::currentDateTime();
    vm.setTimes(vm.m_transcriptionStartTime, now);
    log(lcMedia(), QStringLiteral("⏱️ [分段转录完成] transcriptionEndTime: ") + dateText(now));
    vm.stopRealTimeTimer();
    vm.m_currentTaskId.reset();
    // The clean-up belongs to this run: a run started meanwhile keeps its timer and error.
    const quint64 generation = vm.m_runGeneration;
    QTimer::singleShot(vm.m_cleanupMs, &vm, [&vm, generation] {
        if (generation == vm.m_runGeneration)
            vm.optimizeMemoryUsage();
    });
}

void TranscriptionRun::finish(std::optional<Transcript> result)
{
    if (m_finished)
        return;
    m_finished = true;
    m_promise.addResult(std::move(result));
    m_promise.finish();
}

void TranscriptionRun::end(std::optional<Transcript> result)
{
    if (!m_finished) {
        log(lcMedia(),
            QStringLiteral("🏁 AudioProcessingViewModel.transcribeAudioInSegments 结束，结果: ")
                + (result ? QStringLiteral("success") : QStringLiteral("failed")));
    }
    finish(std::move(result));
}

} // namespace kv
