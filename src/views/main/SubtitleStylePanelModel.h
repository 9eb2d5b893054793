#pragma once

#include "app/PlayerViewModel.h"
#include "model/Color.h"
#include "model/Subtitle.h"
#include "model/SubtitleStyleStore.h"

#include <QColor>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>
#include <optional>

namespace kv {

// The subtitle style editor's state: the style being edited (the player's, or its own
// when no player is set), the presets and sizes, the colour pickers' colours and the
// saved mark. Every change is written back, saved and announced at once, each once: with
// a player through its updateSubtitleStyle, else through the store.
//
// The saved mark shows only after the save has succeeded; a failed save shows the
// failure instead. The mark hides 2 s after the last successful save.
class SubtitleStylePanelModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(kv::PlayerViewModel *player READ player WRITE setPlayer NOTIFY playerChanged)
    // Where every change is saved while no player is set; without either nothing is saved
    // and no mark shows.
    Q_PROPERTY(kv::SubtitleStyleStore *styleStore READ styleStore WRITE setStyleStore NOTIFY styleStoreChanged)
    Q_PROPERTY(bool subtitleEnabled READ subtitleEnabled WRITE setSubtitleEnabled NOTIFY subtitleEnabledChanged)
    Q_PROPERTY(int fontPointSize READ fontPointSize WRITE chooseFontSize NOTIFY styleChanged)
    Q_PROPERTY(QString fontColor READ fontColor NOTIFY styleChanged)
    Q_PROPERTY(QString backgroundColor READ backgroundColor NOTIFY styleChanged)
    Q_PROPERTY(QColor pickerFontColor READ pickerFontColor NOTIFY pickerColorsChanged)
    Q_PROPERTY(QColor pickerBackgroundColor READ pickerBackgroundColor NOTIFY pickerColorsChanged)
    Q_PROPERTY(bool showSaveConfirmation READ showSaveConfirmation NOTIFY saveStateChanged)
    Q_PROPERTY(bool showingSaveError READ showingSaveError NOTIFY saveStateChanged)
    Q_PROPERTY(QString saveErrorMessage READ saveErrorMessage NOTIFY saveStateChanged)
    Q_PROPERTY(QVariantList presets READ presets CONSTANT)
    Q_PROPERTY(QVariantList fontSizes READ fontSizes CONSTANT)
    // The short sample text on the preset swatches: it follows the system language, not the
    // language chosen in the application.
    Q_PROPERTY(QString presetShortText READ presetShortText CONSTANT)
    Q_PROPERTY(int confirmationDuration READ confirmationDuration WRITE setConfirmationDuration NOTIFY
                   confirmationDurationChanged)

public:
    struct Preset
    {
        const char *key;
        const char *fontColor;
        const char *backgroundColor;
    };
    static const std::array<Preset, 8> presetTable;

    // Stores a style; the future gives the failure's description, or none once stored.
    using Saver = std::function<QFuture<std::optional<QString>>(const SubtitleStyle &)>;

    explicit SubtitleStylePanelModel(QObject *parent = nullptr);
    // Saves through `saver` in place of a store while no player is set.
    explicit SubtitleStylePanelModel(Saver saver, QObject *parent = nullptr);

    PlayerViewModel *player() const { return m_player; }
    void setPlayer(PlayerViewModel *player);
    SubtitleStyleStore *styleStore() const { return m_styleStore; }
    void setStyleStore(SubtitleStyleStore *store);

    bool subtitleEnabled() const;
    void setSubtitleEnabled(bool enabled);
    SubtitleStyle style() const;
    // Writes the style as a host would (no save, no announcement of the panel's own).
    void setStyle(const SubtitleStyle &style);
    int fontPointSize() const { return pointSize(style().fontSize); }
    QString fontColor() const { return style().fontColor; }
    QString backgroundColor() const { return style().backgroundColor; }
    QColor pickerFontColor() const { return m_pickerFont; }
    QColor pickerBackgroundColor() const { return m_pickerBackground; }
    bool showSaveConfirmation() const { return m_showSaveConfirmation; }
    bool showingSaveError() const { return m_showingSaveError; }
    QString saveErrorMessage() const { return m_saveErrorMessage; }
    QVariantList presets() const;
    QVariantList fontSizes() const;
    static QString presetShortText();
    int confirmationDuration() const { return m_confirmationTimer.interval(); }
    void setConfirmationDuration(int milliseconds);

    // The size menu: writes the size; the size change then saves and announces.
    void chooseFontSize(int points);
    // A size button.
    Q_INVOKABLE void selectFontSize(int points);
    Q_INVOKABLE void applyPreset(int index);
    Q_INVOKABLE bool isPresetSelected(int index) const;
    // A colour chosen in a picker, opacity included.
    Q_INVOKABLE void pickFontColor(const QColor &color);
    Q_INVOKABLE void pickBackgroundColor(const QColor &color);
    Q_INVOKABLE void resetToDefault();

signals:
    void playerChanged();
    void styleStoreChanged();
    void subtitleEnabledChanged();
    void styleChanged();
    void pickerColorsChanged();
    void saveStateChanged();
    void confirmationDurationChanged();
    // The style after each change, for a host that applies it further.
    void styleAnnounced(int fontPointSize, const QString &fontColor, const QString &backgroundColor);
    // After a reset to the default style.
    void resetFinished();

private:
    void updateStyle(const std::optional<QString> &fontColor, const std::optional<QString> &backgroundColor,
                     std::optional<SubtitleStyle::FontSize> fontSize = std::nullopt,
                     const char *failureKey = "subtitle.save_failed");
    void saveAndAnnounce(const SubtitleStyle &style, const char *failureKey);
    void notifyStyleChange();
    void styleWritten();
    void syncPickers();
    void saveFinished(const std::optional<QString> &failure, const char *failureKey);
    void pickColor(const QColor &color, bool font);

    QPointer<PlayerViewModel> m_player;
    QMetaObject::Connection m_playerStyle;
    QMetaObject::Connection m_playerEnabled;
    QPointer<SubtitleStyleStore> m_styleStore;
    Saver m_save;
    SubtitleStyle m_ownStyle;
    bool m_ownEnabled = true;
    SubtitleStyle::FontSize m_lastSize = SubtitleStyle::FontSize::medium;
    QColor m_pickerFont = Qt::white;
    QColor m_pickerBackground = Qt::black;
    bool m_showSaveConfirmation = false;
    bool m_showingSaveError = false;
    QString m_saveErrorMessage;
    bool m_updatingFromPicker = false;
    QTimer m_confirmationTimer;
};

} // namespace kv
