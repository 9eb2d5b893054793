/*
 * Cuts a WAV file into consecutive pieces on a worker thread and later deletes those pieces. A
 * request first records the current cancel generation, then the worker checks the source, plans
 * the spans from its length, and copies each span into its own file in a freshly named folder. The
 * state a worker needs sits in a shared block that it co-owns, so it never reaches back into the
 * service object. A successful run leaves its locks in that block under the folder's path, and
 * they stay there until the caller passes the resulting list to the clean-up.
 */
#include "media/AudioSegmentationService.h"

#include "media/WavFile.h"
#include "media/WorkFileCleanup.h"
#include "model/Deliver.h"
#include "model/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cmath>

namespace kv {

namespace {

// Runs `work` on the application's thread after `delayMs`; nothing happens without an application.
void later(int delayMs, std::function<void()> work)
{
    // The timer is created inside a queued call because a single-shot timer needs the event loop
    // of the thread it starts on, and the caller may be on another one. With the application as
    // context object, work still waiting is dropped when the application goes away.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app, [app, delayMs, work = std::move(work)] { QTimer::singleShot(delayMs, app, work); }, Qt::QueuedConnection);
}

// Copies `sampleCount` samples starting at `firstSample` of the source into a new WAV file.
std::optional<AudioSegmentationError> exportSegment(QFile &source, const wav::Info &info, qint64 firstSample,
                                                    qint64 sampleCount, const QString &path)
{
    wav::Writer writer(path);
    if (!writer.open())
        return AudioSegmentationError::segmentationFailed(QStringLiteral("无法开始写入音频：") + writer.errorString());
    // Sample positions count from the start of the audio data, so the header's length is added to
    // reach the byte position in the file.
    if (!source.seek(info.dataOffset + firstSample * wav::kBytesPerSample))
        return AudioSegmentationError::segmentationFailed(QStringLiteral("无法开始读取音频"));
    constexpr qint64 kChunk = 1 << 18;
    QByteArray buffer(kChunk, Qt::Uninitialized);
    qint64 remaining = sampleCount * wav::kBytesPerSample;
    // One read may return less than was asked for, so the loop counts the bytes it really got.
    // Reaching the end of the file early gives 0 and is treated as a failure; otherwise the loop
    // would never end.
    while (remaining > 0) {
        const qint64 got = source.read(buffer.data(), qMin(kChunk, remaining));
        if (got <= 0)
            return AudioSegmentationError::segmentationFailed(QStringLiteral("读取音频失败：") + source.errorString());
        if (!writer.write(buffer.constData(), got))
            return AudioSegmentationError::segmentationFailed(QStringLiteral("写入音频失败：") + writer.errorString());
        remaining -= got;
    }
    if (!writer.finish())
        return AudioSegmentationError::segmentationFailed(QStringLiteral("音频写入未完成：") + writer.errorString());
    if (!QFileInfo::exists(path))
        return AudioSegmentationError::segmentationFailed(QStringLiteral("分段音频文件生成失败"));
    return std::nullopt;
}

} // namespace

QString AudioSegmentationError::description() const
{
    switch (m_kind) {
    case Kind::segmentationFailed:
        return QStringLiteral("音频分段失败：") + message;
    case Kind::audioFileNotFound:
        return QStringLiteral("找不到音频文件");
    case Kind::audioTrackNotFound:
        return QStringLiteral("音频中未找到音频轨道");
    case Kind::cancelledByUser:
        return QStringLiteral("用户取消了操作");
    }
    return {};
}

AudioSegmentationService::AudioSegmentationService(QString workDirectory, AudioSegmentationIntervals intervals)
    : m_folderRetryMs(intervals.folderRetryMs)
    , m_filesRetryMs(intervals.filesRetryMs)
{
    // Written before any cut can start and not changed afterwards, which is why workers read it
    // without taking the mutex.
    m_shared->workDirectory = std::move(workDirectory);
}

AudioSegmentationService::~AudioSegmentationService()
{
    // A cut stops before its next piece; one blocked in opening its source is left behind.
    ++m_shared->cancelGeneration;
    // Workers hold their own reference to the shared state, so giving up after the grace period
    // does not pull it from under a cut that is still running.
    if (!m_workers.waitForDone(quitGraceMs))
        warn(lcMedia(),
             QStringLiteral("⚠️ [AudioSegmentationService] %1 个分段任务仍未结束，不再等待")
                 .arg(m_workers.running()));
}

SegmentPlan AudioSegmentationService::planSegments(double seconds)
{
    // A duration that is not a finite, non-negative number cannot be cut into whole pieces.
    if (std::isnan(seconds) || seconds < 0)
        return AudioSegmentationError::segmentationFailed(QStringLiteral("音频时长无效（") + decimalText(seconds)
                                                          + QStringLiteral("）"));
    // Infinity passes the check above and is refused here. Together with the piece limit below,
    // this keeps the count small enough for the conversion to int.
    if (seconds / 3600.0 > maxHours)
        return AudioSegmentationError::segmentationFailed(QStringLiteral("音频时长超过限制（最大 ")
                                                          + decimalText(maxHours) + QStringLiteral(" 小时）"));
    // Rounding up gives a partial last minute its own piece: 150 s makes 3 pieces, and 0 s makes
    // none. At 60 s each, 480 pieces cover 28800 s, so the piece limit is reached at 8 hours, well
    // before the hour limit.
    const double count = std::ceil(seconds / pieceSeconds);
    if (count > maxPieces)
        return AudioSegmentationError::segmentationFailed(
            QStringLiteral("音频分段数量超过限制（最大 %1 段）").arg(maxPieces));
    QList<SegmentSpan> spans;
    for (int i = 0; i < int(count); ++i) {
        const double start = i * pieceSeconds;
        spans.append({start, std::min(start + pieceSeconds, seconds)});
    }
    // A sliver at the end (an AAC track decodes a few samples past its stated length) holds
    // no speech and is refused by the recognizer: it joins the piece before it.
    if (spans.size() > 1 && spans.last().end - spans.last().start < minimumLastPieceSeconds) {
        spans[spans.size() - 2].end = spans.last().end;
        spans.removeLast();
    }
    return spans;
}

QFuture<SegmentationResult> AudioSegmentationService::segmentAudio(const QString &audioPath, QObject *context,
                                                                   std::function<void(double)> onProgress)
{
    // Read on the calling thread, not in the worker, so a cancel that arrives while the cut is
    // still waiting to start counts against it.
    const quint64 generation = m_shared->cancelGeneration.load();
    if (onProgress)
        onProgress = deliverOn(context, std::move(onProgress));
    return m_workers.run([shared = m_shared, audioPath, onProgress = std::move(onProgress), generation] {
        return segment(*shared, audioPath, onProgress, generation);
    });
}

void AudioSegmentationService::cancel()
{
    log(lcMedia(), QStringLiteral("🛑 [AudioSegmentationService] 取消分段"));
    // Raising a number instead of setting a flag means nothing has to be reset. A cut begun at
    // generation 3 stops once it sees 4, while one begun after the cancel records 4 and runs on.
    ++m_shared->cancelGeneration;
}

SegmentationResult AudioSegmentationService::segment(Shared &shared, const QString &audioPath,
                                                     const std::function<void(double)> &onProgress,
                                                     quint64 cancelGeneration)
{
    log(lcMedia(), QStringLiteral("🎵 [AudioSegmentationService] 开始音频分段"));
    log(lcMedia(), QStringLiteral("📁 音频文件: ") + audioPath);
    // Every early return drops these locks with the vector; only a completed run hands them on.
    // Being declared before the source, they are released after it has been closed.
    std::vector<std::shared_ptr<LiveWorkLock>> locks;
    QFile source(audioPath);
    if (!QFileInfo(audioPath).isFile())
        return AudioSegmentationError::of(AudioSegmentationError::Kind::audioFileNotFound);
    if (!source.open(QIODevice::ReadOnly))
        return AudioSegmentationError::segmentationFailed(QStringLiteral("无法读取音频文件：") + source.errorString());
    const auto info = wav::readInfo(source);
    if (!info.ok()) {
        if (info.error() == wav::ReadError::noSampleData)
            return AudioSegmentationError::of(AudioSegmentationError::Kind::audioTrackNotFound);
        return AudioSegmentationError::segmentationFailed(QStringLiteral("无法读取音频文件：不是有效的 WAV 文件"));
    }
    // The arithmetic below uses the fixed sample rate and sample size, so any other format would
    // be cut at the wrong places.
    if (!info.value().isPipelineFormat())
        return AudioSegmentationError::segmentationFailed(
            QStringLiteral("不支持的音频格式：需要 16000 Hz 单声道 16 位 PCM"));

    const qint64 totalSamples = info.value().sampleCount();
    const double seconds = double(totalSamples) / wav::kSampleRate;
    log(lcMedia(), QStringLiteral("📊 音频总时长: ") + decimalText(seconds) + QStringLiteral("秒"));
    const SegmentPlan plan = planSegments(seconds);
    if (!plan.ok())
        return plan.error();
    const qsizetype n = plan.value().size();
    log(lcMedia(), QStringLiteral("📊 计划分段数量: %1").arg(n));

    const QString folder = shared.workDirectory + QStringLiteral("/audio_segments_") + newUuidText();
    // An empty work directory is refused first, since the folder path built above would then lie
    // directly under the file system root.
    if (shared.workDirectory.isEmpty() || !ensurePrivateDirectory(shared.workDirectory))
        return AudioSegmentationError::segmentationFailed(QStringLiteral("无法创建分段文件夹：") + folder);
    // Live from before the folder exists until cleanupSegments(), however long the run takes.
    locks.push_back(std::make_shared<LiveWorkLock>(folder));
    // The source too, when it is one of the work folder's own extracted files.
    if (QFileInfo(audioPath).absolutePath() == QFileInfo(shared.workDirectory).absoluteFilePath())
        locks.push_back(std::make_shared<LiveWorkLock>(audioPath));
    if (!QDir().mkpath(folder))
        return AudioSegmentationError::segmentationFailed(QStringLiteral("无法创建分段文件夹：") + folder);
    if (n == 0) {
        // Nothing will ever be handed back for clean-up, so the empty folder goes now.
        QDir().rmdir(folder);
        log(lcMedia(), QStringLiteral("🎉 音频分段完成，共 0 段"));
        return QList<AudioSegment>();
    }

    QList<AudioSegment> segments;
    for (qsizetype i = 0; i < n; ++i) {
        // Checked only between pieces: a piece being written is finished first, and a cancel
        // during the last one goes unnoticed. The run then returns its pieces as usual, and the
        // caller still has to clean them up.
        if (shared.cancelGeneration.load() != cancelGeneration) {
            QDir(folder).removeRecursively();
            log(lcMedia(), QStringLiteral("🛑 音频分段已取消"));
            return AudioSegmentationError::of(AudioSegmentationError::Kind::cancelledByUser);
        }
        const SegmentSpan span = plan.value().at(i);
        log(lcMedia(),
            QStringLiteral("🔄 处理第 %1/%2 段: %3s - %4s")
                .arg(i + 1)
                .arg(n)
                .arg(decimalText(span.start), decimalText(span.end)));
        const QString path = folder + QStringLiteral("/segment_%1.wav").arg(i, 3, 10, QLatin1Char('0'));
        // Starts are multiples of 60, so dropping the fraction loses nothing: piece 2 starts at
        // 120 s, which is sample 1920000 at 16000 Hz. Only the last end can be fractional, so it
        // uses the total sample count, and the pieces together cover every sample without gap or
        // overlap.
        const qint64 first = qint64(span.start) * wav::kSampleRate;
        const qint64 end = i + 1 == n ? totalSamples : qint64(span.end) * wav::kSampleRate;
        if (auto error = exportSegment(source, info.value(), first, end - first, path)) {
            // A failed cut hands nothing back, so its pieces would never be deleted otherwise.
            QDir(folder).removeRecursively();
            return *error;
        }
        segments.append({int(i), span.start, span.end, span.end - span.start, path});
        if (onProgress)
            onProgress(double(i + 1) / double(n));
        log(lcMedia(), QStringLiteral("✅ 第 %1 段完成: %2").arg(i + 1).arg(path));
    }
    log(lcMedia(), QStringLiteral("🎉 音频分段完成，共 %1 段").arg(segments.size()));
    {
        QMutexLocker lock(&shared.liveLocksMutex);
        // Workers and the clean-up both change this map, hence the mutex. The key must match the
        // absolute folder path that the clean-up derives from a piece's file, or the locks would
        // not be found again.
        shared.liveLocks[QFileInfo(folder).absoluteFilePath()] = std::move(locks);
    }
    return segments;
}

// Expects the complete list from one run: the folder and the lock entry are worked out from the
// first piece alone. An empty list deletes nothing.
void AudioSegmentationService::cleanupSegments(const QList<AudioSegment> &segments)
{
    log(lcMedia(), QStringLiteral("🧹 [AudioSegmentationService] 开始清理分段文件"));
    QStringList failed;
    for (const AudioSegment &segment : segments) {
        QFile file(segment.fileURL);
        if (file.remove()) {
            log(lcMedia(), QStringLiteral("✅ 已删除分段文件: ") + segment.fileURL);
        } else {
            warn(lcMedia(),
                 QStringLiteral("⚠️ 删除分段文件失败: ") + segment.fileURL + QStringLiteral(" - ")
                     + file.errorString());
            failed.append(segment.fileURL);
        }
    }
    if (!failed.isEmpty()) {
        warn(lcMedia(), QStringLiteral("⚠️ 有 %1 个文件删除失败，将延迟重试").arg(failed.size()));
        // The paths are captured by value, so the retry does not depend on this service still
        // existing when it fires.
        later(m_filesRetryMs, [failed] {
            for (const QString &path : failed)
                QFile::remove(path);
        });
    } else if (!segments.isEmpty()) {
        // Only an emptied folder is removed: whatever else is in it is not ours to delete.
        const QString folder = QFileInfo(segments.first().fileURL).absolutePath();
        // Plain rmdir refuses a folder that still has something in it, unlike the recursive
        // removal used when a cut fails or is cancelled.
        if (QDir().rmdir(folder)) {
            log(lcMedia(), QStringLiteral("✅ 已删除临时目录: ") + folder);
        } else {
            warn(lcMedia(),
                 QStringLiteral("⚠️ 删除临时目录失败: ") + folder
                     + QStringLiteral(" - 目录不为空或无法访问"));
            later(m_folderRetryMs, [folder] {
                QDir().rmdir(folder);
                log(lcMedia(), QStringLiteral("🔄 尝试延迟清理临时目录: ") + folder);
            });
        }
    }
    if (!segments.isEmpty()) {
        // Whatever is left now (a retry is pending) is no longer in use by the run.
        QMutexLocker lock(&m_shared->liveLocksMutex);
        // Erasing the entry drops the map's hold on the folder's lock and, if there was one, the
        // source's. A key that is not present is simply ignored, so a second clean-up of the same
        // list does no harm here.
        m_shared->liveLocks.erase(QFileInfo(segments.first().fileURL).absolutePath());
    }
    log(lcMedia(), QStringLiteral("🧹 分段文件清理完成"));
}

} // namespace kv
