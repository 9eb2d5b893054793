/*
 * Carries one transcription of a video from request to RunOutcome, as a chain of view model steps
 * that hand the same run object along. Control goes from beginRun, by way of an extraction if the
 * audio file is not on disk, to useAudio, which has the audio cut, then piece by piece through
 * transcribePiece and pieceDone to finishPieces. The steps are joined by futures and timers, so
 * another run may take over between them; holds() tells whether this one is still current. Runs
 * end through endRun, which tidies up according to the kind of outcome and settles the promise.
 */
#include "media_vm/TranscriptionRun.h"

#include "media_vm/AudioProcessingViewModel.h"
#include "model/Log.h"
#include "model/TextTable.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <algorithm>

namespace kv {

namespace {

QString dateText(const QDateTime &date)
{
    return date.toString(Qt::ISODateWithMs);
}

// A URL without the file scheme falls back to its bare path, so a location stored as plain
// "/a/b.wav" can still be looked up on disk.
QString localPath(const QUrl &url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.path();
}

} // namespace

// Adds the start of the piece to both ends: a segment from 2.5 to 4.0 in a piece that starts at 60
// becomes 62.5 to 64.0. The result gets an identifier of its own instead of the one the
// recognizer's segment had.
TranscriptSegment shiftedSegment(const TranscriptSegment &segment, const AudioSegment &piece)
{
    return {QUuid::createUuid(),
            segment.startTime + piece.startTime,
            segment.endTime + piece.startTime,
            segment.text,
            segment.confidence,
            std::nullopt};
}

// The index counts from zero but the text from one, so index 2 reads 第3段. The confidence is a real
// 0.0, not an absent value, so assembleTranscript counts it and the transcript's average drops.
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
    // The sum is divided by the number of all segments, so one without a confidence weighs as
    // zero: 0.9, none and 0.6 give 1.5 / 3 = 0.5. The flag also keeps an empty list from dividing
    // by zero.
    if (anyConfidence)
        transcript.confidence = confidenceSum / double(collected.size());
    transcript.createdAt = QDateTime::currentDateTime();
    transcript.updatedAt = QDateTime::currentDateTime();
    return transcript;
}

TranscriptionRun::TranscriptionRun(VideoItem video, TranscriptionOptions options)
    : taskId(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
    , video(std::move(video))
    , options(std::move(options))
{
    // The promise is started with the run, so a future taken from it already counts as running
    // before any step has been made.
    promise.start();
}

// The slot is emptied before the call is queued, so the resumed step can wait again without being
// overwritten. Queuing instead of calling lets the caller finish first: in transcribePiece,
// pieceDone still has to handle the result that has just arrived.
void RecognizerTurn::end(QObject *context)
{
    --m_calls;
    if (auto waiting = std::exchange(m_waiting, nullptr))
        QMetaObject::invokeMethod(context, waiting, Qt::QueuedConnection);
}

// ---- the job's run: start -------------------------------------------------------------

QFuture<RunOutcome> AudioProcessingViewModel::transcribeAudioInSegments(const VideoItem &video,
                                                                        const TranscriptionOptions &options)
{
    log(lcMedia(), QStringLiteral("🎵 [AudioProcessingViewModel] transcribeAudioInSegments 开始"));
    log(lcMedia(), QStringLiteral("📹 视频标题: ") + video.title);
    auto run = std::make_shared<TranscriptionRun>(video, options);
    // The run can be settled before this function returns, for an empty title or an unavailable
    // recognizer, so the caller may receive a future that has already finished.
    QFuture<RunOutcome> future = run->promise.future();
    // No task identifier is taken: a run under way goes on undisturbed.
    if (video.title.isEmpty()) {
        endRun(run, RunOutcome::refused(systemText("error.video_title_empty")));
        return future;
    }
    beginRun(run);
    return future;
}

// False when there is no current task as well as when another one has taken its place. An answer
// holds only until control returns to the event loop, which is why the steps ask again when they
// resume.
bool AudioProcessingViewModel::holds(const RunPtr &run) const
{
    return m_currentTaskId && *m_currentTaskId == run->taskId;
}

void AudioProcessingViewModel::beginRun(const RunPtr &run)
{
    // Taking the identifier comes first: from here on holds() is false for an earlier run, so its
    // late results end as superseded. Raising the generation likewise disarms a clean-up that an
    // earlier run still has pending on its timer.
    m_currentTaskId = run->taskId;
    ++m_runGeneration;
    // The run taken over stops its recognizer call instead of finishing it.
    if (m_recognizerTurn.busy())
        m_transcription.cancel();

    stopRealTimeTimer();
    setProcessingFlags(true, false, false);
    setTimes(std::nullopt, std::nullopt);
    setCurrentTimerTime(QDateTime::currentDateTime());
    setError(std::nullopt, false);
    setTranscriptionProgress(0);
    setTranscriptionMessage(QStringLiteral("准备分段转录..."));
    setCurrentSegmentIndex(0);
    setTotalSegments(0);
    setTranscriptSegments({});

    // Without the recognizer or its model every piece would fail: stop before any work.
    if (const std::optional<TranscriptionError> missing = m_transcription.unavailableReason())
        return endRun(run, RunOutcome::failed(missing->description()), missing->description());

    // A stored location whose file the cache has since lost is extracted again.
    const std::optional<QString> stored =
        run->video.audioFileURL ? std::optional(localPath(*run->video.audioFileURL)) : std::nullopt;
    // The test asks for a regular file, so a directory at the stored path leads to a new
    // extraction too.
    if (stored && QFileInfo(*stored).isFile()) {
        if (!holds(run))
            return endRun(run, RunOutcome::superseded(), QStringLiteral("❌ 音频提取完成时检测到新任务，中断当前任务"));
        log(lcMedia(), QStringLiteral("✅ 音频文件存在: ") + *stored);
        return useAudio(run, *stored);
    }
    log(lcMedia(),
        stored ? QStringLiteral("🎧 音频文件已不存在，重新提取音频: ") + *stored
               : QStringLiteral("🎧 音频文件不存在，开始提取音频"));
    setTranscriptionMessage(QStringLiteral("提取音频中..."));
    // The continuation runs on the view model's thread and is dropped if the view model is
    // destroyed first. Capturing the run keeps it alive while nothing else may refer to it.
    extractAudio(run->video).then(this, [this, run](const std::optional<QString> &location) {
        afterExtraction(run, location);
    });
}

void AudioProcessingViewModel::afterExtraction(const RunPtr &run, const std::optional<QString> &location)
{
    // A cancel or a newer run during extraction ends this run quietly.
    if (!location && (!holds(run) || m_extractionCancelled))
        return endRun(run, RunOutcome::superseded(), QStringLiteral("❌ 音频提取完成时检测到新任务，中断当前任务"));
    if (!location) {
        // The extraction step has just published its own reason (no audio track, an
        // unreadable file, ...): keep it after the run's own words.
        const QString reason = errorMessageText();
        // The extraction's reason had to be read before this call, because endRun replaces the
        // shown error with the combined text. Without a reason the colon is left out as well.
        return endRun(run,
                      RunOutcome::refused(QStringLiteral("音频提取失败，无法进行转录")
                                          + (reason.isEmpty() ? QString() : QStringLiteral("：") + reason)),
                      QStringLiteral("❌ 音频提取失败"));
    }
    log(lcMedia(), QStringLiteral("✅ 音频提取成功: ") + *location);
    // A successful extraction needs this check too: a run that is no longer current must not
    // publish its video or start the timer over the newer one's state.
    if (!holds(run))
        return endRun(run, RunOutcome::superseded(), QStringLiteral("❌ 音频提取完成时检测到新任务，中断当前任务"));
    VideoItem copy = run->video;
    copy.audioFileURL = QUrl::fromLocalFile(*location);
    copy.audioExtractionStatus = AudioExtractionStatus::completed;
    copy.updatedAt = QDateTime::currentDateTime();
    run->video = copy;
    setUpdatedVideoItem(copy);
    log(lcMedia(), QStringLiteral("✅ 音频文件存在: ") + *location);
    useAudio(run, *location);
}

// ---- segmentation and pieces -------------------------------------------------------

void AudioProcessingViewModel::useAudio(const RunPtr &run, const QString &audioPath)
{
    setProcessingFlags(true, false, true);
    // The clock starts here, after any extraction, so the time spent extracting is not part of the
    // span that endRun closes.
    const QDateTime now = QDateTime::currentDateTime();
    setTimes(now, std::nullopt);
    setCurrentTimerTime(now);
    startRealTimeTimer();
    setTranscriptionMessage(QStringLiteral("开始分段音频..."));

    setTranscriptionMessage(QStringLiteral("分段音频中..."));
    // Progress may be reported when the view model is already gone, hence the guarded pointer. The
    // callback copies the task identifier instead of the run, so it does not prolong the run's
    // life.
    QPointer<AudioProcessingViewModel> self(this);
    m_segmentation
        .segmentAudio(audioPath, this,
                      [self, taskId = run->taskId](double fraction) {
                          log(lcMedia(), QStringLiteral("📊 音频分段进度: ") + decimalText(fraction));
                          // A report from a run that has been replaced is logged but leaves the
                          // status line alone. The percentage is cut, not rounded: 0.456 shows as
                          // 45%.
                          if (self && self->m_currentTaskId == taskId)
                              self->setTranscriptionMessage(
                                  QStringLiteral("分段音频中... %1%").arg(int(fraction * 100)));
                      })
        .then(this, [this, run](const SegmentationResult &result) {
            // Being replaced is tested before the kind of error, so that a failure caused by the
            // takeover does not show up as an error of the newer run. The success path has its
            // check in startPieces.
            if (!result.ok()) {
                if (!holds(run))
                    return endRun(run, RunOutcome::superseded(),
                                  QStringLiteral("❌ 音频分段完成时检测到新任务，中断当前任务"));
                if (result.error().kind() == AudioSegmentationError::Kind::cancelledByUser)
                    return endRun(run, RunOutcome::cancelled());
                const QString description = result.error().description();
                return endRun(run, RunOutcome::failed(operationFailedText(description)), description);
            }
            startPieces(run, result.value());
        });
}

void AudioProcessingViewModel::startPieces(const RunPtr &run, QList<AudioSegment> pieces)
{
    // The pieces are stored before the check for a newer run, because endRun deletes what it finds
    // in the run; ending earlier would leave the files just cut without an owner.
    run->pieces = std::move(pieces);
    const int count = int(run->pieces.size());
    setTotalSegments(count);
    setTranscriptionMessage(QStringLiteral("音频分段完成，共 %1 段").arg(count));
    log(lcMedia(), QStringLiteral("🎉 音频分段完成，共 %1 段").arg(count));
    if (!holds(run))
        return endRun(run, RunOutcome::superseded(), QStringLiteral("❌ 音频分段完成时检测到新任务，中断当前任务"));
    // With no pieces there is no index 0 to transcribe. finishPieces does not treat this as a
    // failure, and the run finishes with an empty transcript.
    if (run->pieces.isEmpty())
        return finishPieces(run);
    transcribePiece(run, 0);
}

// Entered for the first piece, for each following one, after the retry delay and when a waiting
// run is resumed. Since time may have passed in between, it begins by asking whether the run is
// still current.
void AudioProcessingViewModel::transcribePiece(const RunPtr &run, qsizetype index)
{
    if (!holds(run))
        return endRun(run, RunOutcome::superseded(), QStringLiteral("❌ 检测到新任务，中断转录"));
    // One recognizer process at a time: a call of an older run still under way (it was
    // told to stop when this run started) ends first.
    if (m_recognizerTurn.busy()) {
        m_recognizerTurn.wait([this, run, index] { transcribePiece(run, index); });
        return;
    }
    const qsizetype n = run->pieces.size();
    const AudioSegment &piece = run->pieces.at(index);
    setCurrentSegmentIndex(int(index + 1));
    setTranscriptionMessage(QStringLiteral("转录第 %1/%2 段...").arg(index + 1).arg(n));
    // The first fifth of the bar is taken as done when recognizing begins, and the pieces share
    // the rest. Four pieces start at 0.2, 0.4, 0.6 and 0.8; finishPieces sets 1.0. The count is at
    // least one here, as startPieces turns an empty list away.
    setTranscriptionProgress(0.2 + double(index) * 0.8 / double(n));
    log(lcMedia(), QStringLiteral("🎤 开始转录第 %1/%2 段: %3").arg(index + 1).arg(n).arg(piece.fileURL));
    const int number = int(index + 1);
    m_recognizerTurn.begin();
    m_transcription
        .transcribe(piece.fileURL, run->options, this,
                    [number](const TranscriptionProgress &p) {
                        log(lcMedia(), QStringLiteral("📊 第%1段转录进度: %2").arg(number).arg(decimalText(p.progress)));
                    })
        .then(this, [this, run, index](const TranscriptionResult &result) {
            // The turn is given back before the result is handled, because pieceDone may go
            // straight on to the next piece, which would otherwise find the recognizer busy and
            // wait for a call that is already over.
            m_recognizerTurn.end(this);
            pieceDone(run, index, result);
        });
}

void AudioProcessingViewModel::pieceDone(const RunPtr &run, qsizetype index, const TranscriptionResult &result)
{
    const qsizetype n = run->pieces.size();
    const AudioSegment piece = run->pieces.at(index);
    QList<TranscriptSegment> segments;
    // A good result is collected without asking whether the run is still current; transcribePiece
    // or finishPieces asks that next.
    if (result.ok()) {
        log(lcMedia(), QStringLiteral("✅ 第 %1 段转录成功").arg(index + 1));
        for (const TranscriptSegment &s : result.value().segments)
            segments.append(shiftedSegment(s, piece));
    } else {
        const TranscriptionError &error = result.error();
        warn(lcMedia(), QStringLiteral("❌ 第 %1 段转录失败: %2").arg(index + 1).arg(error.description()));
        // A stopped recognizer or a run that lost its turn is not retried: at most one
        // recognizer process runs, and only for the current run.
        if (error.kind() == TranscriptionError::Kind::cancelledByUser && holds(run))
            return endRun(run, RunOutcome::cancelled());
        // A cancelled call gets this far only if the run is no longer current, so this catches
        // whatever error a replaced run comes back with, before any retry.
        if (error.kind() == TranscriptionError::Kind::cancelledByUser || !holds(run))
            return endRun(run, RunOutcome::superseded(), QStringLiteral("❌ 检测到新任务，中断转录"));
        // A recognizer that cannot start or cannot load its model fails every piece alike.
        if (error.kind() == TranscriptionError::Kind::recognizerUnusable)
            return endRun(run, RunOutcome::failed(error.description()), error.description());
        // The flag allows one retry for each piece. The first failure collects nothing and tries
        // the same index again after the delay; the second leaves a placeholder and moves on. It
        // is lowered below once the piece is settled, so the next piece has its own retry.
        if (!run->retried) {
            log(lcMedia(), QStringLiteral("🔄 重试第 %1 段转录...").arg(index + 1));
            run->retried = true;
            QTimer::singleShot(m_retryMs, this, [this, run, index] { transcribePiece(run, index); });
            return;
        }
        ++run->failedPieces;
        run->lastPieceError = error;
        segments.append(placeholderSegment(piece, index));
        warn(lcMedia(), QStringLiteral("⚠️ 第 %1 段使用占位文本").arg(index + 1));
    }
    run->retried = false;
    run->collected.append(segments);

    const qsizetype count = run->collected.size();
    // The count is of segments, not pieces. If four pieces bring it to 2, 5, 6 and 7, the list is
    // shown at 6 and, for the last piece, at 7. It is in collecting order until finishPieces shows
    // the sorted one.
    if (count % 3 == 0 || index == n - 1) {
        if (holds(run)) {
            setTranscriptSegments(run->collected);
            log(lcMedia(), QStringLiteral("📝 批量更新UI，当前段落数: %1").arg(count));
        } else {
            warn(lcMedia(), QStringLiteral("⚠️ 任务已变更，跳过UI更新"));
        }
    } else {
        log(lcMedia(), QStringLiteral("🔄 跳过UI更新，等待更多段落 (当前: %1)").arg(count));
    }
    if (index + 1 < n)
        transcribePiece(run, index + 1);
    else
        finishPieces(run);
}

void AudioProcessingViewModel::finishPieces(const RunPtr &run)
{
    if (!holds(run))
        return endRun(run, RunOutcome::superseded(), QStringLiteral("❌ 转录完成时检测到新任务，丢弃结果"));
    // Only placeholders would replace the user's transcript: that is a failed run.
    if (!run->pieces.isEmpty() && run->failedPieces == run->pieces.size()) {
        // pieceDone stores an error whenever it counts a failed piece, so the fallback is only a
        // formality. If even one piece succeeded, the run finishes and keeps the placeholders of
        // the others.
        const TranscriptionError error = run->lastPieceError.value_or(TranscriptionError::transcriptionFailed({}));
        return endRun(run, RunOutcome::failed(error.description()), error.description());
    }
    Transcript transcript = assembleTranscript(run->video.id, run->options.language, run->collected);
    setTranscriptionProgress(1.0);
    setTranscriptionMessage(QStringLiteral("分段转录完成"));
    setTranscriptSegments(transcript.segments);
    log(lcMedia(), QStringLiteral("🎉 分段转录完成，共 %1 个段落").arg(transcript.segments.size()));
    endRun(run, RunOutcome::finished(std::move(transcript)));
}

// ---- the end -------------------------------------------------------------------------

void AudioProcessingViewModel::endRun(const RunPtr &run, RunOutcome outcome, const QString &note)
{
    // The promise takes one outcome, so a second attempt to end the same run changes nothing.
    if (run->settled)
        return;
    using Kind = RunOutcome::Kind;
    switch (outcome.kind) {
    case Kind::superseded:
        // Pieces cut by this run are its own to delete; the flags, the timer and the end
        // time belong to whoever took over.
        warn(lcMedia(), note);
        m_segmentation.cleanupSegments(run->pieces);
        run->pieces.clear();
        return settle(run, std::move(outcome));
    case Kind::refused:
        // The job's flags and task stay as they are: the run never reached its pieces.
        if (!note.isEmpty())
            warn(lcMedia(), note);
        setError(outcome.reason, true);
        return settle(run, std::move(outcome));
    case Kind::failed:
        warn(lcMedia(), QStringLiteral("❌ 分段转录失败: ") + note);
        setProcessingFlags(false, false, false);
        stampEndTimeOnce(QStringLiteral("⏱️ [分段转录失败] 设置 transcriptionEndTime: "),
                         QStringLiteral("⏱️ [分段转录失败] transcriptionEndTime 已存在，不修改"));
        stopRealTimeTimer();
        setError(outcome.reason, true);
        // The status line says what happened; the error itself is cleared by the clean-up.
        setTranscriptionMessage(note);
        m_currentTaskId.reset();
        // Leaves the switch for the steps shared with cancelled and finished runs, which delete
        // the pieces and schedule the clean-up. Superseded and refused runs have returned before
        // that point.
        break;
    case Kind::cancelled:
        // A service was stopped without the operation being cancelled: the run still ends
        // cleanly, so nothing is left running or shown busy.
        log(lcMedia(), QStringLiteral("🛑 转录已被取消"));
        setTranscriptionMessage(QStringLiteral("已取消"));
        break;
    case Kind::finished:
        break;
    }

    m_segmentation.cleanupSegments(run->pieces);
    run->pieces.clear();
    log(lcMedia(), QStringLiteral("⏱️ [分段转录完成] 设置 transcriptionEndTime 并停止计时器"));
    setProcessingFlags(false, false, false);
    const QDateTime now = QDateTime::currentDateTime();
    setTimes(m_transcriptionStartTime, now);
    log(lcMedia(), QStringLiteral("⏱️ [分段转录完成] transcriptionEndTime: ") + dateText(now));
    stopRealTimeTimer();
    m_currentTaskId.reset();
    // The clean-up belongs to this run: a run started meanwhile keeps its timer and error.
    const quint64 generation = m_runGeneration;
    // The task identifier has been reset by now and cannot tell the runs apart, so the counter
    // does. If 4 is captured and a new run raises it to 5 before the timer fires, nothing is
    // cleaned up.
    QTimer::singleShot(m_cleanupMs, this, [this, generation] {
        if (generation == m_runGeneration)
            optimizeMemoryUsage();
    });
    log(lcMedia(),
        QStringLiteral("🏁 AudioProcessingViewModel.transcribeAudioInSegments 结束，结果: ")
            + (outcome.transcript ? QStringLiteral("success") : QStringLiteral("failed")));
    // Settling comes last, so whoever reacts to the outcome finds the flags, times and current
    // task already put in order. It also moves the outcome away, which is why the log line above
    // reads it first.
    settle(run, std::move(outcome));
}

void AudioProcessingViewModel::settle(const RunPtr &run, RunOutcome outcome)
{
    // The mark is set before the promise finishes, so code that reacts to the result and comes
    // back to endRun is turned away. The result must be added before finish(), since a finished
    // promise takes no more.
    run->settled = true;
    run->promise.addResult(std::move(outcome));
    run->promise.finish();
}

} // namespace kv
