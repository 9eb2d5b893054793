/*
 * Turns subtitle data, playback time, an on/off switch and a style into what the subtitle line
 * shows. The setters store their input at once, but cue lookups wait for appear(); after it, new
 * data or a new time leads to updateCurrentCue(), which clears the line in a gap or starts a
 * delayed applyCue() for a new cue. m_currentCue joins the two: it is set at lookup, so it runs
 * ahead of m_displayText during the delay. The style travels separately, from the player, the
 * first data, appear() or a notification, and ends in setCurrentStyle().
 */
#include "views/main/SubtitleOverlayModel.h"

#include "app/Assign.h"
#include "app/PlayerViewModel.h"
#include "model/Log.h"
#include "model/NotificationCenter.h"

#include <QLocale>
#include <QTimer>

#include <cmath>

namespace kv {

SubtitleOverlayModel::SubtitleOverlayModel(QObject *parent)
    : SubtitleOverlayModel(nullptr, StyleSource(), parent)
{ }

// A null `service` leaves lookups to the player's, and empty functions in `styles` are skipped
// when a style is resolved, so the other constructor can pass both empty.
SubtitleOverlayModel::SubtitleOverlayModel(std::unique_ptr<SubtitleService> service, StyleSource styles,
                                           QObject *parent)
    : QObject(parent)
    , m_service(std::move(service))
    , m_styles(std::move(styles))
{
    connect(&NotificationCenter::instance(), &NotificationCenter::posted, this,
            [this](const QString &name, const QVariant &, const QVariantMap &userInfo) {
                if (name == subtitleStyleDidChangeNotification)
                    handleStyleChange(userInfo);
            });
}

SubtitleOverlayModel::~SubtitleOverlayModel() = default;

// The old player's connections go first; left in place, its signals would still run these lambdas,
// which read m_player and so the new player. Null only stops the following: data, time and switch
// keep their last values.
void SubtitleOverlayModel::setPlayer(PlayerViewModel *player)
{
    if (!assign(m_player, player))
        return;
    for (const auto &connection : std::as_const(m_playerConnections))
        disconnect(connection);
    m_playerConnections.clear();
    if (player) {
        m_playerConnections = {
            connect(player, &PlayerViewModel::currentTimeChanged, this,
                    [this] { setCurrentTime(m_player->currentTime()); }),
            connect(player, &PlayerViewModel::currentSubtitleDataChanged, this,
                    [this] { setSubtitleData(m_player->currentSubtitleData()); }),
            connect(player, &PlayerViewModel::subtitleEnabledChanged, this,
                    [this] { setVisible(m_player->subtitleEnabled()); }),
            // The player's style is the one every editor writes: the line follows it.
            connect(player, &PlayerViewModel::subtitleStyleChanged, this,
                    [this] {
                        if (m_appeared)
                            setCurrentStyle(m_player->subtitleStyle());
                    }),
        };
        followPlayer();
    }
    emit playerChanged();
}

void SubtitleOverlayModel::followPlayer()
{
    // Before appearing these only store the inputs; appear() then acts on them.
    setSubtitleData(m_player->currentSubtitleData());
    setCurrentTime(m_player->currentTime());
    setVisible(m_player->subtitleEnabled());
}

void SubtitleOverlayModel::setStyleStore(SubtitleStyleStore *store)
{
    if (!assign(m_styleStore, store))
        return;
    emit styleStoreChanged();
}

void SubtitleOverlayModel::setStepDelay(int milliseconds)
{
    if (assign(m_stepDelay, milliseconds))
        emit stepDelayChanged();
}

// The first data to arrive also sets the style; later data leaves it alone, so an edit made
// meanwhile survives a change of subtitles. A style taken before appear() lasts only until
// appear() resolves the saved one.
void SubtitleOverlayModel::setSubtitleData(const std::optional<SubtitleData> &data)
{
    m_data = data;
    if (m_data && !m_styleFromData) {
        m_styleFromData = true;
        setCurrentStyle(m_data->style);
    }
    if (!m_appeared)
        return;
    logInputs();
    // New data while paused must not keep the old video's line on screen.
    updateCurrentCue();
}

void SubtitleOverlayModel::setCurrentTime(double seconds)
{
    if (assign(m_currentTime, seconds) && m_appeared)
        updateCurrentCue();
}

void SubtitleOverlayModel::setVisible(bool visible)
{
    // Taken before the switch changes, to tell a real change of showsBlock(): with no text,
    // switching on leaves it false and its signal unsent.
    const bool showed = showsBlock();
    if (!assign(m_isVisible, visible))
        return;
    emit isVisibleChanged();
    if (showed != showsBlock())
        emit showsBlockChanged();
    if (m_appeared)
        updateVisibility();
}

// Acts once, however often it is called. The style is resolved before the lookup, so the first cue
// is drawn in the saved style.
void SubtitleOverlayModel::appear()
{
    if (m_appeared)
        return;
    m_appeared = true;
    logInputs();
    updateCurrentStyle();
    updateCurrentCue();
}

// Once on appearance and on new data, not on every tick of the playback time.
void SubtitleOverlayModel::logInputs() const
{
    const SubtitleStyle style = m_data ? m_data->style : m_currentStyle;
    log(lcViews(), QStringLiteral("🎬 [SubtitleOverlayView] 初始化:"));
    log(lcViews(),
        QStringLiteral("   传入样式 - 字体颜色: %1, 背景颜色: %2").arg(style.fontColor, style.backgroundColor));
    // A double's shortest form, with ".0" on a whole number (133.0, 12.25).
    QString time = QString::number(m_currentTime, 'g', QLocale::FloatingPointShortest);
    if (!time.contains(u'.') && !time.contains(u'e') && std::isfinite(m_currentTime))
        time += QStringLiteral(".0");
    log(lcViews(), QStringLiteral("   当前时间: %1, 可见性: %2").arg(time, boolText(m_isVisible)));
}

// Runs on each new time, so the early returns matter: the same cue found again, or a gap after a
// gap, starts no second fade. With the default delay of 150 ms, a new cue sets opacity 0 at once,
// leaves the old text in place while it fades and shows its own 150 ms later; a gap clears both
// immediately.
void SubtitleOverlayModel::updateCurrentCue()
{
    std::optional<SubtitleCue> found;
    // The service given to the constructor wins over the player's; with neither, or without data,
    // nothing is found and the line is cleared.
    const SubtitleService *service = m_service ? m_service.get() : m_player ? &m_player->subtitleService() : nullptr;
    if (m_data && service)
        found = service->cue(m_currentTime, *m_data);
    if (!found && !m_currentCue)
        return;
    if (found && m_currentCue && *found == *m_currentCue)
        return;
    m_currentCue = found;
    if (!found) {
        setOpacity(0);
        setDisplayText(QString());
        return;
    }
    setOpacity(0);
    const SubtitleCue cue = *found;
    // The step keeps its own copy of the cue to compare with m_currentCue later; `this` as context
    // drops it if the model is destroyed first.
    QTimer::singleShot(m_stepDelay, this, [this, cue] { applyCue(cue); });
}

void SubtitleOverlayModel::applyCue(const SubtitleCue &cue)
{
    // A later lookup found another cue or a gap: this step is out of date.
    if (!m_currentCue || !(*m_currentCue == cue))
        return;
    setDisplayText(cue.text);
    // Goes to 1.05 and back within this one call, so a directly connected cueApplied slot sees the
    // enlarged value while the model rests at 1.0.
    setTextScale(1.05);
    setOpacity(1);
    emit cueApplied();
    setTextScale(1.0);
}

void SubtitleOverlayModel::updateVisibility()
{
    setOpacity(m_isVisible && !m_displayText.isEmpty() ? 1 : 0);
}

// Works before appear() too. Both colours must be strings; otherwise the post's content is ignored
// and the style is resolved from its usual sources.
void SubtitleOverlayModel::handleStyleChange(const QVariantMap &userInfo)
{
    log(lcViews(), QStringLiteral("🔔 [SubtitleOverlayView] 收到字幕样式变化通知"));
    const QVariant font = userInfo.value(QStringLiteral("fontColor"));
    const QVariant background = userInfo.value(QStringLiteral("backgroundColor"));
    if (font.typeId() == QMetaType::QString && background.typeId() == QMetaType::QString) {
        log(lcViews(), QStringLiteral("📥 [SubtitleOverlayView] 使用通知中的样式数据"));
        // The announcement names the colours only; the size goes with the style being edited.
        const SubtitleStyle live = m_player ? m_player->subtitleStyle()
            : m_styles.live                 ? m_styles.live()
                                            : m_currentStyle;
        // With a live size of large, a post of #FFFF00 on #000000 gives large in those colours,
        // whatever size was shown before.
        setCurrentStyle({live.fontSize, font.toString(), background.toString()});
        log(lcViews(), QStringLiteral("✅ [SubtitleOverlayView] 样式已更新 (通过通知)"));
        return;
    }
    updateCurrentStyle();
}

void SubtitleOverlayModel::updateCurrentStyle()
{
    // With a player its style is the saved one as edited (the store is read only without one).
    const SubtitleStyle loaded = m_player ? m_player->subtitleStyle()
        : m_styleStore                    ? m_styleStore->load()
        : m_styles.saved                  ? m_styles.saved()
                                          : SubtitleStyle::defaultStyle();
    log(lcViews(), QStringLiteral("🎨 [SubtitleOverlayView] updateCurrentStyle 被调用:"));
    log(lcViews(),
        QStringLiteral("   旧样式 - 字体颜色: %1, 背景颜色: %2")
            .arg(m_currentStyle.fontColor, m_currentStyle.backgroundColor));
    log(lcViews(),
        QStringLiteral("   新样式 - 字体颜色: %1, 背景颜色: %2").arg(loaded.fontColor, loaded.backgroundColor));
    if (loaded.fontColor != m_currentStyle.fontColor || loaded.backgroundColor != m_currentStyle.backgroundColor
        || loaded.fontSize != m_currentStyle.fontSize) {
        setCurrentStyle(loaded);
        log(lcViews(), QStringLiteral("✅ [SubtitleOverlayView] 样式已更新"));
        return;
    }
    log(lcViews(), QStringLiteral("ℹ️ [SubtitleOverlayView] 样式无变化，跳过更新"));
}

void SubtitleOverlayModel::setDisplayText(const QString &text)
{
    const bool showed = showsBlock();
    if (!assign(m_displayText, text))
        return;
    emit displayTextChanged();
    if (showed != showsBlock())
        emit showsBlockChanged();
}

void SubtitleOverlayModel::setOpacity(double value)
{
    if (assign(m_opacity, value))
        emit opacityChanged();
}

void SubtitleOverlayModel::setTextScale(double value)
{
    if (assign(m_textScale, value))
        emit textScaleChanged();
}

void SubtitleOverlayModel::setCurrentStyle(const SubtitleStyle &style)
{
    if (style.fontSize == m_currentStyle.fontSize && style.fontColor == m_currentStyle.fontColor
        && style.backgroundColor == m_currentStyle.backgroundColor)
        return;
    m_currentStyle = style;
    emit styleChanged();
}

} // namespace kv
