/*
 * Keeps the transcript of the selected video on show and carries a transcription through to
 * storage. Two sources feed the published state: the application state, whose selection changes
 * end in handleVideoChange, and the audio job, whose messages and segments are ignored when they
 * belong to another video's run. A run goes from startTranscription through afterRun,
 * buildSubtitles and finishRun, each step starting the next from a callback, with the writes on
 * the database's thread. The run number and the video travel along, so a late result can tell
 * whether the panel is still its own.
 */
#include "media_vm/TranscriptViewModel.h"

#include "app/AppState.h"
#include "app/Assign.h"
#include "database/DatabaseQueue.h"
#include "database/SubtitleRepository.h"
#include "database/TranscriptRepository.h"
#include "media_vm/AudioProcessingViewModel.h"
#include "media_vm/SegmentList.h"
#include "model/Deliver.h"
#include "model/Log.h"
#include "model/NotificationCenter.h"
#include "model/Subtitle.h"

#include <QLocale>
#include <QPromise>
#include <QUuid>

#include <cmath>

namespace kv {

namespace {

QString idOrNil(const std::optional<QUuid> &id)
{
    return id ? shortId(*id) : QStringLiteral("nil");
}

// Recognizer output that the subtitle builder refuses costs only its own cue: a blank
// text, or a segment that does not run forward from a time at or after zero.
QList<TranscriptSegment> subtitleWorthy(const QList<TranscriptSegment> &segments)
{
    QList<TranscriptSegment> kept;
    // Judged segment by segment: one from 2.0 to 2.0, or one starting at -0.1, is dropped, while
    // its neighbours stay in their order.
    for (const TranscriptSegment &s : segments) {
        if (!s.text.trimmed().isEmpty() && s.startTime >= 0 && s.endTime > s.startTime)
            kept.append(s);
    }
    return kept;
}

} // namespace

TranscriptViewModel::TranscriptViewModel(std::shared_ptr<TranscriptRepositoryProtocol> transcriptRepository,
                                         std::shared_ptr<SubtitleRepositoryProtocol> subtitleRepository,
                                         DatabaseQueue &databaseQueue, std::unique_ptr<SubtitleService> subtitleService,
                                         TranscriptExporter &exporter, QObject *parent)
    : QObject(parent)
    , m_subtitleService(std::move(subtitleService))
    , m_exporter(exporter)
    , m_transcriptRepository(std::move(transcriptRepository))
    , m_subtitleRepository(std::move(subtitleRepository))
    , m_databaseQueue(databaseQueue)
{
    // statusText() is put together from translated strings each time it is read, so a change of
    // language alters it without any member changing; the signal makes the views read it again.
    connect(&NotificationCenter::instance(), &NotificationCenter::posted, this, [this](const QString &name) {
        if (name == languageDidChangeNotification)
            emit statusTextChanged();
    });
}

TranscriptViewModel::~TranscriptViewModel() = default;

// ---- published state ---------------------------------------------------------------

bool TranscriptViewModel::isTranscribing() const
{
    // The job's run, while it runs for the video shown here.
    const std::optional<QUuid> running =
        m_audioProcessingViewModel ? m_audioProcessingViewModel->runningVideo() : std::nullopt;
    // Worked out on each read, not stored. It can turn with the job's running video or with the
    // video shown here, so both setCurrentVideoItem and the job's runningVideoChanged lead to
    // isTranscribingChanged.
    return running && m_currentVideoItem && m_currentVideoItem->id == *running;
}

bool TranscriptViewModel::showsRunOf(const AudioProcessingViewModel &job) const
{
    // No run yet, or the last one was of the video shown here.
    const QString runVideo = job.runVideoId();
    // The job still names the video of its last run after that run has ended, so its closing
    // messages pass too. With no video shown, only a job that has not run yet passes.
    return runVideo.isEmpty() || (m_currentVideoItem && runVideo == videoId());
}

double TranscriptViewModel::transcriptionProgress() const
{
    // Not tied to the shown video: during another video's run this is that run's progress.
    // statusText() therefore reads it only after isTranscribing() holds.
    return m_audioProcessingViewModel ? m_audioProcessingViewModel->transcriptionProgress() : 0.0;
}

QString TranscriptViewModel::videoId() const
{
    return m_currentVideoItem ? m_currentVideoItem->id.toString(QUuid::WithoutBraces) : QString();
}

void TranscriptViewModel::setSegments(QList<TranscriptSegment> segments)
{
    // Assigned before the signals, so a slot that reads back gets the new list. Nothing is
    // compared here; a caller that wants to spare the views a needless reset, as updateSegments
    // does, compares first.
    m_segments = std::move(segments);
    emit segmentsChanged();
    emit hasTranscriptChanged();
}

void TranscriptViewModel::setLastUpdated(const QDateTime &value)
{
    m_lastUpdated = value;
    emit lastUpdatedChanged();
    emit statusTextChanged();
}

void TranscriptViewModel::setTranscriptionMessage(const QString &value)
{
    if (assign(m_transcriptionMessage, value))
        emit transcriptionMessageChanged();
}

void TranscriptViewModel::setCurrentVideoItem(std::optional<VideoItem> video)
{
    // Three other properties are computed from this member, so each change of it has to announce
    // them as well; without that the views would keep the answer for the previous video.
    m_currentVideoItem = std::move(video);
    emit currentVideoItemChanged();
    emit hasTranscriptChanged();
    // Whether the job's run is about the video shown.
    emit isTranscribingChanged();
    emit statusTextChanged();
}

void TranscriptViewModel::setFailure(const QString &value)
{
    if (!assign(m_failure, value))
        return;
    emit failureChanged();
    emit statusTextChanged();
}

QString TranscriptViewModel::statusText() const
{
    // A run going on takes precedence over a failure, and a failure over the time of the last
    // save. The cast cuts instead of rounding: 0.426 shows 42% and 0.999 shows 99%, so 100%
    // appears only at full progress.
    if (isTranscribing()) {
        return qtTrId("transcript.in_progress") + QStringLiteral("... ")
            + QString::number(int(transcriptionProgress() * 100)) + QLatin1Char('%');
    }
    // Nothing new was saved: the time of a save would say otherwise.
    if (!m_failure.isEmpty())
        return qtTrId("status.transcript_failed");
    return qtTrId("transcript.auto_saved_at").arg(QLocale().toString(m_lastUpdated.time(), QStringLiteral("HH:mm")));
}

bool TranscriptViewModel::hasTranscript(const VideoItem *video) const
{
    // The identifiers are compared because the selection can be ahead of this panel:
    // handleVideoChange is queued, so for a moment m_segments still belongs to the video selected
    // before.
    return video && m_currentVideoItem && m_currentVideoItem->id == video->id && !m_segments.isEmpty();
}

bool TranscriptViewModel::hasSelectedVideoTranscript() const
{
    return m_appState && hasTranscript(m_appState->selection().video());
}

// ---- following the selection -------------------------------------------------------

void TranscriptViewModel::setAppState(AppState *appState)
{
    log(lcMedia(), QStringLiteral("🔧 TranscriptViewModel: 开始设置 AppState 引用"));
    m_appState = appState;
    if (!appState)
        return;
    const auto deliver = [this] {
        // A later setAppState(nullptr) leaves the connections below in place, so the pointer is
        // tested at each call.
        if (!m_appState)
            return;
        // The state announces only changes, so no value repeats the one before.
        const VideoItem *selected = m_appState->selection().video();
        const std::optional<QUuid> id = selected ? std::optional<QUuid>(selected->id) : std::nullopt;
        emit hasTranscriptChanged();
        log(lcMedia(), QStringLiteral("📡 TranscriptViewModel: 监听到 selectedVideoID 变化 -> ") + idOrNil(id));
        // Queued, so the panel is rebuilt from the event loop, after the code that changed the
        // selection has returned, and not in the middle of its signal. With this object as the
        // context, a call still waiting is dropped when the view model is destroyed.
        QMetaObject::invokeMethod(
            this, [this, id] { handleVideoChange(id); }, Qt::QueuedConnection);
    };
    connect(&appState->following(), &PlayerFollowing::videoChanged, this, deliver);
    // A video selected before its transcript was read shows it once it arrives.
    connect(&appState->selection(), &LibrarySelection::videoDetailsArrived, this, deliver);
    // The signals tell only of later changes; the video selected at this moment has to be fetched
    // by hand.
    deliver();
    log(lcMedia(), QStringLiteral("🔧 TranscriptViewModel: AppState 引用已设置，开始监听视频切换"));
    const VideoItem *selected = appState->selection().video();
    log(lcMedia(),
        QStringLiteral("🎬 TranscriptViewModel: 当前选中视频 -> ")
            + (selected ? selected->title : QStringLiteral("无")));
}

void TranscriptViewModel::handleVideoChange(const std::optional<QUuid> &videoId)
{
    log(lcMedia(), QStringLiteral("🎬 TranscriptViewModel: 检测到视频切换 -> ") + idOrNil(videoId));
    // A failure concerns the video shown until now, so it goes before any of the branches below;
    // each of them would otherwise leave it in the status line.
    setFailure(QString());
    // The identifier only tells whether there was a selection; the video itself is read afresh.
    // When two changes are queued, A then B, both calls find B selected, so the panel does not
    // flash A.
    const VideoItem *selected = videoId && m_appState ? m_appState->selection().video() : nullptr;
    if (!selected) {
        log(lcMedia(), QStringLiteral("🧹 TranscriptViewModel: 清空转录内容（无选中视频）"));
        clearTranscript();
        return;
    }
    // Copied because the setters below emit signals, and the pointer belongs to the selection,
    // which a slot may change.
    const VideoItem video = *selected;
    log(lcMedia(), QStringLiteral("📝 TranscriptViewModel: 切换到视频 -> ") + video.title);
    if (m_appState->library().awaitsDetails(video.id)) {
        // Its transcript is still being read: nothing is said about it until it arrives.
        clearTranscript();
        // The panel is left without a current video until videoDetailsArrived runs the delivery
        // again and leads back here, this time past this test.
        return;
    }
    setCurrentVideoItem(video);
    // A transcript that exists but has no segments counts as none, in line with hasTranscript().
    if (video.transcript && !video.transcript->segments.isEmpty()) {
        log(lcMedia(),
            QStringLiteral("✅ TranscriptViewModel: 发现已有转录内容，加载 %1 个段落")
                .arg(video.transcript->segments.size()));
        loadTranscript(video.transcript->segments, video);
        setTranscriptionMessage(QStringLiteral("已加载转录内容"));
    } else {
        warn(lcMedia(), QStringLiteral("⚠️ TranscriptViewModel: 新视频无转录内容，清空显示"));
        clearTranscript();
        // clearTranscript also drops the current video and empties the message, so both are set
        // after it. Without the video, startTranscription() would have nothing to work on and the
        // job's segments would be refused.
        setCurrentVideoItem(video);
        setTranscriptionMessage(QStringLiteral("开始转录"));
    }
}

void TranscriptViewModel::clearTranscript()
{
    setSegments({});
    // With no current video, isTranscribing() is false and updateSegments refuses the job's list,
    // so a run still going on cannot fill the cleared panel again.
    setCurrentVideoItem(std::nullopt);
    setLastUpdated(QDateTime::currentDateTime());
    setTranscriptionMessage(QString());
}

void TranscriptViewModel::loadTranscript(const QList<TranscriptSegment> &segments, const VideoItem &video)
{
    setSegments(segments);
    // The time shown is that of the video's last change, not of the loading, so selecting a stored
    // video does not make it look freshly saved. A caller that has just saved passes a copy with a
    // new updatedAt.
    setLastUpdated(video.updatedAt);
    setCurrentVideoItem(video);
}

// ---- following the job ---------------------------------------------------------------

void TranscriptViewModel::setAudioProcessingViewModel(AudioProcessingViewModel *viewModel)
{
    // Drops every connection from the old job to this object at once. Otherwise its messages and
    // segments would still arrive beside those of the new one, and setting the same job twice
    // would deliver each signal twice.
    if (m_audioProcessingViewModel)
        disconnect(m_audioProcessingViewModel, nullptr, this, nullptr);
    m_audioProcessingViewModel = viewModel;
    // All three are computed from the job, so they are announced even when the new one is null and
    // they fall back to false, 0 and the saved time or failure.
    emit isTranscribingChanged();
    emit transcriptionProgressChanged();
    emit statusTextChanged();
    if (!viewModel)
        return;
    connect(viewModel, &AudioProcessingViewModel::runningVideoChanged, this, [this] {
        emit isTranscribingChanged();
        emit statusTextChanged();
    });
    connect(viewModel, &AudioProcessingViewModel::transcriptionProgressChanged, this, [this] {
        emit transcriptionProgressChanged();
        emit statusTextChanged();
    });
    // The message is the job's until this view model says something of its own; the job's
    // words about another video's run are not this video's.
    const auto takeMessage = [this, viewModel] {
        if (showsRunOf(*viewModel))
            setTranscriptionMessage(viewModel->transcriptionMessage());
    };
    // A list that shows what is shown already changes nothing, not even the time of the last update.
    const auto takeSegments = [this, viewModel] {
        const QList<TranscriptSegment> &list = viewModel->transcriptSegments();
        if (sameSegmentsShown(list, m_segments))
            return;
        updateSegments(list);
        if (!list.isEmpty())
            setLastUpdated(QDateTime::currentDateTime());
    };
    connect(viewModel, &AudioProcessingViewModel::transcriptionMessageChanged, this, takeMessage);
    connect(viewModel, &AudioProcessingViewModel::transcriptSegmentsChanged, this, takeSegments);
    // Takes over what the job holds already, for a run may have begun before it was attached. The
    // message is filtered by the run's video, the segments by updateSegments.
    takeMessage();
    takeSegments();
}

void TranscriptViewModel::updateSegments(const QList<TranscriptSegment> &segments)
{
    // The list is taken only while the job runs for the shown video. After the run the panel keeps
    // what it has, so a job that empties its list for a reset or clean-up does not wipe a
    // transcript that was loaded from the store.
    if (!m_currentVideoItem || !isTranscribing())
        return;
    // The sizes are compared here because segmentsDiffer looks only at the positions both lists
    // have: for 3 and 5 segments with the same first three it finds no difference.
    if (m_segments.size() == segments.size() && !segmentsDiffer(m_segments, segments))
        return;
    setSegments(segments);
}

bool TranscriptViewModel::segmentsDiffer(const QList<TranscriptSegment> &a, const QList<TranscriptSegment> &b)
{
    // Times less than 0.1 s apart count as equal, so a start moving from 1.00 to 1.05 causes no
    // reset of the list, while one moving from 1.0 to 1.2 does. An empty list differs from nothing
    // here.
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const TranscriptSegment &x = a.at(i);
        const TranscriptSegment &y = b.at(i);
        if (x.id != y.id || std::abs(x.startTime - y.startTime) >= 0.1 || std::abs(x.endTime - y.endTime) >= 0.1
            || x.text != y.text)
            return true;
    }
    return false;
}

// ---- the transcription -------------------------------------------------------------

void TranscriptViewModel::startTranscription()
{
    startTranscription(m_currentVideoItem, m_appState);
}

void TranscriptViewModel::resetForTranscription(const VideoItem &video)
{
    log(lcMedia(), QStringLiteral("📊 更新转录状态为开始"));
    // The video comes first, so that isTranscribing() can match it once the job starts. The whole
    // reset runs before the job is called; done later, it would wipe the job's first message and
    // segments.
    setCurrentVideoItem(video);
    setFailure(QString());
    setTranscriptionMessage(QStringLiteral("准备转录..."));
    setSegments({});
}

QFuture<void> TranscriptViewModel::startTranscription(const std::optional<VideoItem> &video, AppState *appState)
{
    log(lcMedia(), QStringLiteral("🎬 startTranscription 被调用"));
    log(lcMedia(), QStringLiteral("📹 videoItem: ") + (video ? video->title : QStringLiteral("nil")));
    log(lcMedia(),
        QStringLiteral("🔧 audioProcessingViewModel: ")
            + (m_audioProcessingViewModel ? QStringLiteral("ok") : QStringLiteral("nil")));
    if (!video || !m_audioProcessingViewModel) {
        warn(lcMedia(),
             QStringLiteral("❌ startTranscription: 无法启动转录 - videoItem: ")
                 + (video ? QStringLiteral("ok") : QStringLiteral("nil")) + QStringLiteral(", viewModel: ")
                 + (m_audioProcessingViewModel ? QStringLiteral("ok") : QStringLiteral("nil")));
        // An already finished future: a caller that waits for the run goes on at once, and the
        // panel, its failure included, stays as it was.
        return QtFuture::makeReadyFuture();
    }
    resetForTranscription(*video);
    TranscriptionOptions options;
    options.language = QStringLiteral("auto");
    log(lcMedia(), QStringLiteral("🚀 开始转录视频: ") + video->title);
    log(lcMedia(),
        QStringLiteral("🎵 视频音频文件路径: ")
            + (video->audioFileURL ? video->audioFileURL->toLocalFile() : QStringLiteral("nil")));
    log(lcMedia(),
        QStringLiteral("📋 转录选项: TranscriptionOptions(language: \"auto\", includeTimestamps: true, "
                       "speakerDiarization: false, customVocabulary: nil)"));

    // The job's own copy of the video may carry the WAV of an earlier run, which the caller's copy
    // lacks. The identifiers must match, since that copy is of whichever video was extracted last.
    VideoItem chosen = *video;
    const std::optional<VideoItem> &updated = m_audioProcessingViewModel->updatedVideoItem();
    if (updated && updated->id == video->id) {
        log(lcMedia(), QStringLiteral("🔄 使用包含音频文件的更新版本: ") + updated->title);
        chosen = *updated;
    } else {
        log(lcMedia(), QStringLiteral("📹 使用原始视频项: ") + video->title);
    }

    // Shared, because the promise passes through a chain of callbacks and cannot be copied itself.
    // Each way out of the chain must call finish() on it, after failures too, or whoever waits on
    // the future never hears back.
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    // The run writes its result into the library the application state holds.
    QPointer<LibraryStore> library(appState ? &appState->library() : nullptr);
    // The video as the caller passed it is kept apart from the chosen copy: updateVideoInLibrary
    // compares its audio location with the one the run returns to see whether there is a new one
    // to record.
    const VideoItem given = *video;
    // The newest run holds the highest number. When run 1 ends after run 2 has started, 1 no
    // longer equals m_runs, and run 1 leaves the shown transcript and the failure to run 2.
    const quint64 run = ++m_runs;
    onResult(this, m_audioProcessingViewModel->transcribeAudioInSegments(chosen, options),
             [this, run, given, library, done](const RunOutcome &outcome) {
                 afterRun(run, given, outcome, library, done);
             });
    return done->future();
}

void TranscriptViewModel::afterRun(quint64 run, const VideoItem &video, const RunOutcome &outcome,
                                   QPointer<LibraryStore> library, std::shared_ptr<QPromise<void>> done)
{
    const std::optional<Transcript> &transcript = outcome.transcript;
    log(lcMedia(),
        QStringLiteral("📝 转录完成，结果: ") + (transcript ? QStringLiteral("success") : QStringLiteral("failed")));
    // The returned transcript, not the shown list (a switch of video replaces that), is
    // what gets stored, for the video that was transcribed.
    if (!transcript || transcript->segments.isEmpty()) {
        // Only a real failure passes its reason on. Any other ending without segments passes an
        // empty text, which shows the stored transcript again with no failure beside it.
        showStoredTranscript(run, video, outcome.isFailure() ? outcome.reason : QString());
        return done->finish();
    }

    // Stored on the database's thread: thousands of segments, or another process holding the
    // file, must not stop the window.
    m_databaseQueue.deliver(
        this,
        [repository = m_transcriptRepository, transcript = *transcript, videoId = video.id] {
            // Runs on another thread, so it works on its own copies and a shared hold on the
            // repository, and leaves this object alone. The second callback does the work on the
            // published state.
            return saveTranscript(*repository, transcript, videoId);
        },
        [this, run, video, withAudio = outcome.video, transcript = *transcript, library,
         done](const std::optional<QString> &failure) {
            if (failure) {
                // The stored transcript and subtitles stay as they were, and so does the video.
                setTranscriptionMessage(QStringLiteral("转录完成，但保存转录失败：") + *failure);
                showStoredTranscript(run, video, m_transcriptionMessage);
                return done->finish();
            }
            // Subtitles are started only after the transcript is stored, so a failed save does not
            // leave new subtitles beside an old transcript.
            buildSubtitles(run, video, withAudio, transcript, library, done);
        });
}

void TranscriptViewModel::buildSubtitles(quint64 run, const VideoItem &video, const VideoItem &withAudio,
                                         const Transcript &transcript, QPointer<LibraryStore> library,
                                         std::shared_ptr<QPromise<void>> done)
{
    log(lcMedia(), QStringLiteral("🎬 开始为视频生成字幕: ") + video.title);
    // A separate transcript under a new identifier, used for the subtitles alone. The filter
    // therefore costs the stored transcript nothing: if 2 of 10 segments are blank, 8 go to the
    // builder and all 10 stay saved.
    Transcript forSubtitles;
    forSubtitles.id = QUuid::createUuid();
    forSubtitles.videoID = video.id;
    forSubtitles.segments = subtitleWorthy(transcript.segments);
    forSubtitles.language = QStringLiteral("zh-CN");
    forSubtitles.confidence = 0.9;
    forSubtitles.createdAt = QDateTime::currentDateTime();
    forSubtitles.updatedAt = forSubtitles.createdAt;
    onResult(this, m_subtitleService->generateSubtitles(forSubtitles, video.id),
             [this, run, video, withAudio, transcript, library, done](const SubtitleResult &result) {
                 if (!result.ok()) {
                     warn(lcMedia(), QStringLiteral("❌ 字幕生成失败: ") + result.error().description());
                     setTranscriptionMessage(QStringLiteral("转录完成，字幕生成失败"));
                     // Passes false for a storage failure: the transcript itself is stored, so the
                     // video is still marked done in the library, without new subtitles.
                     return finishRun(run, video, withAudio, transcript, false, library, done);
                 }
                 log(lcMedia(), QStringLiteral("✅ 字幕生成成功，共 %1 个字幕条目").arg(result.value().cues.size()));
                 // Posted before the write, so listeners have the new subtitles without waiting
                 // for the database, and have them even when the write fails.
                 NotificationCenter::instance().post(subtitleDataGeneratedNotification,
                                                     QVariant::fromValue(
                                                         SubtitleDataNotification{video.id, result.value()}));
                 m_databaseQueue.deliver(
                     this,
                     [repository = m_subtitleRepository, data = result.value(), videoId = video.id] {
                         return saveSubtitles(*repository, data, videoId);
                     },
                     [this, run, video, withAudio, transcript, library, done](const std::optional<QString> &failure) {
                         if (failure)
                             setTranscriptionMessage(QStringLiteral("转录完成，但保存字幕失败：") + *failure);
                         else
                             setTranscriptionMessage(QStringLiteral("转录完成，已生成字幕"));
                         // The message has to be set before this call: after a storage failure
                         // finishRun shows the current message as the failure.
                         finishRun(run, video, withAudio, transcript, failure.has_value(), library, done);
                     });
             });
}

void TranscriptViewModel::finishRun(quint64 run, const VideoItem &video, const VideoItem &withAudio,
                                    const Transcript &transcript, bool storageFailed, QPointer<LibraryStore> library,
                                    std::shared_ptr<QPromise<void>> done)
{
    // Goes before the failure is set, so the panel first gets its new save time and then the
    // warning. The flag makes it keep the message, which is read just below.
    syncAfterTranscription(video, storageFailed);
    // The transcript is stored and shown; the subtitles are not, and the panel says so.
    if (storageFailed && run == m_runs && m_currentVideoItem && m_currentVideoItem->id == video.id)
        setFailure(m_transcriptionMessage);
    // The audio this run extracted stays with the video, so the next run does not extract it
    // again.
    if (storageFailed) {
        // Not everything was stored: the video is not marked done.
    } else if (!library) {
        // The database already holds the transcript at this point; what is left out is the update
        // of the video in memory. The same happens when the library was destroyed during the run,
        // since the QPointer is then null.
        warn(lcMedia(), QStringLiteral("⚠️ 未提供 AppState，无法保存转录结果到全局状态"));
    } else {
        updateVideoInLibrary(video, transcript, withAudio, *library);
    }
    // Last, so that whoever waits on the future finds the library and the panel already updated.
    done->finish();
}

void TranscriptViewModel::showStoredTranscript(quint64 run, const VideoItem &video, const QString &failure)
{
    // A newer run, or another video, owns what the panel shows.
    if (run != m_runs || !m_currentVideoItem || m_currentVideoItem->id != video.id)
        return;
    // The state's copy of the video carries what is stored; the copy the run was given
    // carries what was stored when it started.
    const VideoItem *selected = m_appState ? m_appState->selection().video() : nullptr;
    // For example, a video given without a transcript may have had its details read during the
    // run; the selected copy then has the segments and the given one does not. With another video
    // selected, or no state, the given copy has to do.
    const VideoItem stored = selected && selected->id == video.id ? *selected : video;
    // Starting the run emptied the list, and its partial segments may have filled it since.
    // Loading the stored ones replaces those and puts back the stored time; with nothing stored,
    // the partial segments are removed, as they were not saved.
    if (stored.transcript && !stored.transcript->segments.isEmpty())
        loadTranscript(stored.transcript->segments, stored);
    else
        setSegments({});
    setFailure(failure);
}

// Runs on the database's thread, so everything it needs comes in as an argument. No value means
// success; otherwise the result is the text for the panel, while the log gets the more technical
// wording.
std::optional<QString> TranscriptViewModel::saveTranscript(TranscriptRepositoryProtocol &repository,
                                                           const Transcript &transcript, const QUuid &videoId)
{
    // One write: the old transcript and its segments go only if the new one is stored whole.
    const auto saved = repository.replaceTranscript(transcript, videoId);
    if (!saved) {
        warn(lcMedia(), QStringLiteral("❌ TranscriptViewModel: 保存转录到数据库失败: ") + saved.error().logText());
        return saved.error().description();
    }
    log(lcMedia(), QStringLiteral("💾 TranscriptViewModel: 已将转录保存到数据库 (视频 %1)").arg(shortId(videoId)));
    return std::nullopt;
}

std::optional<QString> TranscriptViewModel::saveSubtitles(SubtitleRepositoryProtocol &repository,
                                                          const SubtitleData &data, const QUuid &videoId)
{
    // Same contract as saveTranscript, in a write of its own: when this one fails, the transcript
    // stored before it stays.
    const auto saved = repository.replaceSubtitles(data, videoId);
    if (!saved) {
        warn(lcMedia(), QStringLiteral("❌ TranscriptViewModel: 保存字幕到数据库失败: ") + saved.error().logText());
        return saved.error().description();
    }
    log(lcMedia(), QStringLiteral("💾 TranscriptViewModel: 已将字幕保存到数据库 (视频 %1)").arg(shortId(videoId)));
    return std::nullopt;
}

void TranscriptViewModel::syncAfterTranscription(const VideoItem &video, bool keepMessage)
{
    log(lcMedia(), QStringLiteral("🔄 TranscriptViewModel: 转录完成，确保数据同步"));
    const VideoItem *selected = m_appState ? m_appState->selection().video() : nullptr;
    // After a switch of video the panel belongs to the other one, and loading here would put this
    // video's name on that one's segments.
    if (!selected || selected->id != video.id)
        return;
    // The transcript was stored just now: the status line's "saved at" shows this moment,
    // not the time the video was imported or last changed.
    VideoItem shown = video;
    shown.updatedAt = QDateTime::currentDateTime();
    // The argument is m_segments itself. That works because setSegments takes its list by value:
    // the copy exists before the member is assigned. The segments stay the same; the time and the
    // video are what change.
    loadTranscript(m_segments, shown);
    if (!keepMessage)
        setTranscriptionMessage(QStringLiteral("转录完成"));
}

void TranscriptViewModel::updateVideoInLibrary(const VideoItem &video, const Transcript &transcript,
                                               const VideoItem &withAudio, LibraryStore &library)
{
    // The location is compared with the given video's, not with the copy handed to the job. A WAV
    // from an earlier run that was never recorded is thus still picked up, while an unchanged
    // location leaves the video as it is.
    VideoItem copy = withAudio.audioFileURL && withAudio.audioFileURL != video.audioFileURL
        ? withExtractedAudio(video, localPath(*withAudio.audioFileURL))
        : video;
    // Status, transcript and time go into one copy and reach the library in a single update, so no
    // reader finds a video marked done without its transcript.
    copy.status = TranscriptionStatus::done;
    copy.transcript = transcript;
    copy.updatedAt = QDateTime::currentDateTime();
    log(lcMedia(), QStringLiteral("💾 更新 AppState 中的视频状态: ") + video.title);
    // In the project that holds it, which may no longer be the selected one; a video gone
    // meanwhile keeps its stored transcript only.
    if (const std::optional<QUuid> project = library.projectOf(video.id))
        library.updateVideo(copy, *project);
    // Looked up after the update, because that may replace the selected video's data and a pointer
    // taken earlier might no longer hold. The signal matters only when the selected video is the
    // one that changed.
    const VideoItem *selected = m_appState ? m_appState->selection().video() : nullptr;
    if (selected && selected->id == video.id)
        emit hasTranscriptChanged();
}

} // namespace kv
