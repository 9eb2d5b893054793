#pragma once

#include "app/PlayerViewModel.h"
#include "model/Subtitle.h"
#include "model/SubtitleService.h"
#include "model/SubtitleStyleStore.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace kv {

// The state of the subtitle line drawn over the video: which cue is on screen, the
// targets of its fade and scale, and the style it is drawn in. It follows a player's
// time, subtitles and on/off switch, or inputs set directly.
//
// A new cue fades the old line out and shows the new text `stepDelay` ms later. That
// delayed step only applies while its cue is still the current one, so a cue followed
// quickly by a gap cannot bring the old line back.
class SubtitleOverlayModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(kv::PlayerViewModel *player READ player WRITE setPlayer NOTIFY playerChanged)
    // Where the saved global style is read while no player is set (with one, the player's
    // style is read: every editor writes it); without either the default counts as saved.
    Q_PROPERTY(kv::SubtitleStyleStore *styleStore READ styleStore WRITE setStyleStore NOTIFY styleStoreChanged)
    Q_PROPERTY(QString displayText READ displayText NOTIFY displayTextChanged)
    Q_PROPERTY(double opacity READ opacity NOTIFY opacityChanged)
    Q_PROPERTY(double textScale READ textScale NOTIFY textScaleChanged)
    Q_PROPERTY(bool isVisible READ isVisible NOTIFY isVisibleChanged)
    Q_PROPERTY(bool showsBlock READ showsBlock NOTIFY showsBlockChanged)
    Q_PROPERTY(int fontPointSize READ fontPointSize NOTIFY styleChanged)
    Q_PROPERTY(QString fontColor READ fontColor NOTIFY styleChanged)
    Q_PROPERTY(QString backgroundColor READ backgroundColor NOTIFY styleChanged)
    Q_PROPERTY(int stepDelay READ stepDelay WRITE setStepDelay NOTIFY stepDelayChanged)

public:
    // Where the styles come from for a host with neither a player nor a store: the saved
    // global style, and the one being edited right now, whose font size a style announcement
    // goes with.
    struct StyleSource
    {
        std::function<SubtitleStyle()> saved;
        std::function<SubtitleStyle()> live;
    };

    // Looks cues up with the player's subtitle service.
    explicit SubtitleOverlayModel(QObject *parent = nullptr);
    // For a host without a player: its own cue lookup and style source.
    SubtitleOverlayModel(std::unique_ptr<SubtitleService> service, StyleSource styles, QObject *parent = nullptr);
    ~SubtitleOverlayModel() override;

    PlayerViewModel *player() const { return m_player; }
    // Follows the player's playback time, subtitle data and subtitle switch.
    void setPlayer(PlayerViewModel *player);

    SubtitleStyleStore *styleStore() const { return m_styleStore; }
    void setStyleStore(SubtitleStyleStore *store);

    void setSubtitleData(const std::optional<SubtitleData> &data);
    void setCurrentTime(double seconds);
    void setVisible(bool visible);

    // The overlay came on screen: reads the saved style, then looks the cue up.
    Q_INVOKABLE void appear();

    QString displayText() const { return m_displayText; }
    double opacity() const { return m_opacity; }
    double textScale() const { return m_textScale; }
    bool isVisible() const { return m_isVisible; }
    bool showsBlock() const { return m_isVisible && !m_displayText.isEmpty(); }
    int fontPointSize() const { return pointSize(m_currentStyle.fontSize); }
    QString fontColor() const { return m_currentStyle.fontColor; }
    QString backgroundColor() const { return m_currentStyle.backgroundColor; }
    const std::optional<SubtitleCue> &currentCue() const { return m_currentCue; }
    int stepDelay() const { return m_stepDelay; }
    void setStepDelay(int milliseconds);

signals:
    void playerChanged();
    void styleStoreChanged();
    void displayTextChanged();
    void opacityChanged();
    void textScaleChanged();
    void isVisibleChanged();
    void showsBlockChanged();
    void styleChanged();
    void stepDelayChanged();
    // The delayed step put a cue's text on screen (the view starts its enlargement here).
    void cueApplied();

private:
    void updateCurrentCue();
    void updateVisibility();
    void updateCurrentStyle();
    void handleStyleChange(const QVariantMap &userInfo);
    void applyCue(const SubtitleCue &cue);
    void setDisplayText(const QString &text);
    void setOpacity(double value);
    void setTextScale(double value);
    void setCurrentStyle(const SubtitleStyle &style);
    void logInputs() const;
    void followPlayer();

    QPointer<PlayerViewModel> m_player;
    QList<QMetaObject::Connection> m_playerConnections;
    std::unique_ptr<SubtitleService> m_service;
    QPointer<SubtitleStyleStore> m_styleStore;
    StyleSource m_styles;

    std::optional<SubtitleData> m_data;
    double m_currentTime = 0;
    bool m_isVisible = false;
    bool m_appeared = false;

    std::optional<SubtitleCue> m_currentCue;
    QString m_displayText;
    double m_opacity = 0;
    double m_textScale = 1.0;
    SubtitleStyle m_currentStyle;
    bool m_styleFromData = false;
    int m_stepDelay = 150;
};

} // namespace kv
