#include "app/PlayerSubtitles.h"

#include "app/Assign.h"

#include "database/AppDatabase.h"
#include "database/SubtitleRepository.h"
#include "model/Deliver.h"
#include "model/Log.h"
#include "model/NotificationCenter.h"
#include "model/Transcript.h"

#include <QJsonDocument>
#include <QSettings>
#include <QTimer>

#include <algorithm>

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

PlayerSubtitles::PlayerSubtitles(std::shared_ptr<SubtitleRepositoryProtocol> subtitleRepository,
                                 DatabaseQueue &databaseQueue, std::unique_ptr<SubtitleService> subtitleService,
                                 int styleRetryMs, QObject *parent)
    : QObject(parent)
    , m_subtitleRepository(std::move(subtitleRepository))
    , m_subtitleService(std::move(subtitleService))
    , m_subtitleReads(std::make_unique<LatestRequest>())
    , m_styleRetryMs(styleRetryMs)
    , m_nextStyleRetryMs(styleRetryMs)
    , m_databaseQueue(databaseQueue)
{
    loadStoredStyle();
    connect(&NotificationCenter::instance(), &NotificationCenter::posted, this,
            [this](const QString &name, const QVariant &object) { handleNotification(name, object); });
}

PlayerSubtitles::~PlayerSubtitles() = default;

void PlayerSubtitles::loadStoredStyle()
{
    const quint64 edits = m_styleEdits;
    m_databaseQueue.deliver(
        this, [repository = m_subtitleRepository] { return GlobalSubtitleStyle::readFromDatabase(*repository); },
        [this, edits](const std::optional<SubtitleStyle> &stored) {
            // An edit made while the read waited is newer than the stored style.
            if (edits != m_styleEdits)
                return;
            if (!stored)
                return readStyleAgain();
            log(lcApp(), QStringLiteral("   从数据库加载字幕样式:"));
            log(lcApp(), QStringLiteral("   ") + styleLine(*stored));
            takeStoredStyle(*stored);
        });
}

void PlayerSubtitles::readStyleAgain()
{
    if (std::exchange(m_styleRetryQueued, true))
        return;
    warn(lcApp(),
         QStringLiteral("⚠️ [PlayerViewModel] 字幕样式暂时无法读取，%1 秒后重新读取")
             .arg(m_nextStyleRetryMs / 1000.0));
    QTimer::singleShot(m_nextStyleRetryMs, this, [this] {
        m_styleRetryQueued = false;
        loadStoredStyle();
    });
    // A file that stays unreadable (damaged) is asked ever less often, at most once a minute.
    m_nextStyleRetryMs = std::min(m_nextStyleRetryMs * 2, 60000);
}

void PlayerSubtitles::takeStoredStyle(const SubtitleStyle &stored)
{
    m_nextStyleRetryMs = m_styleRetryMs;
    setSubtitleStyle(stored);
    // Subtitles are shown in the global style.
    if (m_currentSubtitleData) {
        SubtitleData restyled = *m_currentSubtitleData;
        restyled.style = stored;
        setCurrentSubtitleData(restyled);
    }
}

void PlayerSubtitles::setSubtitleEnabled(bool enabled)
{
    if (assign(m_subtitleEnabled, enabled))
        emit subtitleEnabledChanged();
}

void PlayerSubtitles::setSubtitleStyle(const SubtitleStyle &style)
{
    log(lcApp(), QStringLiteral("🔄 [PlayerViewModel] subtitleStyle 属性被设置:"));
    log(lcApp(), QStringLiteral("   新样式 - ") + styleLine(style));
    m_subtitleStyle = style;
    emit subtitleStyleChanged();
}

void PlayerSubtitles::setShowSubtitlePanel(bool show)
{
    if (assign(m_showSubtitlePanel, show))
        emit showSubtitlePanelChanged();
}

void PlayerSubtitles::setShowSubtitleColorPanel(bool show)
{
    if (assign(m_showSubtitleColorPanel, show))
        emit showSubtitleColorPanelChanged();
}

void PlayerSubtitles::setCurrentSubtitleData(std::optional<SubtitleData> data)
{
    m_currentSubtitleData = std::move(data);
    emit currentSubtitleDataChanged();
}

// What the database holds for one video's subtitles, read in one go on its thread.
struct PlayerSubtitles::StoredSubtitles
{
    bool skipped = false; // a newer load made the read pointless before it ran
    std::optional<SubtitleData> stored;
    bool globalRead = false; // the global style was asked for
    std::optional<SubtitleStyle> global; // read when there is something to show in it; none when it failed
};

void PlayerSubtitles::follow(const std::optional<VideoItem> &video)
{
    m_video = video;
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
            if (read.stored || generates) {
                read.globalRead = true;
                read.global = GlobalSubtitleStyle::readFromDatabase(*repository);
            }
            return read;
        },
        [this, generation, video = *video, edits = m_styleEdits](const StoredSubtitles &read) {
            showSubtitles(generation, video, edits, read);
        });
}

void PlayerSubtitles::showSubtitles(quint64 generation, const VideoItem &video, quint64 styleEdits,
                                    const StoredSubtitles &read)
{
    // Another video, or fresher subtitles of this one, came meanwhile.
    if (read.skipped || generation != m_subtitleGeneration || !holds(video.id))
        return;
    // A style chosen after the read was asked for is newer than the one it found. One that
    // could not be read leaves the style shown as it is (never the default in its place) and
    // is read again.
    if (read.globalRead && !read.global && styleEdits == m_styleEdits)
        readStyleAgain();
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
                 if (generation != m_subtitleGeneration || !holds(videoId))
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

void PlayerSubtitles::toggleSubtitles()
{
    if (!m_currentSubtitleData)
        setShowSubtitlePanel(true);
    else
        setSubtitleEnabled(!m_subtitleEnabled);
}

QFuture<std::optional<QString>> PlayerSubtitles::updateSubtitleStyle(const SubtitleStyle &style)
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
                    [this](const std::optional<QString> &failure) {
                        if (failure) {
                            warn(lcApp(), QStringLiteral("❌ [PlayerViewModel] 保存字幕样式到数据库失败: ") + *failure);
                            emit styleSaveFailed(*failure);
                        } else {
                            log(lcApp(), QStringLiteral("✅ [PlayerViewModel] 字幕样式已保存到数据库"));
                        }
                        return failure;
                    });
}

void PlayerSubtitles::saveSubtitleStyleToSettings(const SubtitleStyle &style)
{
    QSettings().setValue(QString::fromLatin1(savedStyleKey),
                         QJsonDocument(style.toJson()).toJson(QJsonDocument::Compact));
}

void PlayerSubtitles::handleNotification(const QString &name, const QVariant &object)
{
    // Another kind of object under this name is not ours to interpret.
    if (name != subtitleDataGeneratedNotification
        || object.metaType() != QMetaType::fromType<SubtitleDataNotification>())
        return;
    const auto notification = object.value<SubtitleDataNotification>();
    if (!holds(notification.videoId))
        return;
    ++m_subtitleGeneration; // fresher than any generation still running
    log(lcApp(), QStringLiteral("🎬 接收到字幕生成通知，视频: ") + m_video->title);
    setCurrentSubtitleData(notification.subtitleData);
    setSubtitleEnabled(notification.subtitleData.isEnabled);
    ++m_styleEdits;
    setSubtitleStyle(notification.subtitleData.style);
}

} // namespace kv
