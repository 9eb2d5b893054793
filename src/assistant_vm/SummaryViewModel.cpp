/*
 * Fills the summary panel for the selected video, from memory, from the database or by generating
 * a new summary. A selection change clears the panel, shows what the video holds in memory and
 * queues a database read; tickets from m_reads discard reads overtaken by a later selection. A
 * generated summary is first saved on the database's thread, then copied into the app state and
 * shown if its video is still selected. Ids in m_generating mark videos whose request is under
 * way, so that their loading state returns when they are selected again.
 */
#include "assistant_vm/SummaryViewModel.h"

#include "app/AppState.h"
#include "app/Assign.h"
#include "assistant/SummaryText.h"
#include "database/DatabaseQueue.h"
#include "database/SummaryRepository.h"
#include "model/Deliver.h"
#include "model/Log.h"
#include "model/NotificationCenter.h"
#include "model/Text.h"

#include <QFuture>

namespace kv {

namespace {

// Picks the text key that explains why no summary can be made. It is asked only when the
// transcript is unusable, so a finished status here means that the transcription yielded no
// content.
const char *transcriptErrorKey(TranscriptionStatus status)
{
    switch (status) {
    case TranscriptionStatus::running:
    case TranscriptionStatus::inProgress:
        return "error.transcript_in_progress";
    case TranscriptionStatus::error:
    case TranscriptionStatus::failed:
        return "error.transcript_failed";
    case TranscriptionStatus::done:
    case TranscriptionStatus::completed:
        return "error.no_transcript_content";
    case TranscriptionStatus::idle:
    case TranscriptionStatus::notStarted:
        break;
    }
    return "error.transcript_first_for_summary";
}

// Wording for the log. A status text that matches no known value counts as not started.
QString statusLabel(const QString &statusText)
{
    switch (fromRaw<SummaryStatus>(statusText).value_or(SummaryStatus::notStarted)) {
    case SummaryStatus::running:
    case SummaryStatus::inProgress:
        return QStringLiteral("进行中");
    case SummaryStatus::done:
    case SummaryStatus::completed:
        return QStringLiteral("已完成");
    case SummaryStatus::error:
    case SummaryStatus::failed:
        return QStringLiteral("失败");
    default:
        return QStringLiteral("未开始");
    }
}

} // namespace

// Segments or a non-empty full text are each enough. The panel's hasVideoContent uses this check,
// and generateSummary uses it before its own stricter one.
bool hasUsableTranscript(const VideoItem &video)
{
    return video.transcript
        && (!video.transcript->segments.isEmpty() || !video.transcript->fullText.value_or(QString()).isEmpty());
}

SummaryViewModel::SummaryViewModel(SummaryService &service, std::shared_ptr<SummaryRepositoryProtocol> repository,
                                   DatabaseQueue &databaseQueue, TextLookup systemText, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_repository(std::move(repository))
    , m_databaseQueue(databaseQueue)
    , m_reads(std::make_unique<LatestRequest>())
    , m_text(std::move(systemText))
    , m_lastUpdated(QDateTime::currentDateTime())
{
    // The last-update line is a looked-up text: it is said again in a newly chosen language.
    connect(&NotificationCenter::instance(), &NotificationCenter::posted, this, [this](const QString &name) {
        if (name != languageDidChangeNotification)
            return;
        // The time itself is unchanged; the signal makes views fetch lastUpdatedText again, which
        // looks the words up anew.
        emit lastUpdatedChanged();
        // A provider's failure on screen: its transport part is Qt's own text, which follows
        // the interface language.
        if (m_shownFailure)
            showError(m_shownFailure->description(m_text), m_shownFailure);
    });
}

SummaryViewModel::~SummaryViewModel() = default;

void SummaryViewModel::setAppState(AppState *appState)
{
    log(lcAssistant(), QStringLiteral("🔧 SummaryViewModel: 开始设置 AppState 引用"));
    // Without this, a replaced app state would go on triggering loads here.
    if (m_appState)
        disconnect(m_appState, nullptr, this, nullptr);
    m_appState = appState;
    // Forgetting the last delivered video makes the call at the end load a summary even if the new
    // state has the same video selected.
    m_deliveredVideoId.reset();
    if (appState) {
        connect(appState, &AppState::selectedVideoChanged, this, &SummaryViewModel::selectedVideoChanged);
        connect(appState, &AppState::selectionChanged, this, &SummaryViewModel::hasVideoContentChanged);
    }
    log(lcAssistant(), QStringLiteral("🔧 SummaryViewModel: AppState 引用已设置，开始监听视频切换"));
    const VideoItem *selected = appState ? appState->selectedVideo() : nullptr;
    log(lcAssistant(),
        QStringLiteral("🎬 SummaryViewModel: 当前选中视频 -> ") + (selected ? selected->title : QStringLiteral("无")));
    emit hasVideoContentChanged();
    selectedVideoChanged();
}

std::optional<QUuid> SummaryViewModel::selectedVideoId() const
{
    // An id that names no video of the selected project (a new project is selected) selects none.
    const VideoItem *video = m_appState ? m_appState->selectedVideo() : nullptr;
    return video ? std::optional<QUuid>(video->id) : std::nullopt;
}

void SummaryViewModel::selectedVideoChanged()
{
    const std::optional<QUuid> id = selectedVideoId();
    // A repeated announcement of the same video starts no second read. This also stops a loop
    // should writing a loaded summary into the app state announce the selection again.
    if (m_deliveredVideoId && *m_deliveredVideoId == id)
        return;
    // Recorded before loading, so that an announcement raised during the load is already
    // recognised as a repeat.
    m_deliveredVideoId = id;
    log(lcAssistant(),
        QStringLiteral("📡 SummaryViewModel: 监听到 selectedVideoID 变化 -> ")
            + (id ? shortId(*id) : QStringLiteral("nil")));
    loadSummary(id);
}

QString SummaryViewModel::lastUpdatedText() const
{
    return inAppText("transcript.auto_saved_at").arg(m_lastUpdated.toString(QStringLiteral("HH:mm")));
}

bool SummaryViewModel::hasVideoContent() const
{
    // Worked out from the app state at each call, so nothing is cached here; setAppState connects
    // the signal that tells views to ask again.
    const VideoItem *video = m_appState ? m_appState->selectedVideo() : nullptr;
    return video && hasUsableTranscript(*video);
}

void SummaryViewModel::generateSummary()
{
    // The checks run from the outside in, so the message names the first thing that is lacking:
    // app state, selection, transcript. They leave the loading state off, as showError ends it.
    if (!m_appState)
        return showError(m_text("error.app_state_not_initialized"));
    const VideoItem *selected = m_appState->selectedVideo();
    if (!selected)
        return showError(m_text("error.select_video_first"));
    if (!hasUsableTranscript(*selected))
        return showError(m_text(transcriptErrorKey(selected->status)));

    // A copy, because the answer comes later, when the selection or the project list behind the
    // pointer may have changed.
    const VideoItem video = *selected;
    // The previous failure goes before loading starts, so the panel does not show both. Resetting
    // m_shownFailure also keeps a language switch from bringing it back.
    m_errorMessage.clear();
    m_hasError = false;
    m_shownFailure.reset();
    emit errorChanged();
    setIsLoading(true);
    // A transcript with full text but no segments passes the earlier check and stops here;
    // showError takes the loading state back.
    if (video.transcript->segments.isEmpty())
        return showError(m_text("error.no_video_or_transcript"));

    // Kept by video, not as one flag: loadSummary looks here when the user returns to a video
    // whose summary is still being made. Each way out of finishGeneration has to remove the id, or
    // that video would show as loading again at every selection.
    m_generating.insert(video.id);
    const auto progress = [](const QString &text) { log(lcAssistant(), QStringLiteral("生成进度: ") + text); };
    onResult(this, m_service.generateSummary(*video.transcript, this, progress),
             [this, video](const SummaryResult<Summary> &result) { finishGeneration(video, result); });
}

// What the database thread hands back after a save: the saved record or its error, with a row
// count that serves the log only.
struct SummaryViewModel::SavedSummary
{
    RepositoryResult<SummaryRecord> record;
    std::optional<qsizetype> storedRows; // the rows read back after a successful save
};

// The answer belongs to the video that asked: it is stored for that video whatever is
// selected now, and shown only while that video is still the selected one.
void SummaryViewModel::finishGeneration(const VideoItem &video, const SummaryResult<Summary> &result)
{
    // The single exit for failures of the service and of the save. The id is removed first,
    // whatever is selected; the text reaches the panel only if the video is still selected and
    // otherwise goes to the log, so one video's error does not appear under another.
    const auto fail = [this, video](const QString &failure, std::optional<SummaryServiceError> serviceFailure) {
        m_generating.remove(video.id);
        if (selectedVideoId() == video.id)
            showError(failure, serviceFailure);
        else
            warn(lcAssistant(),
                 QStringLiteral("⚠️ [SummaryViewModel] 视频 %1 的摘要生成失败（已切换视频）: %2")
                     .arg(shortId(video.id), failure));
    };
    // The failure itself is passed along with its words, which lets the language listener describe
    // it again. A failed save further down passes none.
    if (!result)
        return fail(result.error().description(m_text), result.error());
    Summary summary = *result;
    // Ties the summary to the video that asked before it is saved, shown or copied into the app
    // state.
    summary.videoID = video.id;
    log(lcAssistant(), QStringLiteral("💾 [SummaryViewModel] 开始保存摘要到数据库"));
    log(lcAssistant(), QStringLiteral("   视频ID: ") + shortId(video.id));
    // Stored on the database's thread; the panel keeps loading until it is.
    m_databaseQueue.deliver(
        this,
        [repository = m_repository, summary, videoId = video.id] {
            // This runs on the database's thread, so it works on captured copies and does not
            // touch the view model. The shared pointer keeps the repository alive until the work
            // is done.
            SavedSummary saved{repository->saveSummary(summary, videoId, SummaryType::overview), std::nullopt};
            if (saved.record) {
                // A failed read-back only leaves the count empty; the save still counts as
                // successful.
                if (const auto stored = repository->fetchSummaries(videoId))
                    saved.storedRows = stored->size();
            }
            return saved;
        },
        [this, video, summary, fail](const SavedSummary &saved) {
            // A summary that could not be saved is not shown, although it was generated: the panel
            // gets the error with the save's reason filled in.
            if (const std::optional<QString> saveFailure = finishSaving(video, summary, saved))
                return fail(m_text("error.summary_generation_failed").arg(*saveFailure), std::nullopt);
            // Removed only after the save, so a user who returns to the video before that still
            // sees it loading.
            m_generating.remove(video.id);
            log(lcAssistant(), QStringLiteral("✅ [SummaryViewModel] 摘要生成完成并已保存"));
            log(lcAssistant(), QStringLiteral("   概述长度: %1 字符").arg(characterCount(summary.overview)));
            log(lcAssistant(), QStringLiteral("   关键点数: %1").arg(summary.keyPoints.size()));
            log(lcAssistant(), QStringLiteral("   行动项数: %1").arg(summary.actionItems.size()));
            log(lcAssistant(), QStringLiteral("   摘要ID: ") + shortId(summary.id));
            log(lcAssistant(), QStringLiteral("   视频ID: ") + shortId(summary.videoID));
            // If another video is selected by now, the panel stays as it is; the summary is in the
            // database for the next time this video is selected.
            if (selectedVideoId() == video.id) {
                updateSummary(summary.overview, summary.keyPoints, summary.actionItems);
                log(lcAssistant(), QStringLiteral("✅ [SummaryViewModel] 摘要保存和UI更新完成"));
            }
        });
}

// Turns the outcome of the save into log lines and, on success, into the app state. Returns the
// reason for a failure, or nullopt when the record was saved. It does not touch the panel, which
// is left to the caller.
std::optional<QString> SummaryViewModel::finishSaving(const VideoItem &video, const Summary &summary,
                                                      const SavedSummary &saved)
{
    const RepositoryResult<SummaryRecord> &record = saved.record;
    if (!record) {
        warn(lcAssistant(), QStringLiteral("❌ [SummaryViewModel] 数据库保存失败:"));
        log(lcAssistant(), QStringLiteral("   错误类型: RepositoryError"));
        log(lcAssistant(), QStringLiteral("   错误描述: ") + record.error().logText());
        // Either sign adds a hint to the log that the video's row may be missing; the returned
        // text is the same in both cases.
        if (record.error().isForeignKeyViolation()
            || record.error().description().contains(QLatin1String("constraint")))
            warn(lcAssistant(),
                 QStringLiteral("❌ [SummaryViewModel] 外键约束失败：视频 %1 可能不存在于数据库中")
                     .arg(shortId(video.id)));
        return record.error().description();
    }
    log(lcAssistant(), QStringLiteral("💾 [SummaryViewModel] 摘要已保存到数据库"));
    log(lcAssistant(), QStringLiteral("   数据库记录ID: ") + shortId(record->id));
    log(lcAssistant(), QStringLiteral("   记录状态: ") + statusLabel(record->status));
    // Done whichever video is selected, so that this video later shows its summary from memory
    // before its database read answers.
    updateAppStateSummary(video.id, summary);
    log(lcAssistant(), QStringLiteral("💾 [SummaryViewModel] AppState中的video.summary已更新"));
    if (saved.storedRows)
        log(lcAssistant(),
            QStringLiteral("💾 [SummaryViewModel] 验证：数据库中找到 %1 条摘要记录").arg(*saved.storedRows));
    return std::nullopt;
}

void SummaryViewModel::updateAppStateSummary(const QUuid &videoId, const Summary &summary)
{
    if (m_appState) {
        // A reference into the app state's own list, so updateVideo may change what it refers to.
        // Nothing reads projects or videos after that call, and the function returns at once.
        const QList<Project> &projects = m_appState->projects();
        for (qsizetype i = 0; i < projects.size(); ++i) {
            const QList<VideoItem> &videos = projects[i].videos;
            for (qsizetype j = 0; j < videos.size(); ++j) {
                if (videos[j].id != videoId)
                    continue;
                // The whole video is copied and handed back with one field replaced, so its other
                // fields keep their current values. They come from the list as it is now, not from
                // the copy taken when the request began.
                VideoItem updated = videos[j];
                updated.summary = summary;
                m_appState->updateVideo(updated, projects[i].id);
                log(lcAssistant(),
                    QStringLiteral("✅ [SummaryViewModel] AppState.projects[%1].videos[%2].summary 已更新")
                        .arg(i)
                        .arg(j));
                log(lcAssistant(),
                    QStringLiteral("   摘要概述: ") + firstCharacters(summary.overview, 50) + QStringLiteral("..."));
                return;
            }
        }
    }
    // Reached without an app state, or when no project holds the video any more. It is only
    // logged: the caller goes on, and the database is not affected.
    warn(lcAssistant(), QStringLiteral("⚠️ [SummaryViewModel] 无法找到视频对应的项目"));
}

// What the database thread hands back from a read. A skipped read holds an empty list, which must
// not be taken for "no summary stored".
struct SummaryViewModel::StoredSummaries
{
    bool skipped = false; // another video was selected before the read's turn
    RepositoryResult<QList<SummaryRecord>> records = QList<SummaryRecord>();
};

void SummaryViewModel::loadSummary(const std::optional<QUuid> &videoId)
{
    log(lcAssistant(),
        QStringLiteral("🎬 SummaryViewModel: 检测到视频切换 -> ")
            + (videoId ? shortId(*videoId) : QStringLiteral("nil")));
    // Taken before the check for a selection, so that selecting nothing also outdates a read still
    // under way; otherwise its answer would fill the emptied panel.
    const LatestRequest::Ticket ticket = m_reads->next();
    const VideoItem *selected = m_appState ? m_appState->selectedVideo() : nullptr;
    if (!videoId || !selected) {
        log(lcAssistant(), QStringLiteral("🧹 SummaryViewModel: 清空摘要内容（无选中视频）"));
        clearSummary();
        return;
    }
    // Used after the read, when the selection may have moved on, so the video is copied instead of
    // keeping the pointer.
    const VideoItem video = *selected;
    log(lcAssistant(), QStringLiteral("📝 SummaryViewModel: 切换到视频 -> ") + video.title);
    // Until the stored summary arrives, the one the video holds in memory shows (the library
    // read it), never the summary or the error of the video selected before.
    clearSummary();
    if (video.summary && !video.summary->overview.isEmpty())
        showContent(video.summary->overview, video.summary->keyPoints, video.summary->actionItems);
    // clearSummary has just turned loading off. Going from A to B and back to A while A's summary
    // is being generated turns it on again.
    setIsLoading(m_generating.contains(video.id));
    m_databaseQueue.deliver(
        this,
        [repository = m_repository, ticket, id = video.id] {
            StoredSummaries read;
            // Checked when the read's turn comes: if A, B and C are selected quickly and the reads
            // for A and B are still queued, only C's reaches the database.
            if (!ticket.isCurrent())
                read.skipped = true;
            else
                read.records = repository->fetchSummaries(id);
            return read;
        },
        [this, ticket, video](const StoredSummaries &read) {
            // Checked a second time because the selection can also change while the read runs or
            // its answer is on the way.
            if (!read.skipped && ticket.isCurrent())
                showStoredSummary(video, read);
        });
}

// The stored summary only fills the panel: what was asked meanwhile (a summary being generated,
// a failure shown) stays as it is.
void SummaryViewModel::showStoredSummary(const VideoItem &video, const StoredSummaries &read)
{
    // The order of preference is the first stored record if it has content, then the summary in
    // memory, then an empty panel. A failed read falls back in the same way but is logged as a
    // failure. The memory copy dates from the moment of selection.
    const bool inMemory = video.summary && !video.summary->overview.isEmpty();
    const auto &records = read.records;
    if (!records) {
        warn(lcAssistant(), QStringLiteral("❌ [SummaryViewModel] 从数据库加载摘要失败: ") + records.error().logText());
        if (inMemory) {
            log(lcAssistant(), QStringLiteral("✅ SummaryViewModel: 使用内存中的摘要内容（数据库加载失败）"));
            presentSummary(video.summary->overview, video.summary->keyPoints, video.summary->actionItems, false);
        } else {
            // clearContent and not clearSummary, which would also end the loading state and remove
            // an error shown meanwhile.
            clearContent();
        }
    } else if (!records->isEmpty() && records->first().hasContent()) {
        log(lcAssistant(), QStringLiteral("📖 [SummaryViewModel] 从数据库找到摘要记录"));
        Summary summary = records->first().toSummary();
        summary.videoID = video.id;
        // Brings the copy in memory in line with the database, so the next selection of this video
        // shows the stored text at once.
        updateAppStateSummary(video.id, summary);
        log(lcAssistant(), QStringLiteral("✅ SummaryViewModel: 从数据库加载摘要内容"));
        log(lcAssistant(), QStringLiteral("   数据库摘要概述长度: %1 字符").arg(characterCount(summary.overview)));
        log(lcAssistant(), QStringLiteral("   数据库摘要ID: ") + shortId(summary.id));
        // The false leaves the loading state alone, as a generation for this video may still be
        // running.
        presentSummary(summary.overview, summary.keyPoints, summary.actionItems, false);
    } else if (inMemory) {
        log(lcAssistant(), QStringLiteral("✅ SummaryViewModel: 使用内存中的摘要内容"));
        log(lcAssistant(), QStringLiteral("   内存摘要概述长度: %1 字符").arg(characterCount(video.summary->overview)));
        presentSummary(video.summary->overview, video.summary->keyPoints, video.summary->actionItems, false);
    } else {
        warn(lcAssistant(), QStringLiteral("⚠️ SummaryViewModel: 新视频无摘要内容，清空显示"));
        log(lcAssistant(),
            QStringLiteral("   video.summary: ")
                + (video.summary ? QStringLiteral("存在但overview为空") : QStringLiteral("nil")));
        log(lcAssistant(), QStringLiteral("   视频ID: ") + shortId(video.id));
        log(lcAssistant(), QStringLiteral("   视频标题: ") + video.title);
        clearContent();
    }
}

// For a freshly generated summary, whose arrival ends the loading state; stored summaries go to
// presentSummary directly.
void SummaryViewModel::updateSummary(const QString &overview, const QStringList &keyPoints,
                                     const QStringList &actionItems)
{
    presentSummary(overview, keyPoints, actionItems, true);
}

void SummaryViewModel::presentSummary(const QString &overview, const QStringList &keyPoints,
                                      const QStringList &actionItems, bool loadingEnds)
{
    log(lcAssistant(), QStringLiteral("🔄 [SummaryViewModel] updateSummary 被调用"));
    log(lcAssistant(), QStringLiteral("   概述长度: %1 字符").arg(characterCount(overview)));
    log(lcAssistant(), QStringLiteral("   关键点数: %1").arg(keyPoints.size()));
    log(lcAssistant(), QStringLiteral("   行动项数: %1").arg(actionItems.size()));
    // The logged flags below are read after this call and after the loading state is settled, so
    // they show the final state.
    showContent(overview, keyPoints, actionItems);
    if (loadingEnds)
        setIsLoading(false);
    log(lcAssistant(), QStringLiteral("✅ [SummaryViewModel] updateSummary 完成"));
    log(lcAssistant(), QStringLiteral("   hasContent: ") + boolText(m_hasContent));
    log(lcAssistant(), QStringLiteral("   hasVideoContent: ") + boolText(hasVideoContent()));
    log(lcAssistant(), QStringLiteral("   isLoading: ") + boolText(m_isLoading));
}

void SummaryViewModel::showContent(const QString &overview, const QStringList &keyPoints,
                                   const QStringList &actionItems)
{
    m_overview = overview;
    m_keyPoints = keyPoints;
    m_actionItems = actionItems;
    // The time the panel was filled, not the time the summary was made: loading a stored summary
    // sets it too.
    m_lastUpdated = QDateTime::currentDateTime();
    m_hasContent = true;
    emit summaryChanged();
    emit lastUpdatedChanged();
}

void SummaryViewModel::clearContent()
{
    m_overview.clear();
    m_keyPoints.clear();
    m_actionItems.clear();
    m_hasContent = false;
    emit summaryChanged();
}

// Full reset for a change of selection: content, loading state and error. The error signal is sent
// only if there was something to remove.
void SummaryViewModel::clearSummary()
{
    clearContent();
    setIsLoading(false);
    if (m_hasError || !m_errorMessage.isEmpty()) {
        m_errorMessage.clear();
        m_hasError = false;
        m_shownFailure.reset();
        emit errorChanged();
    }
}

void SummaryViewModel::showError(const QString &text, std::optional<SummaryServiceError> failure)
{
    // Replaced at every call: a message without a service failure clears the older one, so a
    // language switch leaves that message alone.
    m_shownFailure = std::move(failure);
    m_errorMessage = text;
    m_hasError = true;
    emit errorChanged();
    // Each error ends the loading state, so callers need not do so. The summary already shown
    // stays in place.
    setIsLoading(false);
}

void SummaryViewModel::setIsLoading(bool loading)
{
    // Signals only a real change, so callers may set the same state repeatedly.
    if (assign(m_isLoading, loading))
        emit isLoadingChanged();
}

} // namespace kv
