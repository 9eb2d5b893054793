#include "app/PlayerViewModel.h"

#include "app/Assign.h"

#include "database/AppDatabase.h"
#include "database/SubtitleRepository.h"
#include "model/Deliver.h"
#include "model/Log.h"
#include "model/NotificationCenter.h"
#include "model/Transcript.h"

#include <QJsonDocument>
#include <QPromise>
#include <QPointer>
#include <QSettings>

namespace kv {

namespace {

QString styleLine(const SubtitleStyle &style)
{
    return QStringLiteral("字体颜色: ") + style.fontColor + QStringLiteral(", 背景颜色: ") + style.backgroundColor;
}

bool hasTranscriptContent(const VideoItem &video)
{
    return video.transcript
        && (!video.transcript->segments.isEmpty() || !video.transcript->fullText.value_or(QString()).isEmpty());
}

} // namespace

PlayerViewModel::PlayerViewModel(std::unique_ptr<VideoPlayerService> playerService,
                                 std::unique_ptr<VideoImportService> importService,
                                 std::shared_ptr<SubtitleRepositoryProtocol> subtitleRepository,
                                 DatabaseQueue &databaseQueue, std::unique_ptr<SubtitleService> subtitleService,
                                 QObject *parent)
    : QObject(parent)
    , m_playerService(std::move(playerService))
    , m_importService(std::move(importService))
    , m_subtitleRepository(std::move(subtitleRepository))
    , m_subtitleService(std::move(subtitleService))
    , m_subtitleReads(std::make_unique<LatestRequest>())
    , m_databaseQueue(databaseQueue)
{
    log(lcApp(), QStringLiteral("🚀 [PlayerViewModel] 初始化完成:"));
    loadStoredStyle();

    connect(m_playerService.get(), &VideoPlayerService::stateChanged, this, &PlayerViewModel::syncFromPlayerService);
    syncFromPlayerService();
    connect(this, &PlayerViewModel::currentVideoChanged, this, [this] { loadSubtitles(m_currentVideo); });
    connect(&NotificationCenter::instance(), &NotificationCenter::posted, this,
            [this](const QString &name, const QVariant &object) { handleNotification(name, object); });
}

void PlayerViewModel::loadStoredStyle()
{
    const quint64 edits = m_styleEdits;
    m_databaseQueue.deliver(
        this, [repository = m_subtitleRepository] { return GlobalSubtitleStyle::loadFromDatabase(*repository); },
        [this, edits](const SubtitleStyle &stored) {
            log(lcApp(), QStringLiteral("   从数据库加载字幕样式:"));
            log(lcApp(), QStringLiteral("   ") + styleLine(stored));
            // An edit made while the read waited is newer than the stored style.
            if (edits == m_styleEdits)
                setSubtitleStyle(stored);
        });
}

PlayerViewModel::~PlayerViewModel()
{
    m_playerService->cleanup();
}

bool PlayerViewModel::isLoading() const
{
    // Our own loads and imports count as loading until they end, whatever the engine says.
    return m_opening || m_importing || m_playerService->isLoading();
}

void PlayerViewModel::changeLoading(const std::function<void()> &change)
{
    change();
    if (assign(m_lastLoading, isLoading()))
        emit isLoadingChanged();
}

void PlayerViewModel::setError(const std::optional<QString> &message)
{
    // Any other failure replaces the failed load's: the retry would not answer it.
    publishError(message, std::nullopt);
}

void PlayerViewModel::publishError(const std::optional<QString> &message, std::optional<VideoItem> failedLoad,
                                   bool retryHelps)
{
    const bool retryChanged = m_failedLoad.has_value() != failedLoad.has_value()
        || (m_failedLoad && m_failedLoad->id != failedLoad->id) || m_retryHelps != retryHelps;
    m_failedLoad = std::move(failedLoad);
    m_retryHelps = retryHelps;
    if (assign(m_error, message) || retryChanged)
        emit errorChanged();
    refreshTitle();
}

void PlayerViewModel::refreshTitle()
{
    // A load under way, or one that failed, is about the video the user asked for, not the
    // file the engine had before; an emptied player names nothing, though the engine keeps
    // its last title.
    const QString title = m_opening ? m_opening->title
        : m_failedLoad              ? m_failedLoad->title
        : m_unloaded                ? QString()
                                    : m_playerService->videoTitle();
    if (assign(m_videoTitle, title))
        emit videoTitleChanged();
}

void PlayerViewModel::setCurrentVideo(std::optional<VideoItem> video)
{
    m_currentVideo = std::move(video);
    emit currentVideoChanged();
}

void PlayerViewModel::setOpening(std::optional<VideoItem> video)
{
    const bool changed = m_opening.has_value() != video.has_value() || (m_opening && m_opening->id != video->id);
    changeLoading([&] { m_opening = std::move(video); });
    if (changed)
        emit openingVideoChanged();
    refreshTitle();
}

QString PlayerViewModel::openingVideoId() const
{
    return m_opening ? m_opening->id.toString(QUuid::WithoutBraces) : QString();
}

void PlayerViewModel::setImportError(const QString &error)
{
    if (assign(m_importError, error))
        emit importErrorChanged();
}

void PlayerViewModel::clearImportError()
{
    setImportError(QString());
}

QString PlayerViewModel::currentTimeText() const
{
    return formatTime(m_currentTime);
}

QString PlayerViewModel::durationText() const
{
    return formatTime(m_duration);
}

QString PlayerViewModel::currentVideoId() const
{
    return m_currentVideo ? m_currentVideo->id.toString(QUuid::WithoutBraces) : QString();
}

void PlayerViewModel::setCurrentTime(double value)
{
    if (!assign(m_currentTime, value))
        return;
    emit currentTimeChanged();
    emit progressChanged();
}

void PlayerViewModel::setDuration(double value)
{
    if (!assign(m_duration, value))
        return;
    emit durationChanged();
    emit progressChanged();
}

void PlayerViewModel::syncFromPlayerService()
{
    const VideoPlayerService &service = *m_playerService;
    setCurrentTime(service.currentTime());
    setDuration(service.duration());
    if (assign(m_isPlaying, service.isPlaying()))
        emit isPlayingChanged();
    refreshTitle();
    changeLoading([] {});
    // The engine only ever clears its own error; copying that would erase ours.
    if (const auto error = service.error())
        setError(error->description());
}

QFuture<void> PlayerViewModel::loadVideo(const VideoItem &video)
{
    const quint64 load = ++m_loads;
    if (!video.fileURL) {
        // Nothing to open. What the engine holds or is opening belongs to another video, which
        // must neither land nor go on playing under this one's title.
        if (m_currentVideo || m_playerService->isLoading() || m_playerService->hasMedia())
            m_playerService->cleanup();
        publishError(VideoPlayerError::invalidURL().description(), video);
        setOpening(std::nullopt);
        if (m_currentVideo)
            setCurrentVideo(std::nullopt);
        return QtFuture::makeReadyFuture();
    }
    setError(std::nullopt);
    m_unloaded = false;
    // The engine lets go of the previous file first: until this one is open no video is
    // current, so Space, the seek bar and the subtitles act on none, and the title names the
    // video asked for.
    setOpening(video);
    if (m_currentVideo)
        setCurrentVideo(std::nullopt);
    return onResult(this, m_playerService->loadVideo(*video.fileURL), [this, load, video](const PlayerResult &result) {
        if (load != m_loads)
            return;
        if (result) {
            // The media module is loaded once per process: a retry would fail the same way.
            publishError(result->description(), video, result->kind() != VideoPlayerError::Kind::componentUnavailable);
            setOpening(std::nullopt);
            return;
        }
        setCurrentVideo(video);
        emit videoLoaded(video);
        setOpening(std::nullopt);
    });
}

void PlayerViewModel::awaitVideo(const VideoItem &video)
{
    ++m_loads; // a load still under way was for another video
    if (m_currentVideo || m_playerService->isLoading() || m_playerService->hasMedia())
        m_playerService->cleanup();
    setError(std::nullopt);
    m_unloaded = false;
    setOpening(video);
    if (m_currentVideo)
        setCurrentVideo(std::nullopt);
}

void PlayerViewModel::unloadVideo()
{
    ++m_loads;
    setOpening(std::nullopt);
    m_unloaded = true;
    m_playerService->cleanup();
    syncFromPlayerService();
    setError(std::nullopt);
    if (m_currentVideo)
        setCurrentVideo(std::nullopt);
}

namespace {
// Answers "no video" unless an answer was given: the import's continuation is dropped, and
// this with it, when the view model or the dialog goes away first.
struct ImportAnswer
{
    QPromise<std::optional<VideoItem>> promise;
    bool answered = false;
    void give(std::optional<VideoItem> video)
    {
        answered = true;
        promise.addResult(std::move(video));
        promise.finish();
    }
    ~ImportAnswer()
    {
        if (!answered)
            give(std::nullopt);
    }
};
} // namespace

QFuture<std::optional<VideoItem>> PlayerViewModel::importVideo()
{
    changeLoading([this] { m_importing = true; });
    setImportError(QString());
    auto answer = std::make_shared<ImportAnswer>();
    answer->promise.start();
    QFuture<std::optional<VideoItem>> future = answer->promise.future();
    onResult(this, m_importService->importVideo(), [this, answer](const VideoImportService::Imported &result) {
        if (!result) {
            const VideoImportError &error = result.error();
            if (error.kind() == VideoImportError::Kind::fileSelectionCancelled) {
                log(lcApp(), QStringLiteral("ℹ️ [PlayerViewModel] ") + error.description());
            } else {
                warn(lcApp(), QStringLiteral("❌ [PlayerViewModel] 视频导入失败: ") + error.description());
                setImportError(error.description());
            }
            changeLoading([this] { m_importing = false; });
            return answer->give(std::nullopt);
        }
        changeLoading([this] { m_importing = false; });
        answer->give(result.value());
    });
    return future;
}

void PlayerViewModel::togglePlayPause()
{
    if (const PlayerResult result = m_playerService->togglePlayPause())
        setError(result->description());
}

void PlayerViewModel::seek(double seconds)
{
    if (const PlayerResult result = m_playerService->seek(seconds))
        setError(result->description());
}

void PlayerViewModel::setSubtitleEnabled(bool enabled)
{
    if (assign(m_subtitleEnabled, enabled))
        emit subtitleEnabledChanged();
}

void PlayerViewModel::setSubtitleStyle(const SubtitleStyle &style)
{
    log(lcApp(), QStringLiteral("🔄 [PlayerViewModel] subtitleStyle 属性被设置:"));
    log(lcApp(), QStringLiteral("   新样式 - ") + styleLine(style));
    m_subtitleStyle = style;
    emit subtitleStyleChanged();
}

void PlayerViewModel::setShowSubtitlePanel(bool show)
{
    if (assign(m_showSubtitlePanel, show))
        emit showSubtitlePanelChanged();
}

void PlayerViewModel::setShowSubtitleColorPanel(bool show)
{
    if (assign(m_showSubtitleColorPanel, show))
        emit showSubtitleColorPanelChanged();
}

void PlayerViewModel::setCurrentSubtitleData(std::optional<SubtitleData> data)
{
    m_currentSubtitleData = std::move(data);
    emit currentSubtitleDataChanged();
}

// What the database holds for one video's subtitles, read in one go on its thread.
struct PlayerViewModel::StoredSubtitles
{
    bool skipped = false; // a newer load made the read pointless before it ran
    std::optional<SubtitleData> stored;
    std::optional<SubtitleStyle> global; // read when there is something to show in it
};

void PlayerViewModel::loadSubtitles(const std::optional<VideoItem> &video)
{
    const quint64 generation = ++m_subtitleGeneration;
    const LatestRequest::Ticket ticket = m_subtitleReads->next();
    if (!video) {
        setCurrentSubtitleData(std::nullopt);
        setSubtitleEnabled(false);
        return;
    }
    log(lcApp(),
        QStringLiteral("🎬 [PlayerViewModel] 开始加载视频 ") + video->id.toString(QUuid::WithoutBraces).toUpper()
            + QStringLiteral(" 的字幕数据"));
    log(lcApp(), QStringLiteral("📊 [PlayerViewModel] 当前 PlayerViewModel 样式 - ") + styleLine(m_subtitleStyle));

    // Read on the database's thread: another process holding the file must not stop the window.
    const bool generates = hasTranscriptContent(*video);
    const QUuid videoId = video->id;
    m_databaseQueue.deliver(
        this,
        [repository = m_subtitleRepository, ticket, videoId, generates] {
            StoredSubtitles read;
            if (!ticket.isCurrent()) {
                read.skipped = true;
                return read;
            }
            // A failed read counts as no stored subtitles; they are then built if they can be.
            auto fetched = repository->fetchSubtitleData(videoId);
            read.stored = fetched ? fetched.value() : std::nullopt;
            if (read.stored || generates)
                read.global = GlobalSubtitleStyle::loadFromDatabase(*repository);
            return read;
        },
        [this, generation, video = *video, edits = m_styleEdits](const StoredSubtitles &read) {
            showSubtitles(generation, video, edits, read);
        });
}

void PlayerViewModel::showSubtitles(quint64 generation, const VideoItem &video, quint64 styleEdits,
                                    const StoredSubtitles &read)
{
    // Another video, or fresher subtitles of this one, came meanwhile.
    if (read.skipped || generation != m_subtitleGeneration || !m_currentVideo || m_currentVideo->id != video.id)
        return;
    // A style chosen after the read was asked for is newer than the one it found.
    const SubtitleStyle global = styleEdits == m_styleEdits ? read.global.value_or(m_subtitleStyle) : m_subtitleStyle;
    if (read.stored) {
        // Stored subtitles are shown in the current global style; the stored row keeps its own.
        log(lcApp(), QStringLiteral("🗄️ [PlayerViewModel] 从数据库加载字幕数据:"));
        log(lcApp(), QStringLiteral("   数据库样式 - ") + styleLine(read.stored->style));
        log(lcApp(), QStringLiteral("📖 [PlayerViewModel] 数据库中的全局样式:"));
        log(lcApp(), QStringLiteral("   全局样式 - ") + styleLine(global));
        SubtitleData shown = *read.stored;
        shown.style = global;
        shown.createdAt = QDateTime::currentDateTime();
        setCurrentSubtitleData(shown);
        setSubtitleEnabled(read.stored->isEnabled);
        setSubtitleStyle(global);
        log(lcApp(), QStringLiteral("✅ [PlayerViewModel] 已更新字幕数据为用户的自定义样式"));
        return;
    }
    if (!hasTranscriptContent(video)) {
        log(lcApp(), QStringLiteral("ℹ️ [PlayerViewModel] 视频无转录内容，不生成字幕数据"));
        setCurrentSubtitleData(std::nullopt);
        setSubtitleEnabled(false);
        return;
    }

    log(lcApp(), QStringLiteral("📝 [PlayerViewModel] 即时生成字幕数据:"));
    log(lcApp(), QStringLiteral("   使用的样式 - ") + styleLine(m_subtitleStyle));
    if (global.fontColor != m_subtitleStyle.fontColor || global.backgroundColor != m_subtitleStyle.backgroundColor) {
        warn(lcApp(),
             QStringLiteral("⚠️ [PlayerViewModel] PlayerViewModel 样式已过期，更新为最新用户样式"));
        setSubtitleStyle(global);
    }
    const QUuid videoId = video.id;
    // Built on a pool thread; handed to this thread before this object is looked at.
    onResult(this, m_subtitleService->generateSubtitles(*video.transcript, videoId, global),
             [this, generation, videoId](const SubtitleResult &result) {
                 // A result for a video that is no longer current, or overtaken by newer data, is dropped.
                 if (generation != m_subtitleGeneration || !m_currentVideo || m_currentVideo->id != videoId)
                     return;
                 if (result.ok()) {
                     setCurrentSubtitleData(result.value());
                     setSubtitleEnabled(result.value().isEnabled);
                     log(lcApp(), QStringLiteral("✅ [PlayerViewModel] 字幕数据生成成功"));
                 } else {
                     warn(lcApp(), QStringLiteral("❌ [PlayerViewModel] 字幕生成失败: ") + result.error().description());
                     setCurrentSubtitleData(std::nullopt);
                     setSubtitleEnabled(false);
                 }
             });
}

void PlayerViewModel::toggleSubtitles()
{
    if (!m_currentSubtitleData)
        setShowSubtitlePanel(true);
    else
        setSubtitleEnabled(!m_subtitleEnabled);
}

QFuture<std::optional<QString>> PlayerViewModel::updateSubtitleStyle(const SubtitleStyle &style)
{
    log(lcApp(), QStringLiteral("🔄 [PlayerViewModel] 更新字幕样式:"));
    log(lcApp(), QStringLiteral("   新样式 - ") + styleLine(style));
    ++m_styleEdits;
    setSubtitleStyle(style);
    if (m_currentSubtitleData) {
        SubtitleData restyled = *m_currentSubtitleData;
        restyled.style = style;
        restyled.createdAt = QDateTime::currentDateTime();
        setCurrentSubtitleData(restyled);
    }
    return onResult(this, GlobalSubtitleStyle::saveInOrder(style, m_subtitleRepository, m_databaseQueue),
                    [](const std::optional<QString> &failure) {
                        if (failure)
                            warn(lcApp(), QStringLiteral("❌ [PlayerViewModel] 保存字幕样式到数据库失败: ") + *failure);
                        else
                            log(lcApp(), QStringLiteral("✅ [PlayerViewModel] 字幕样式已保存到数据库"));
                        return failure;
                    });
}

void PlayerViewModel::updateSubtitleStyle(int fontPointSize, const QString &fontColor, const QString &backgroundColor)
{
    SubtitleStyle style = m_subtitleStyle;
    for (const auto size : allCases<SubtitleStyle::FontSize>()) {
        if (pointSize(size) == fontPointSize)
            style.fontSize = size;
    }
    style.fontColor = fontColor;
    style.backgroundColor = backgroundColor;
    updateSubtitleStyle(style);
}

void PlayerViewModel::saveSubtitleStyleToUserDefaults(const SubtitleStyle &style)
{
    QSettings().setValue(QString::fromLatin1(savedStyleKey),
                         QJsonDocument(style.toJson()).toJson(QJsonDocument::Compact));
}

void PlayerViewModel::saveSubtitleStyleToUserDefaults()
{
    saveSubtitleStyleToUserDefaults(m_subtitleStyle);
}

void PlayerViewModel::handleNotification(const QString &name, const QVariant &object)
{
    // Another kind of object under this name is not ours to interpret.
    if (name != subtitleDataGeneratedNotification
        || object.metaType() != QMetaType::fromType<SubtitleDataNotification>())
        return;
    const auto notification = object.value<SubtitleDataNotification>();
    if (!m_currentVideo || m_currentVideo->id != notification.videoId)
        return;
    ++m_subtitleGeneration; // fresher than any generation still running
    log(lcApp(), QStringLiteral("🎬 接收到字幕生成通知，视频: ") + m_currentVideo->title);
    setCurrentSubtitleData(notification.subtitleData);
    setSubtitleEnabled(notification.subtitleData.isEnabled);
    ++m_styleEdits;
    setSubtitleStyle(notification.subtitleData.style);
}

void PlayerViewModel::retryLoad()
{
    if (!m_failedLoad)
        return;
    const VideoItem video = *m_failedLoad;
    loadVideo(video);
}

} // namespace kv
