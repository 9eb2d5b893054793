/*
 * Takes one video from its file to a stitched transcript as a chain of asynchronous steps: find or
 * extract the WAV, cut it into pieces, recognize the pieces one after another, then merge them.
 * The result callback of one step starts the next, and a run that begins with start() leaves
 * through end(), which reports the outcome, deletes the cut pieces and schedules the job's
 * deletion. cancel() does not end the run itself: it clears m_current, and the next step that
 * checks the flag ends as superseded. RecognizerTurn is shared between jobs, so a new run waits
 * until an older run's recognizer call has returned.
 */
#include "media_vm/TranscriptionJob.h"

#include "media/MediaPaths.h"
#include "model/Deliver.h"
#include "model/Log.h"
#include "model/TextTable.h"

#include <QFileInfo>
#include <QTimer>
#include <QUuid>

#include <algorithm>

namespace kv {

namespace {

// A failure that is neither the extraction's nor the recognizer's, as the user is told it.
QString operationFailedText(const QString &description)
{
    // The description fills the placeholder of the localized text.
    return systemText("error.operation_failed").arg(description);
}

} // namespace

// The recognizer counts time from the start of the piece it was given, so the piece's own start is
// added to get times in the whole audio: in a piece that starts at 60 s, a segment from 2.5 to 4 s
// becomes 62.5 to 64 s. The segment also gets a fresh identifier.
TranscriptSegment shiftedSegment(const TranscriptSegment &segment, const AudioSegment &piece)
{
    return {QUuid::createUuid(),
            segment.startTime + piece.startTime,
            segment.endTime + piece.startTime,
            segment.text,
            segment.confidence,
            std::nullopt};
}

// Stands in for a piece whose recognition failed twice, covering the piece's whole time span so
// that the gap stays visible in the transcript. The index counts from zero and the text from one:
// index 2 reads 第3段.
TranscriptSegment placeholderSegment(const AudioSegment &piece, qsizetype index)
{
    return {
        QUuid::createUuid(), piece.startTime, piece.endTime, QStringLiteral("[转录失败 - 第%1段]").arg(index + 1), 0.0,
        std::nullopt};
}

// Builds the transcript from segments given in any order; an empty list gives an empty full text
// and sets no confidence.
Transcript assembleTranscript(const QUuid &videoId, const std::optional<QString> &language,
                              QList<TranscriptSegment> collected)
{
    // The sort is stable, so segments with the same start time keep the order in which they were
    // collected.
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
    // The flag also keeps an empty list from dividing by zero. Placeholders count with their 0.0:
    // two segments at 0.95 and one placeholder give 1.9 / 3, about 0.63.
    if (anyConfidence)
        transcript.confidence = confidenceSum / double(collected.size());
    transcript.createdAt = QDateTime::currentDateTime();
    transcript.updatedAt = QDateTime::currentDateTime();
    return transcript;
}

// Keeps the callback until the next end(); it does not reserve the turn, so the callback has to
// test busy() again.
void RecognizerTurn::wait(QObject *context, std::function<void()> next)
{
    m_waiting.append({context, std::move(next)});
}

void RecognizerTurn::end()
{
    --m_calls;
    // The list is emptied before the loop, so a waiter that has to wait again joins a new list.
    // The calls are queued: they run from the event loop after the caller of end() has gone on,
    // and that caller may already have taken the turn again.
    for (Waiter &waiter : std::exchange(m_waiting, {})) {
        if (waiter.context)
            QMetaObject::invokeMethod(waiter.context, std::move(waiter.next), Qt::QueuedConnection);
    }
}

TranscriptionJob::TranscriptionJob(TranscriptionServices services, RecognizerTurn &recognizerTurn, VideoItem video,
                                   TranscriptionOptions options, int retryMs, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_recognizerTurn(recognizerTurn)
    , m_taskId(newUuidText())
    , m_video(std::move(video))
    , m_options(std::move(options))
    , m_retryMs(retryMs)
{
    m_promise.start();
}

TranscriptionJob::~TranscriptionJob() = default;

// Safe to repeat: a second call returns at once. An extraction under way is not stopped here; its
// result is dropped when it arrives.
void TranscriptionJob::cancel()
{
    if (!m_current)
        return;
    // Cleared before the services are stopped, so that their cancelled results are read as a
    // superseded run and not as a stop from elsewhere.
    m_current = false;
    // Its recognizer call would hold up the next run's; its cut is of no use to anyone.
    if (m_inRecognizer)
        m_services.recognizer.cancel();
    if (m_cutting)
        m_services.segmentation.cancel();
}

// ---- start -----------------------------------------------------------------------------

void TranscriptionJob::start()
{
    log(lcMedia(), QStringLiteral("🎵 [AudioProcessingViewModel] transcribeAudioInSegments 开始"));
    log(lcMedia(), QStringLiteral("📹 视频标题: ") + m_video.title);
    // Refused before it takes over: a run under way goes on undisturbed.
    if (m_video.title.isEmpty())
        return end(RunOutcome::refused(systemText("error.video_title_empty")));
    emit started();

    // Without the recognizer or its model every piece would fail: stop before any work.
    if (const std::optional<TranscriptionError> missing = m_services.recognizer.unavailableReason())
        return end(RunOutcome::failed(missing->description()), missing->description());

    // A stored location whose file the cache has since lost is extracted again.
    const std::optional<QString> stored =
        m_video.audioFileURL ? std::optional(localPath(*m_video.audioFileURL)) : std::nullopt;
    if (stored && QFileInfo(*stored).isFile()) {
        if (!m_current)
            return end(RunOutcome::superseded(), QStringLiteral("❌ 音频提取完成时检测到新任务，中断当前任务"));
        log(lcMedia(), QStringLiteral("✅ 音频文件存在: ") + *stored);
        return useAudio(*stored);
    }
    log(lcMedia(),
        stored ? QStringLiteral("🎧 音频文件已不存在，重新提取音频: ") + *stored
               : QStringLiteral("🎧 音频文件不存在，开始提取音频"));
    emit messageChanged(QStringLiteral("提取音频中..."));
    onResult(this, extractStep(), [this](const std::optional<QString> &location) { afterExtraction(location); });
}

QFuture<std::optional<QString>> TranscriptionJob::startExtraction()
{
    // This path does not pass through end(), so the job schedules its own deletion here;
    // deleteLater() is used because the job's own callback is still running.
    return onResult(this, extractStep(), [this](const std::optional<QString> &location) {
        deleteLater();
        return location;
    });
}

// ---- extraction --------------------------------------------------------------------

QFuture<std::optional<QString>> TranscriptionJob::extractStep()
{
    log(lcMedia(), QStringLiteral("🎵 AudioProcessingViewModel.extractAudio 开始"));
    log(lcMedia(), QStringLiteral("📹 视频标题: ") + m_video.title);
    log(lcMedia(),
        QStringLiteral("🎬 视频文件路径: ") + (m_video.fileURL ? localPath(*m_video.fileURL) : QStringLiteral("nil")));
    // Tested before extractionStarted, so a video without a file raises its error without opening
    // an extraction that would need closing. The text is kept for afterExtraction() to append to
    // its reason.
    if (!m_video.fileURL) {
        warn(lcMedia(), QStringLiteral("❌ 视频文件不存在"));
        m_extractionError = systemText("error.video_file_not_found");
        emit errorRaised(m_extractionError);
        return QtFuture::makeReadyFuture(std::optional<QString>());
    }
    // Progress and the end of this step reach the state only while the job is current.
    emit extractionStarted();
    m_extractionCancelled = false;
    log(lcMedia(), QStringLiteral("🚀 开始音频提取"));
    // The progress callback holds a guarded pointer, since a report may come after the job has
    // been deleted.
    QPointer<TranscriptionJob> self(this);
    return onResult(
        this,
        m_services.extraction.extractAudio(localPath(*m_video.fileURL), this,
                                           [self](const AudioExtractionProgress &report) {
                                               log(lcMedia(),
                                                   QStringLiteral("📊 音频提取进度: ") + decimalText(report.progress)
                                                       + QStringLiteral(" - ") + report.message);
                                               if (self && self->m_current)
                                                   emit self->extractionProgressed(report.progress, report.message);
                                           }),
        [this](const AudioExtractionResult &result) -> std::optional<QString> {
            // Read once, before any signal: if a handler of errorRaised cancels the job,
            // extractionEnded is still sent and closes what extractionStarted opened.
            const bool current = m_current;
            std::optional<QString> location;
            if (!result.ok()) {
                warn(lcMedia(), QStringLiteral("❌ 音频提取异常: ") + result.error().description());
                // A cancelled export is what a switch of video asked for, not a failure to show.
                m_extractionCancelled = result.error().kind() == AudioExtractionError::Kind::cancelledByUser;
                if (current && !m_extractionCancelled) {
                    m_extractionError = result.error().description();
                    emit errorRaised(m_extractionError);
                }
            } else {
                location = result.value();
                log(lcMedia(), QStringLiteral("✅ 音频提取成功: ") + *location);
            }
            if (current)
                emit extractionEnded(location ? std::optional(withExtractedAudio(m_video, *location)) : std::nullopt);
            return location;
        });
}

// Tells apart three ends without a usable file: superseded when the job was cancelled or the
// export stopped, refused when extraction really failed, and superseded again when a file did
// arrive but the job is no longer current.
void TranscriptionJob::afterExtraction(const std::optional<QString> &location)
{
    // A cancel or a newer run during extraction ends this run quietly.
    if (!location && (!m_current || m_extractionCancelled))
        return end(RunOutcome::superseded(), QStringLiteral("❌ 音频提取完成时检测到新任务，中断当前任务"));
    if (!location) {
        // The extraction step has just said why (no audio track, an unreadable file, ...):
        // keep that after the run's own words.
        return end(RunOutcome::refused(
                       QStringLiteral("音频提取失败，无法进行转录")
                       + (m_extractionError.isEmpty() ? QString() : QStringLiteral("：") + m_extractionError)),
                   QStringLiteral("❌ 音频提取失败"));
    }
    log(lcMedia(), QStringLiteral("✅ 音频提取成功: ") + *location);
    if (!m_current)
        return end(RunOutcome::superseded(), QStringLiteral("❌ 音频提取完成时检测到新任务，中断当前任务"));
    // From here on the job's own copy names the new audio, and end() hands that copy out with the
    // outcome.
    m_video = withExtractedAudio(m_video, *location);
    emit videoUpdated(m_video);
    log(lcMedia(), QStringLiteral("✅ 音频文件存在: ") + *location);
    useAudio(*location);
}

// ---- segmentation and pieces -------------------------------------------------------

void TranscriptionJob::useAudio(const QString &audioPath)
{
    emit transcriptionStarted();
    emit messageChanged(QStringLiteral("开始分段音频..."));
    emit messageChanged(QStringLiteral("分段音频中..."));
    QPointer<TranscriptionJob> self(this);
    // Set before the call, so that a cancel() at any moment of the cut reaches the segmentation
    // service.
    m_cutting = true;
    onResult(this,
             m_services.segmentation.segmentAudio(
                 audioPath, this,
                 [self](double fraction) {
                     log(lcMedia(), QStringLiteral("📊 音频分段进度: ") + decimalText(fraction));
                     // The percentage is cut off, not rounded: 0.426 shows as 42%.
                     if (self && self->m_current)
                         emit self->messageChanged(QStringLiteral("分段音频中... %1%").arg(int(fraction * 100)));
                 }),
             [this](const SegmentationResult &result) {
                 m_cutting = false;
                 // Being superseded is tested before the kind of error, because cancel() itself
                 // makes the service report a cancelled cut. A successful cut goes on even for a
                 // superseded job: startPieces() must first take the pieces over so that they get
                 // deleted.
                 if (!result.ok()) {
                     if (!m_current)
                         return end(RunOutcome::superseded(),
                                    QStringLiteral("❌ 音频分段完成时检测到新任务，中断当前任务"));
                     if (result.error().kind() == AudioSegmentationError::Kind::cancelledByUser)
                         return end(RunOutcome::cancelled());
                     const QString description = result.error().description();
                     return end(RunOutcome::failed(operationFailedText(description)), description);
                 }
                 startPieces(result.value());
             });
}

void TranscriptionJob::startPieces(QList<AudioSegment> pieces)
{
    // Stored before the check of m_current, because end() deletes the files listed in m_pieces.
    m_pieces = std::move(pieces);
    const int count = int(m_pieces.size());
    emit piecesCut(count);
    emit messageChanged(QStringLiteral("音频分段完成，共 %1 段").arg(count));
    log(lcMedia(), QStringLiteral("🎉 音频分段完成，共 %1 段").arg(count));
    if (!m_current)
        return end(RunOutcome::superseded(), QStringLiteral("❌ 音频分段完成时检测到新任务，中断当前任务"));
    // With no pieces there is no index 0 to read and no count to divide by; the run finishes with
    // an empty transcript.
    if (m_pieces.isEmpty())
        return finishPieces();
    transcribePiece(0);
}

// Entered for the first piece, the next one, a retry and after a wait for the turn. Time may have
// passed in each case, so both the job and the turn are checked afresh.
void TranscriptionJob::transcribePiece(qsizetype index)
{
    if (!m_current)
        return end(RunOutcome::superseded(), QStringLiteral("❌ 检测到新任务，中断转录"));
    // One recognizer process at a time: a call of an older run still under way (it was
    // told to stop when this run started) ends first.
    if (m_recognizerTurn.busy()) {
        // All waiters are woken together and the first one may take the turn, so the callback
        // starts this method again from its top.
        m_recognizerTurn.wait(this, [this, index] { transcribePiece(index); });
        return;
    }
    const qsizetype n = m_pieces.size();
    const AudioSegment &piece = m_pieces.at(index);
    emit pieceStarted(int(index + 1));
    emit messageChanged(QStringLiteral("转录第 %1/%2 段...").arg(index + 1).arg(n));
    // The first fifth of the bar belongs to the steps before recognition. With 4 pieces the values
    // are 0.2, 0.4, 0.6 and 0.8, and finishPieces() sends 1.0. A retry sends its piece's value
    // again.
    emit progressChanged(0.2 + double(index) * 0.8 / double(n));
    log(lcMedia(), QStringLiteral("🎤 开始转录第 %1/%2 段: %3").arg(index + 1).arg(n).arg(piece.fileURL));
    const int number = int(index + 1);
    // Paired with the end() in the result callback below; while the two are out of balance, other
    // jobs see the recognizer as busy.
    m_recognizerTurn.begin();
    m_inRecognizer = true;
    onResult(this,
             m_services.recognizer.transcribe(
                 piece.fileURL, m_options, this,
                 [number](const TranscriptionProgress &p) {
                     log(lcMedia(), QStringLiteral("📊 第%1段转录进度: %2").arg(number).arg(decimalText(p.progress)));
                 }),
             [this, index](const TranscriptionResult &result) {
                 m_inRecognizer = false;
                 // Given back before pieceDone(), which may start the next piece directly and
                 // would otherwise find its own finished call still holding the turn.
                 m_recognizerTurn.end();
                 pieceDone(index, result);
             });
}

void TranscriptionJob::pieceDone(qsizetype index, const TranscriptionResult &result)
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
        const bool stopped = error.kind() == TranscriptionError::Kind::cancelledByUser;
        // A stop while the job is still current did not come from cancel(), so it is reported as
        // cancelled and not passed over quietly.
        if (stopped && m_current)
            return end(RunOutcome::cancelled());
        if (stopped || !m_current)
            return end(RunOutcome::superseded(), QStringLiteral("❌ 检测到新任务，中断转录"));
        // A recognizer that cannot start or cannot load its model fails every piece alike.
        if (error.kind() == TranscriptionError::Kind::recognizerUnusable)
            return end(RunOutcome::failed(error.description()), error.description());
        // The flag belongs to the piece at hand and is cleared once that piece is settled, so each
        // piece gets one second try.
        if (!m_retried) {
            log(lcMedia(), QStringLiteral("🔄 重试第 %1 段转录...").arg(index + 1));
            m_retried = true;
            // The job is the timer's context, so the retry is dropped if the job is deleted first.
            // A cancel during the delay is noticed when transcribePiece() starts.
            QTimer::singleShot(m_retryMs, this, [this, index] { transcribePiece(index); });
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
    // The count is of segments, not pieces: three pieces of two segments give 2, 4 and 6, and the
    // list is published at 6. A silent first piece gives 0, which also publishes. The last piece
    // publishes whatever the count.
    if (count % 3 == 0 || index == n - 1) {
        if (m_current) {
            emit segmentsCollected(m_collected);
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

// Decides between a failed and a finished run: 3 failures in 3 pieces fail it with the last error,
// while 2 in 3 finish it with two placeholders in the transcript.
void TranscriptionJob::finishPieces()
{
    if (!m_current)
        return end(RunOutcome::superseded(), QStringLiteral("❌ 转录完成时检测到新任务，丢弃结果"));
    // Only placeholders would replace the user's transcript: that is a failed run.
    if (!m_pieces.isEmpty() && m_failedPieces == m_pieces.size()) {
        const TranscriptionError error = m_lastPieceError.value_or(TranscriptionError::transcriptionFailed({}));
        return end(RunOutcome::failed(error.description()), error.description());
    }
    Transcript transcript = assembleTranscript(m_video.id, m_options.language, m_collected);
    emit progressChanged(1.0);
    emit messageChanged(QStringLiteral("分段转录完成"));
    // Published again because assembling may have changed the order of the segments.
    emit segmentsCollected(transcript.segments);
    log(lcMedia(), QStringLiteral("🎉 分段转录完成，共 %1 个段落").arg(transcript.segments.size()));
    end(RunOutcome::finished(std::move(transcript)));
}

// ---- the end -------------------------------------------------------------------------

void TranscriptionJob::end(RunOutcome outcome, const QString &note)
{
    // The first outcome wins; a later call must not finish the promise a second time or emit
    // finished again.
    if (m_ended)
        return;
    m_ended = true;
    using Kind = RunOutcome::Kind;
    switch (outcome.kind) {
    case Kind::superseded:
        warn(lcMedia(), note);
        break;
    case Kind::refused:
        // The run never reached its pieces; what stays shown is its reason.
        if (!note.isEmpty())
            warn(lcMedia(), note);
        emit errorRaised(outcome.reason);
        break;
    case Kind::failed:
        warn(lcMedia(), QStringLiteral("❌ 分段转录失败: ") + note);
        // The status line says what happened; the error itself is cleared by the clean-up.
        emit messageChanged(note);
        break;
    case Kind::cancelled:
        // A service was stopped without the operation being cancelled: the run still ends
        // cleanly, so nothing is left running or shown busy.
        log(lcMedia(), QStringLiteral("🛑 转录已被取消"));
        emit messageChanged(QStringLiteral("已取消"));
        break;
    case Kind::finished:
        break;
    }
    // Pieces cut by this run are its own to delete, whoever took over.
    if (outcome.kind != Kind::refused) {
        // Refusals come before any cut, so they have nothing to delete. For the other kinds the
        // list may be empty too, when the run stopped before its pieces were handed over.
        m_services.segmentation.cleanupSegments(m_pieces);
        m_pieces.clear();
    }
    outcome.video = m_video;
    // Emitted before the promise is finished, so directly connected handlers have dealt with the
    // end of the run before the future delivers it. The outcome is moved away on the next line and
    // must not be read after that.
    emit finished(outcome);
    m_promise.addResult(std::move(outcome));
    m_promise.finish();
    // Deferred, because end() is called from the job's own methods and callbacks, which are still
    // on the stack.
    deleteLater();
}

} // namespace kv
