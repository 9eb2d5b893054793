/*
 * Edits one subtitle style, which lives in the player when there is one and in m_ownStyle
 * otherwise. With subtitles on, picker, preset and size calls go through updateStyle(), which
 * fills in the unchanged fields, to saveAndAnnounce(), which writes the style, starts a save and
 * posts the change. A written style comes back through styleWritten(), which refreshes the pickers
 * and saves a size it has not seen. Two members keep that loop from feeding itself: m_lastSize
 * takes the new size before the panel's own write, and m_updatingFromPicker holds the pickers
 * still after a pick. Save results arrive separately in saveFinished().
 */
#include "views/main/SubtitleStylePanelModel.h"

#include "app/Assign.h"
#include "app/PlayerViewModel.h"
#include "model/Deliver.h"
#include "model/Enum.h"
#include "model/Log.h"
#include "model/NotificationCenter.h"
#include "model/TextTable.h"

#include <QCoreApplication>

namespace kv {

namespace {

// Fixed labels, the same in every interface language.
const char *sizeLabel(SubtitleStyle::FontSize size)
{
    using F = SubtitleStyle::FontSize;
    switch (size) {
    case F::xsmall:
        return "极小";
    case F::small:
        return "小";
    case F::medium:
        return "中";
    case F::large:
        return "大";
    case F::xlarge:
        return "加大";
    case F::xxlarge:
        return "特大";
    case F::xxxlarge:
        return "超大";
    case F::huge:
        break;
    }
    return "极大";
}

// Reverses pointSize() by trying each size, so the two cannot disagree. Points that belong to no
// size give nullopt, and the callers then do nothing.
std::optional<SubtitleStyle::FontSize> sizeForPoints(int points)
{
    for (const auto size : allCases<SubtitleStyle::FontSize>()) {
        if (pointSize(size) == points)
            return size;
    }
    return std::nullopt;
}

QString orNil(const std::optional<QString> &text)
{
    return text.value_or(QStringLiteral("nil"));
}

} // namespace

// The position here is the index applyPreset() takes. Colours are #RRGGBB or #RRGGBBAA with the
// opacity last: 80 is 128/255, about half, and CC is 204/255, or 80 %.
const std::array<SubtitleStylePanelModel::Preset, 8> SubtitleStylePanelModel::presetTable{{
    {"subtitle.theme_dark", "#FFFFFF", "#00000080"},
    {"subtitle.theme_light", "#000000", "#FFFFFF80"},
    {"subtitle.theme_eye_care", "#CCFFCC", "#003300CC"},
    {"subtitle.theme_classic", "#000000", "#FFFF99"},
    {"subtitle.theme_blue", "#FFFFFF", "#003366CC"},
    {"subtitle.theme_purple", "#FFFFFF", "#330066CC"},
    {"subtitle.theme_fresh", "#003366", "#E6F3FFCC"},
    {"subtitle.theme_high_contrast", "#FFFF00", "#000000"},
}};

SubtitleStylePanelModel::SubtitleStylePanelModel(QObject *parent)
    : SubtitleStylePanelModel(Saver(), parent)
{ }

SubtitleStylePanelModel::SubtitleStylePanelModel(Saver saver, QObject *parent)
    : QObject(parent)
    , m_save(std::move(saver))
{
    m_confirmationTimer.setSingleShot(true);
    m_confirmationTimer.setInterval(2000);
    connect(&m_confirmationTimer, &QTimer::timeout, this, [this] {
        m_showSaveConfirmation = false;
        emit saveStateChanged();
    });
    m_lastSize = m_ownStyle.fontSize;
    syncPickers();
}

void SubtitleStylePanelModel::setPlayer(PlayerViewModel *player)
{
    if (!assign(m_player, player))
        return;
    disconnect(m_playerStyle);
    disconnect(m_playerEnabled);
    if (player) {
        m_playerStyle =
            connect(player, &PlayerViewModel::subtitleStyleChanged, this, &SubtitleStylePanelModel::styleWritten);
        m_playerEnabled = connect(player, &PlayerViewModel::subtitleEnabledChanged, this,
                                  &SubtitleStylePanelModel::subtitleEnabledChanged);
    }
    // The new player's size counts as already seen: after a move from medium to a player at large,
    // the next styleWritten() must not take large for an edit and save it.
    m_lastSize = style().fontSize;
    syncPickers();
    emit playerChanged();
    emit styleChanged();
    emit subtitleEnabledChanged();
}

void SubtitleStylePanelModel::setStyleStore(SubtitleStyleStore *store)
{
    if (!assign(m_styleStore, store))
        return;
    emit styleStoreChanged();
}

bool SubtitleStylePanelModel::subtitleEnabled() const
{
    return m_player ? m_player->subtitleEnabled() : m_ownEnabled;
}

// With a player the change signal is the player's own, forwarded by setPlayer(); emitting here as
// well would send it twice.
void SubtitleStylePanelModel::setSubtitleEnabled(bool enabled)
{
    if (m_player) {
        m_player->setSubtitleEnabled(enabled);
        return;
    }
    if (assign(m_ownEnabled, enabled))
        emit subtitleEnabledChanged();
}

SubtitleStyle SubtitleStylePanelModel::style() const
{
    return m_player ? m_player->subtitleStyle() : m_ownStyle;
}

void SubtitleStylePanelModel::setStyle(const SubtitleStyle &style)
{
    if (m_player) {
        m_player->setSubtitleStyle(style); // comes back through styleWritten
        return;
    }
    m_ownStyle = style;
    styleWritten();
}

// Whoever wrote the style: the pickers follow it, and a new size is saved and announced.
void SubtitleStylePanelModel::styleWritten()
{
    syncPickers();
    emit styleChanged();
    const SubtitleStyle current = style();
    if (current.fontSize == m_lastSize)
        return;
    // Recorded even with subtitles off, so that a later write does not save this change after all.
    // updateStyle() without values saves the style as it stands; the write it makes comes back
    // here with the size already equal and stops, so the recursion goes one level deep.
    m_lastSize = current.fontSize;
    if (subtitleEnabled())
        updateStyle(std::nullopt, std::nullopt);
}

// Skipped while a pick settles, because the style's text holds 8 bits per channel and a colour
// read back from it could differ slightly from the one picked.
void SubtitleStylePanelModel::syncPickers()
{
    // Right after a pick the picker keeps the colour the user chose.
    if (m_updatingFromPicker)
        return;
    const SubtitleStyle current = style();
    const QColor font = colorFromHex(current.fontColor);
    const QColor background = colorFromHex(current.backgroundColor);
    // Both stored, even when the first already changed.
    if (assign(m_pickerFont, font) | assign(m_pickerBackground, background))
        emit pickerColorsChanged();
}

void SubtitleStylePanelModel::setConfirmationDuration(int milliseconds)
{
    if (milliseconds == confirmationDuration())
        return;
    // If the mark is showing, the running timer starts over with the new length, counted from now.
    m_confirmationTimer.setInterval(milliseconds);
    emit confirmationDurationChanged();
}

QVariantList SubtitleStylePanelModel::presets() const
{
    QVariantList list;
    for (const Preset &preset : presetTable) {
        list.append(QVariantMap{{QStringLiteral("key"), QString::fromUtf8(preset.key)},
                                {QStringLiteral("fontColor"), QString::fromUtf8(preset.fontColor)},
                                {QStringLiteral("backgroundColor"), QString::fromUtf8(preset.backgroundColor)}});
    }
    return list;
}

QVariantList SubtitleStylePanelModel::fontSizes() const
{
    QVariantList list;
    for (const auto size : allCases<SubtitleStyle::FontSize>()) {
        list.append(QVariantMap{{QStringLiteral("points"), pointSize(size)},
                                {QStringLiteral("label"), QString::fromUtf8(sizeLabel(size))}});
    }
    return list;
}

QString SubtitleStylePanelModel::presetShortText()
{
    return systemText("subtitle.short");
}

// Does nothing for the size already in use, while selectFontSize() saves it again.
void SubtitleStylePanelModel::chooseFontSize(int points)
{
    const auto size = sizeForPoints(points);
    if (!size || *size == style().fontSize)
        return;
    if (subtitleEnabled()) {
        selectFontSize(points);
        return;
    }
    // With subtitles off the size is only written, as the size watcher would leave it.
    SubtitleStyle changed = style();
    changed.fontSize = *size;
    // Set before the write, so the styleWritten() it leads to finds no new size.
    m_lastSize = *size;
    setStyle(changed);
}

void SubtitleStylePanelModel::selectFontSize(int points)
{
    const auto size = sizeForPoints(points);
    if (!size)
        return;
    updateStyle(std::nullopt, std::nullopt, *size);
}

void SubtitleStylePanelModel::applyPreset(int index)
{
    if (index < 0 || index >= int(presetTable.size()))
        return;
    const Preset &preset = presetTable[size_t(index)];
    // A preset changes the colours only; the size stays.
    updateStyle(QString::fromUtf8(preset.fontColor), QString::fromUtf8(preset.backgroundColor));
}

// Compares the colour texts exactly, letter case included, and leaves the font size out. No two
// presets share both texts, so at most one index gives true.
bool SubtitleStylePanelModel::isPresetSelected(int index) const
{
    if (index < 0 || index >= int(presetTable.size()))
        return false;
    const Preset &preset = presetTable[size_t(index)];
    const SubtitleStyle current = style();
    return current.fontColor == QString::fromUtf8(preset.fontColor)
        && current.backgroundColor == QString::fromUtf8(preset.backgroundColor);
}

void SubtitleStylePanelModel::pickFontColor(const QColor &color)
{
    pickColor(color, true);
}

void SubtitleStylePanelModel::pickBackgroundColor(const QColor &color)
{
    pickColor(color, false);
}

void SubtitleStylePanelModel::pickColor(const QColor &color, bool font)
{
    // The written text keeps the opacity the picker offers ("#rrggbbaa" when not opaque).
    const QString hex = toHexString(color);
    log(lcViews(),
        font ? QStringLiteral("🎨 [SubtitleControlPanel] 文字颜色被改变:")
             : QStringLiteral("🎨 [SubtitleControlPanel] 背景颜色被改变:"));
    log(lcViews(), QStringLiteral("   新颜色: ") + hex);
    // Raised before updateStyle(), because the write can reach syncPickers() during that call. It
    // stays up for 100 ms to cover a style change that comes back later, and it holds both
    // pickers.
    m_updatingFromPicker = true;
    (font ? m_pickerFont : m_pickerBackground) = color;
    emit pickerColorsChanged();
    if (font)
        updateStyle(hex, std::nullopt);
    else
        updateStyle(std::nullopt, hex);
    QTimer::singleShot(100, this, [this, font] {
        m_updatingFromPicker = false;
        log(lcViews(),
            font ? QStringLiteral("🔄 [SubtitleControlPanel] 文字颜色更新完成")
                 : QStringLiteral("🔄 [SubtitleControlPanel] 背景颜色更新完成"));
    });
}

// An empty argument keeps the current value: from medium, #FFFFFF on #00000080, passing only
// #FF0000 as the font colour gives medium, #FF0000 on #00000080.
void SubtitleStylePanelModel::updateStyle(const std::optional<QString> &fontColor,
                                          const std::optional<QString> &backgroundColor,
                                          std::optional<SubtitleStyle::FontSize> fontSize, const char *failureKey)
{
    const SubtitleStyle current = style();
    log(lcViews(), QStringLiteral("🔄 [SubtitleControlPanel] updateStyle 被调用:"));
    log(lcViews(),
        QStringLiteral("   当前样式 - 字体颜色: %1, 背景颜色: %2").arg(current.fontColor, current.backgroundColor));
    log(lcViews(),
        QStringLiteral("   更新参数 - 字体颜色: %1, 背景颜色: %2").arg(orNil(fontColor), orNil(backgroundColor)));
    const SubtitleStyle changed{fontSize.value_or(current.fontSize), fontColor.value_or(current.fontColor),
                                backgroundColor.value_or(current.backgroundColor)};
    log(lcViews(),
        QStringLiteral("   新样式 - 字体颜色: %1, 背景颜色: %2").arg(changed.fontColor, changed.backgroundColor));
    saveAndAnnounce(changed, failureKey);
}

// Every edit ends here, once: with a player, its updateSubtitleStyle publishes and stores
// the style (the overlay reads it from there); without one, the panel keeps the style and
// saves it through its store.
void SubtitleStylePanelModel::saveAndAnnounce(const SubtitleStyle &style, const char *failureKey)
{
    // The size watcher must not take the panel's own size change for someone else's.
    m_lastSize = style.fontSize;
    log(lcViews(), QStringLiteral("💾 [SubtitleControlPanel] 开始保存到数据库"));
    // The outer optional is empty when there is nowhere to save, and then neither mark nor error
    // follows; the one inside the future holds the failure's text and is empty on success.
    std::optional<QFuture<std::optional<QString>>> saved;
    if (m_player) {
        saved = m_player->updateSubtitleStyle(style);
    } else {
        setStyle(style);
        if (m_save)
            saved = m_save(style);
        else if (m_styleStore)
            // In order, so that after quick edits the style kept is the one shown.
            saved = m_styleStore->saveInOrder(style);
    }
    if (saved) {
        // Copied because the result may come after the caller has returned, and a bare pointer
        // does not own its text.
        const QByteArray key(failureKey);
        onResult(this, *saved,
                 [this, key](const std::optional<QString> &failure) { saveFinished(failure, key.constData()); });
    }
    // Does not wait for the save: listeners get the new style even if storing it fails later.
    notifyStyleChange();
}

// Reads the style back instead of taking the one being saved, so with a player the player's
// current style is announced. The signal includes the size; the post has the colours only.
void SubtitleStylePanelModel::notifyStyleChange()
{
    const SubtitleStyle current = style();
    emit styleAnnounced(pointSize(current.fontSize), current.fontColor, current.backgroundColor);
    log(lcViews(), QStringLiteral("📢 [SubtitleControlPanel] 发送字幕样式变化通知"));
    NotificationCenter::instance().post(subtitleStyleDidChangeNotification, {},
                                        {{QStringLiteral("fontColor"), current.fontColor},
                                         {QStringLiteral("backgroundColor"), current.backgroundColor}});
}

void SubtitleStylePanelModel::saveFinished(const std::optional<QString> &failure, const char *failureKey)
{
    if (failure) {
        // An earlier save's mark comes down together with its timer, so mark and error are never
        // both up. The error stays until a later save succeeds.
        m_showSaveConfirmation = false;
        m_confirmationTimer.stop();
        m_showingSaveError = true;
        // A table without the text shows the key; the failure must still be named.
        const QString format = qtTrId(failureKey);
        // With no translation, a failure of "disk full" gives "subtitle.save_failed: disk full";
        // arg() on a text without %1 would drop the reason.
        m_saveErrorMessage =
            format.contains(QLatin1String("%1")) ? format.arg(*failure) : format + QStringLiteral(": ") + *failure;
    } else {
        m_showingSaveError = false;
        m_saveErrorMessage.clear();
        m_showSaveConfirmation = true;
        // Starting a running timer restarts it: at 2000 ms, saves that finish at 0 s and 1.5 s
        // hide the mark at 3.5 s.
        m_confirmationTimer.start();
    }
    emit saveStateChanged();
}

// Goes past updateStyle() because all three fields are replaced, and names its own failure text.
// resetFinished follows the write directly, without waiting for the save's result.
void SubtitleStylePanelModel::resetToDefault()
{
    saveAndAnnounce(SubtitleStyle::defaultStyle(), "subtitle.reset_failed");
    emit resetFinished();
}

} // namespace kv
