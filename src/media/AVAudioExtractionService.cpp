/*
 * Turns the sound of a media file into a WAV in the work directory and answers through futures.
 * extractAudio opens the file on a worker within a time bound; startExport then decodes in a
 * second job while a timer reports progress, and finishExport settles the promise. convertToWAV
 * opens and decodes in one job, without progress. Workers touch no member of the service: they
 * share the session and the cancel flag through shared pointers, so one may outlast the object.
 * Unfinished promises are kept so that the destructor can answer them.
 */
#include "media/AVAudioExtractionService.h"

#include "media/AudioDecoder.h"
#include "media/MediaProbe.h"
#include "media/WorkFileCleanup.h"
#include "model/Deliver.h"
#include "model/Log.h"
#include "model/TextTable.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QPromise>

#include <cmath>

namespace kv {

namespace {

// Wall-clock time, which can jump when the clock is set; estimateRemaining copes with an elapsed
// time below zero.
double nowSeconds()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// Anything readable that is not a folder: a regular file, or a pipe being fed as we read.
bool isReadableInput(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

// For refusals made before any work starts. Such a future is finished from birth, so it needs no
// entry in m_pending.
QFuture<AudioExtractionResult> ready(AudioExtractionResult result)
{
    return QtFuture::makeReadyFuture(std::move(result));
}

// The checks every WAV file gets before its location is handed out.
AudioExtractionResult verifiedWav(const QString &path)
{
    const QFileInfo info(path);
    // Tested before the size, because QFileInfo also reports 0 bytes for a missing file and the
    // two failures have different texts.
    if (!info.exists())
        return AudioExtractionError::extractionFailed(QStringLiteral("WAV 文件生成失败"));
    // Whole megabytes, rounded down: a file of 700 KB is logged as 0 MB.
    log(lcMedia(), QStringLiteral("📊 [Reader/Writer] WAV 文件大小: %1 MB").arg(info.size() / 1048576));
    if (info.size() == 0)
        return AudioExtractionError::extractionFailed(QStringLiteral("生成的 WAV 文件为空"));
    return path;
}

// The error's own sentence for a file that could not be read; FFmpeg's account goes to the
// log only.
QString readFailureText(const AudioDecodeError &e)
{
    if (!e.message.isEmpty())
        warn(lcMedia(), QStringLiteral("❌ [AudioExtractionService] 读取失败详情: ") + e.message);
    return e.description();
}

} // namespace

// The sentence shown to the user. The error's message field is left out of it; readFailureText
// logs that separately.
QString AudioDecodeError::description() const
{
    switch (m_kind) {
    case Kind::notMedia:
        //: The file holds no video or audio the application can read
        return systemText("error.extraction_not_media");
    // Both lengths get one decimal: 61.26 of 90 seconds reads as 61.3 and 90.0.
    case Kind::incomplete:
        //: The audio ends before the length the file declares; %1 and %2 in seconds
        return systemText("error.extraction_cut_short").arg(reachedSeconds, 0, 'f', 1).arg(declaredSeconds, 0, 'f', 1);
    case Kind::changed:
        //: The file was modified while it was being read
        return systemText("error.extraction_changed");
    case Kind::componentUnavailable:
        // Inside the extraction's own sentence, so in its language too.
        return component.description(&systemText);
    // Also takes the kinds without a case here, such as noAudioTrack, cancelled and writeFailed.
    // The service tests for those itself where it expects them, before asking for this text.
    default:
        //: The file cannot be opened, or its data cannot be decoded
        return systemText("error.extraction_unreadable");
    }
}

// The first two kinds put the message into their sentence; the others have fixed texts, so a
// message given with them would not show.
QString AudioExtractionError::description() const
{
    switch (m_kind) {
    case Kind::extractionFailed:
        //: Audio extraction failed
        return systemText("error.extraction_failed").arg(message);
    case Kind::fileManagerError:
        //: File manager error
        return systemText("error.file_manager_error").arg(message);
    case Kind::videoFileNotFound:
        //: Video file not found
        return systemText("error.video_file_not_found_short");
    case Kind::audioTrackNotFound:
        //: Audio track not found
        return systemText("error.audio_track_not_found");
    case Kind::cancelledByUser:
        //: Operation cancelled
        return systemText("error.operation_cancelled");
    }
    // Reached only if the kind holds a value outside the cases above; the text is then a null
    // string.
    return {};
}

// What the monitor and the completion step see of a running export.
struct AVAudioExtractionService::ExportSession
{
    // The numbers are written to the log as they stand, so renumbering changes what a log line
    // means.
    enum Status { waiting = 1, exporting = 2, completed = 3, failed = 4, cancelled = 5 };

    QString outputPath;
    // Goes from waiting to exporting on the service's side, then once to a final value on the
    // worker's. The final store comes last, so whoever reads it also sees the finished error text.
    std::atomic<int> status{waiting};
    std::atomic<double> progress{0};
    // Belongs to this export alone. The service-wide flag is lowered when a new export starts;
    // this one is never lowered, so a cancel aimed at this session holds.
    std::atomic<bool> cancelRequested{false};
    // Written by the worker before it publishes a final status.
    QString errorText;

    // Relaxed is enough: the number is only displayed or used for an estimate, and no other data
    // is read on the strength of it.
    double progressValue() const { return progress.load(std::memory_order_relaxed); }
};

AVAudioExtractionService::AVAudioExtractionService(QString workDirectory, AudioExtractionOptions options,
                                                   QObject *parent)
    : QObject(parent)
    , m_workDirectory(std::move(workDirectory))
    , m_options(options)
{
    // Fires once and is started again at the end of each poll, so a slow progress handler delays
    // the next poll instead of piling them up.
    m_monitorTimer.setSingleShot(true);
    m_monitorTimer.setInterval(progressPollIntervalMs);
    connect(&m_monitorTimer, &QTimer::timeout, this, &AVAudioExtractionService::pollExportProgress);
}

AVAudioExtractionService::~AVAudioExtractionService()
{
    // Running work stops at its next packet. Work blocked in opening its file (a FIFO, a mount
    // that went away) may never come back: after a short wait it is left to the end of the
    // process, holding only what it shares with no one here.
    if (m_exportSession)
        m_exportSession->cancelRequested = true;
    *m_cancelRequested = true;
    // Both flags are raised before this wait; otherwise a running decode would use up the grace
    // period without being told to stop.
    if (!m_workers.waitForDone(quitGraceMs))
        warn(lcMedia(),
             QStringLiteral("⚠️ [AudioExtractionService] %1 个音频任务仍未结束，不再等待")
                 .arg(m_workers.running()));
    // The steps that would have delivered these run on this object and will never run now;
    // a caller must not be left waiting.
    for (const Promise &promise : m_pending) {
        // Answered promises may still be listed, as the list is only tidied when a new one is
        // made.
        if (promise->future().isFinished())
            continue;
        promise->addResult(AudioExtractionError::extractionFailed(QStringLiteral("AudioExtractionService 已释放")));
        promise->finish();
    }
}

// Makes a started promise and records it in m_pending, which is how the destructor finds callers
// still waiting. Work whose promise is made elsewhere would leave its caller without an answer at
// shutdown.
AVAudioExtractionService::Promise AVAudioExtractionService::newPromise()
{
    // Drops answered promises first, so the list does not grow with every extraction done.
    std::erase_if(m_pending, [](const Promise &p) { return p->future().isFinished(); });
    auto promise = std::make_shared<QPromise<AudioExtractionResult>>();
    promise->start();
    m_pending.push_back(promise);
    return promise;
}

// Only builds a name; neither folder nor file is created. The fresh UUID keeps parallel jobs from
// writing to the same file.
QString AVAudioExtractionService::newWavPath() const
{
    return m_workDirectory + QStringLiteral("/audio_") + newUuidText() + QStringLiteral(".wav");
}

QFuture<AudioExtractionResult> AVAudioExtractionService::extractAudio(const QString &videoPath, QObject *context,
                                                                      AudioExtractionProgressHandler onProgress)
{
    // From here on the handler is the wrapped one, bound to the caller's context; the monitor
    // stores and calls only that.
    onProgress = deliverOn(context, std::move(onProgress));
    log(lcMedia(), QStringLiteral("🎵 [AudioExtractionService] extractAudio 开始"));
    // One flag stands behind both names in this log line, so both always show the same value.
    const QString cancelText = boolText(*m_cancelRequested);
    log(lcMedia(),
        QStringLiteral(
            "🔍 [AudioExtractionService] 开始时的取消标志状态: shouldCancelProgressTask=%1, shouldCancelAudioConversion=%2")
            .arg(cancelText, cancelText));

    // Both checks answer at once, before a promise or a worker exists, so a refusal leaves nothing
    // to undo.
    if (!isReadableInput(videoPath))
        return ready(AudioExtractionError::of(AudioExtractionError::Kind::videoFileNotFound));
    if (m_workDirectory.isEmpty() || !ensurePrivateDirectory(m_workDirectory))
        return ready(AudioExtractionError::fileManagerError(QStringLiteral("无法创建临时文件夹")));

    const Promise promise = newPromise();
    // Listed here only while the file is opening. There is no session to cancel yet, so
    // cancelExtraction answers the promise directly through this list.
    m_opening.push_back(promise);
    using Opened = Result<std::shared_ptr<AudioDecoder>, AudioDecodeError>;
    // Bounded as the player's load is: the worker of a file that never opens is left behind.
    const QFuture<std::optional<Opened>> bounded = withinBound(m_workers.run([videoPath] {
        auto opened = AudioDecoder::open(videoPath);
        return opened.ok() ? Opened(std::move(opened.value())) : Opened(opened.error());
    }),
                                                               this, m_options.openBoundMs);
    // Three outcomes arrive here: no value when the time ran out, an error when opening failed, or
    // a decoder. A promise already answered by a cancel is tested first, so a late decoder does
    // not start an export nobody waits for.
    onResult(this, bounded, [this, onProgress, promise, videoPath](const std::optional<Opened> &opened) {
        std::erase(m_opening, promise);
        // Cancelled while the file was opening: that answer has been given.
        if (promise->future().isFinished())
            return;
        if (!opened) {
            // Whole seconds, rounded down: a bound of 2500 ms is reported as 2.
            warn(lcMedia(),
                 QStringLiteral("❌ [AudioExtractionService] 视频文件未能在 %1 秒内打开: ")
                         .arg(m_options.openBoundMs / 1000)
                     + videoPath);
            promise->addResult(AudioExtractionError::extractionFailed(
                //: The video's file did not open in time (%1 in seconds)
                systemText("error.extraction_open_timeout").arg(m_options.openBoundMs / 1000)));
            promise->finish();
            return;
        }
        // A missing audio track keeps its own kind so that callers can tell it apart; every other
        // open failure becomes a general one with a readable sentence.
        if (!opened->ok()) {
            const AudioDecodeError &e = opened->error();
            promise->addResult(e.kind() == AudioDecodeError::Kind::noAudioTrack
                                   ? AudioExtractionError::of(AudioExtractionError::Kind::audioTrackNotFound)
                                   : AudioExtractionError::extractionFailed(readFailureText(e)));
            promise->finish();
            return;
        }
        startExport(opened->value(), onProgress, promise);
    });
    return promise->future();
}

void AVAudioExtractionService::startExport(std::shared_ptr<AudioDecoder> decoder,
                                           AudioExtractionProgressHandler onProgress,
                                           std::shared_ptr<QPromise<AudioExtractionResult>> promise)
{
    // Shared by the service, the monitor, the worker and the completion step; it lives until the
    // last of them lets go.
    auto session = std::make_shared<ExportSession>();
    session->outputPath = newWavPath();
    m_exportSession = session;
    log(lcMedia(), QStringLiteral("🔧 导出配置完成"));
    log(lcMedia(), QStringLiteral("📁 输出文件: ") + session->outputPath);
    log(lcMedia(), QStringLiteral("📄 输出格式: WAV (16000 Hz, 单声道, 16 位 PCM)"));

    *m_cancelRequested = false;
    // Each extraction estimates from its own start.
    m_startTime.reset();
    // Without this, a baseline of 0.9 left by the last export would hold back estimates for nearly
    // all of the new one.
    m_lastEstimatedProgress = 0;
    log(lcMedia(),
        QStringLiteral(
            "🔄 [AudioExtractionService] 已重置取消标志: shouldCancelProgressTask=false, shouldCancelAudioConversion=false"));

    // Must come before the monitor starts, as must lowering the cancel flag above: the first poll
    // runs at once and ends the monitoring if the status is not exporting or the flag is up.
    session->status = ExportSession::exporting;
    monitorExportProgress(session, onProgress);

    // A copy of the pointer, so that the worker can read the flag without going through this
    // object.
    const std::shared_ptr<std::atomic<bool>> cancelRequested = m_cancelRequested;
    onResult(this, m_workers.run([session, decoder, cancelRequested] {
        // Either flag stops the decode: the session's for this export, the shared one for all work
        // of the service.
        const auto stop = [&] { return session->cancelRequested.load() || cancelRequested->load(); };
        // No other instance's clean-up may take the file while it is being written.
        const LiveWorkLock live(session->outputPath);
        // The decoder writes its progress straight into the session, which the captured pointer
        // keeps alive for the whole call.
        const auto decoded = decoder->decodeToWav(session->outputPath, stop, &session->progress);
        if (decoded.ok()) {
            session->status = ExportSession::completed;
            return;
        }
        const AudioDecodeError &e = decoded.error();
        // A write failure is reported with the decoder's own message, since the input was
        // readable; the default case words it as a read failure.
        switch (e.kind()) {
        case AudioDecodeError::Kind::cancelled:
            session->errorText = AudioExtractionError::of(AudioExtractionError::Kind::cancelledByUser).description();
            session->status = ExportSession::cancelled;
            return;
        case AudioDecodeError::Kind::writeFailed:
            session->errorText = QStringLiteral("写入音频失败：") + e.message;
            break;
        default:
            session->errorText = readFailureText(e);
        }
        // Published after the text is complete. The other way round, a poll could see the failure
        // and read a half-written string.
        session->status = ExportSession::failed;
    }),
             [this, session, promise] { finishExport(session, promise); });
}

// The last step of an export. Each branch closes the monitor before it settles the promise, so the
// final progress call is issued ahead of the result.
void AVAudioExtractionService::finishExport(const std::shared_ptr<ExportSession> &session,
                                            const std::shared_ptr<QPromise<AudioExtractionResult>> &promise)
{
    // Read once, so that the log and every branch below go by the same value.
    const int status = session->status;
    log(lcMedia(), QStringLiteral("🔍 [AudioExtractionService] exportAsynchronously 回调执行"));
    log(lcMedia(),
        QStringLiteral(
            "🔍 [AudioExtractionService] 回调中的取消标志状态: Task.isCancelled=false, shouldCancelProgressTask=%1")
            .arg(boolText(*m_cancelRequested)));
    log(lcMedia(), QStringLiteral("🔍 [AudioExtractionService] exportSession.status=%1").arg(status));

    auto deliver = [&](AudioExtractionResult result) {
        promise->addResult(std::move(result));
        promise->finish();
    };
    // The flag is tested along with the status because a cancel can come after the worker has
    // finished: the status then says completed, but the caller still gets a cancellation.
    if (*m_cancelRequested || status == ExportSession::cancelled) {
        warn(lcMedia(), QStringLiteral("❌ [AudioExtractionService] 检测到取消条件，抛出 cancelledByUser 错误"));
        endMonitor(false);
        // A file finished just before the cancel would be left with no owner.
        QFile::remove(session->outputPath);
        deliver(AudioExtractionError::of(AudioExtractionError::Kind::cancelledByUser));
        return;
    }
    if (status != ExportSession::completed) {
        warn(lcMedia(), QStringLiteral("❌ [AudioExtractionService] exportSession 有错误: ") + session->errorText);
        endMonitor(false);
        deliver(AudioExtractionError::extractionFailed(session->errorText));
        return;
    }
    log(lcMedia(), QStringLiteral("✅ [AudioExtractionService] exportSession 完成，无错误"));
    endMonitor(true);
    log(lcMedia(), QStringLiteral("✅ 音频导出完成，停止进度监控"));
    if (!QFileInfo::exists(session->outputPath)) {
        deliver(AudioExtractionError::extractionFailed(QStringLiteral("音频文件生成失败")));
        return;
    }
    // Success also depends on the file itself: a decode that reports success but leaves an empty
    // file is turned into an error here.
    AudioExtractionResult verified = verifiedWav(session->outputPath);
    if (verified.ok())
        log(lcMedia(), QStringLiteral("✅ [Reader/Writer] 音频格式转换完成"));
    deliver(std::move(verified));
}

void AVAudioExtractionService::monitorExportProgress(std::shared_ptr<ExportSession> session,
                                                     AudioExtractionProgressHandler onProgress)
{
    // Closes a monitor that is still running, so its handler gets any closing message before the
    // new one takes its place.
    endMonitor(false);
    if (!m_startTime)
        m_startTime = nowSeconds();
    m_monitoredSession = std::move(session);
    m_monitorCallback = std::move(onProgress);
    if (m_monitorCallback)
        m_monitorCallback({0.0, std::nullopt, QStringLiteral("初始化中...")});
    // Called directly rather than left to the timer, so progress shows at once; it also starts the
    // timer for the following polls.
    pollExportProgress();
}

void AVAudioExtractionService::pollExportProgress()
{
    // A local copy keeps the session alive during the callback and allows the comparison after it.
    const std::shared_ptr<ExportSession> session = m_monitoredSession;
    if (!session)
        return;
    // The poll may notice the end before finishExport does. Whichever is first sends the closing
    // message; the other finds the monitor already empty.
    if (session->status != ExportSession::exporting || *m_cancelRequested) {
        endMonitor(false);
        return;
    }
    const double p = session->progressValue();
    std::optional<double> estimate;
    if (m_startTime) {
        estimate = estimateRemaining(p, m_lastEstimatedProgress, nowSeconds() - *m_startTime);
        // The baseline moves only when an estimate was given, so small steps add up. With a
        // threshold of 0.05 and a last estimate at 0.40, progress 0.42 gives none, and 0.46 does
        // because it is still measured from 0.40.
        if (estimate)
            m_lastEstimatedProgress = p;
    }
    // The percentage is cut, not rounded: 0.379 shows as 37.
    const QString message = QStringLiteral("正在导出音频... %1%").arg(int(p * 100));
    if (m_monitorCallback)
        m_monitorCallback({p, estimate, message});
    // The callback may have cancelled or replaced this monitor.
    if (m_monitoredSession == session)
        m_monitorTimer.start();
}

// Assumes the rest runs at the average speed so far, and gives no value until progress has moved
// far enough since the last estimate. Full progress is exempt, so the last step is not swallowed
// by the threshold.
std::optional<double> AVAudioExtractionService::estimateRemaining(double progress, double lastEstimatedProgress,
                                                                  double elapsedSeconds)
{
    // Written as a negation so that NaN is turned away along with zero and negative progress,
    // before the division.
    if (!(progress > 0) || (progress < 1 && progress - lastEstimatedProgress < progressUpdateThreshold))
        return std::nullopt;
    // A quarter done after 10 seconds gives 10 / 0.25 - 10, or 30 seconds left.
    const double remaining = elapsedSeconds / progress - elapsedSeconds;
    // A clock set back can make the result negative: half done with -4 seconds elapsed gives -8 +
    // 4, reported as 0.
    return (std::isnan(remaining) || remaining < 0) ? 0.0 : remaining;
}

// Stops polling and sends at most one closing message. A session still marked as exporting, as
// just after a cancel, gets none unless monitorCancelled is set.
void AVAudioExtractionService::endMonitor(bool monitorCancelled)
{
    m_monitorTimer.stop();
    // Both members are emptied before the callback runs, so a handler that calls back into the
    // service finds no monitor and cannot trigger a second closing message.
    const std::shared_ptr<ExportSession> session = std::exchange(m_monitoredSession, nullptr);
    const AudioExtractionProgressHandler callback = std::exchange(m_monitorCallback, nullptr);
    if (!session || !callback)
        return;
    const int status = session->status;
    // Completion is tested before monitorCancelled, because finishExport passes true on success
    // and the handler should still see 100%.
    if (status == ExportSession::completed)
        callback({1.0, 0.0, QStringLiteral("音频导出完成")});
    else if (monitorCancelled)
        callback({session->progressValue(), std::nullopt, QStringLiteral("音频导出已取消")});
    else if (status == ExportSession::failed || status == ExportSession::cancelled)
        callback({session->progressValue(), std::nullopt,
                  QStringLiteral("导出失败：")
                      + (session->errorText.isEmpty() ? QStringLiteral("未知错误") : session->errorText)});
}

// The atomic flag goes up at once, so a decode stops the next time it asks. The rest touches
// ordinary members and is queued to this object's thread. The export's own promise is not answered
// here; finishExport does that when the worker returns.
void AVAudioExtractionService::cancelExtraction()
{
    log(lcMedia(), QStringLiteral("🛑 [AudioExtractionService] cancelExtraction 被调用"));
    log(lcMedia(), QStringLiteral("🛑 [AudioExtractionService] 设置取消标志"));
    *m_cancelRequested = true;
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<AVAudioExtractionService>(this)] {
            if (self) {
                // Reaches the export even if startExport has lowered the shared flag between the
                // call and this step.
                if (self->m_exportSession)
                    self->m_exportSession->cancelRequested = true;
                self->m_exportSession.reset();
                self->m_startTime.reset();
                // An extraction whose file is still opening (perhaps for good) ends now; its
                // worker is left to finish or not.
                for (const Promise &opening : std::exchange(self->m_opening, {})) {
                    if (opening->future().isFinished())
                        continue;
                    opening->addResult(AudioExtractionError::of(AudioExtractionError::Kind::cancelledByUser));
                    opening->finish();
                }
            }
            log(lcMedia(), QStringLiteral("🛑 [AudioExtractionService] 已取消导出会话"));
        },
        Qt::QueuedConnection);
    log(lcMedia(),
        QStringLiteral(
            "🛑 [AudioExtractionService] 取消标志已设置: shouldCancelProgressTask=true, shouldCancelAudioConversion=true"));
}

QFuture<AudioExtractionResult> AVAudioExtractionService::convertToWAV(const QString &inputPath)
{
    return performConvertToWAV(inputPath);
}

// Has no session and no monitor, so the shared flag is its only way to be stopped. The promise
// still goes through newPromise, which lets the destructor answer it.
QFuture<AudioExtractionResult> AVAudioExtractionService::performConvertToWAV(const QString &inputPath)
{
    const QString wavPath = newWavPath();
    log(lcMedia(), QStringLiteral("🔄 [Reader/Writer] 开始转换音频格式: M4A -> WAV"));
    log(lcMedia(), QStringLiteral("📁 输入文件: ") + inputPath);
    log(lcMedia(), QStringLiteral("📁 输出文件: ") + wavPath);
    if (!isReadableInput(inputPath))
        return ready(AudioExtractionError::extractionFailed(QStringLiteral("输入音频文件不存在")));
    if (m_workDirectory.isEmpty() || !ensurePrivateDirectory(m_workDirectory))
        return ready(AudioExtractionError::fileManagerError(QStringLiteral("无法创建临时文件夹")));

    const std::shared_ptr<std::atomic<bool>> cancelRequested = m_cancelRequested;
    const Promise promise = newPromise();
    // The path and flag are captured by value and this object is not, so a worker blocked on its
    // input can be left behind safely.
    onResult(this, m_workers.run([inputPath, wavPath, cancelRequested]() -> AudioExtractionResult {
        auto opened = AudioDecoder::open(inputPath);
        if (!opened.ok()) {
            if (opened.error().kind() == AudioDecodeError::Kind::noAudioTrack)
                return AudioExtractionError::of(AudioExtractionError::Kind::audioTrackNotFound);
            return AudioExtractionError::extractionFailed(readFailureText(opened.error()));
        }
        // Taken before the first byte is written and held until the lambda returns, whichever way
        // the decode ends.
        const LiveWorkLock live(wavPath);
        const auto decoded = opened.value()->decodeToWav(wavPath, [&] { return cancelRequested->load(); });
        if (decoded.ok())
            return wavPath;
        const AudioDecodeError &e = decoded.error();
        switch (e.kind()) {
        case AudioDecodeError::Kind::cancelled:
            warn(lcMedia(), QStringLiteral("⚠️ [Reader/Writer] 音频转换被用户取消"));
            return AudioExtractionError::of(AudioExtractionError::Kind::cancelledByUser);
        case AudioDecodeError::Kind::writeFailed:
            warn(lcMedia(), QStringLiteral("❌ [Reader/Writer] 写入 sampleBuffer 失败：") + e.message);
            return AudioExtractionError::extractionFailed(QStringLiteral("写入音频失败：") + e.message);
        default:
            return AudioExtractionError::extractionFailed(readFailureText(e));
        }
    }),
             [promise](AudioExtractionResult result) {
                 if (result.ok()) {
                     // The file is checked after the worker has returned and released its lock,
                     // and a missing or empty one replaces the success with an error.
                     result = verifiedWav(result.value());
                     if (result.ok())
                         log(lcMedia(), QStringLiteral("✅ [Reader/Writer] 音频格式转换完成"));
                 }
                 promise->addResult(std::move(result));
                 promise->finish();
             });
    return promise->future();
}

} // namespace kv
