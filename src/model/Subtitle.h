#pragma once

#include "model/Enum.h"
#include "model/Json.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

namespace kv {

struct SubtitleStyle
{
    // The raw text is the point size the cue text is drawn at.
    enum class FontSize { xsmall, small, medium, large, xlarge, xxlarge, xxxlarge, huge };

    FontSize fontSize = FontSize::medium;
    QString fontColor = QStringLiteral("#FFFFFF");
    QString backgroundColor = QStringLiteral("#00000080");

    // Medium, "#FFFFFF" on "#00000080": the style every reader falls back to.
    static SubtitleStyle defaultStyle() { return {}; }

    QJsonObject toJson() const;
    // Needs all three keys and a known font size. Readers of stored styles turn any
    // failure into defaultStyle().
    static JsonResult<SubtitleStyle> fromJson(const QJsonObject &object);
};

template <> struct EnumTraits<SubtitleStyle::FontSize>
{
    using F = SubtitleStyle::FontSize;
    static constexpr std::array cases{
        std::pair{F::xsmall, "12"},   std::pair{F::small, "14"},  std::pair{F::medium, "16"},
        std::pair{F::large, "18"},    std::pair{F::xlarge, "20"}, std::pair{F::xxlarge, "24"},
        std::pair{F::xxxlarge, "32"}, std::pair{F::huge, "48"},
    };
};

int pointSize(SubtitleStyle::FontSize size);

struct SubtitleCue
{
    QUuid id;
    double startTime = 0;
    double endTime = 0;
    QString text;
    std::optional<SubtitleStyle> style;

    // Same id and text, start and end each within (strictly) 0.1 s; style is ignored.
    bool operator==(const SubtitleCue &other) const;

    QJsonObject toJson() const;
    static JsonResult<SubtitleCue> fromJson(const QJsonObject &object);
};

// A video's subtitles. Cues are in start-time order, each with startTime >= 0,
// endTime > startTime and a non-blank text (the builder guarantees it; the cue search
// relies on it).
struct SubtitleData
{
    QUuid videoId;
    QList<SubtitleCue> cues;
    SubtitleStyle style;
    QDateTime createdAt;
    bool isEnabled = true;

    QJsonObject toJson() const;
    static JsonResult<SubtitleData> fromJson(const QJsonObject &object);
};

// Object of the "subtitleDataGenerated" notification.
struct SubtitleDataNotification
{
    QUuid videoId;
    SubtitleData subtitleData;
};

struct SubtitleError
{
    enum class Kind { invalidTimestamp, generationFailed, emptyText, invalidVideoId };

    SubtitleError(Kind kind = Kind::generationFailed, QString message = {})
        : message(std::move(message))
        , m_kind(kind)
    { }

    QString message; // only for invalidTimestamp and generationFailed

    static SubtitleError invalidTimestamp(const QString &message) { return {Kind::invalidTimestamp, message}; }
    static SubtitleError generationFailed(const QString &message) { return {Kind::generationFailed, message}; }
    static SubtitleError emptyText() { return {Kind::emptyText, {}}; }
    static SubtitleError invalidVideoId() { return {Kind::invalidVideoId, {}}; }

    Kind kind() const { return m_kind; }
    QString description() const;

private:
    Kind m_kind;
};

// Colour to colour text: "#rrggbb" when opaque, "#rrggbbaa" otherwise (alpha last, as
// colorFromHex reads it), lower-case, components truncated. An invalid colour gives
// "#000000".
QString toHexString(const QColor &color);

} // namespace kv

Q_DECLARE_METATYPE(kv::SubtitleStyle)
Q_DECLARE_METATYPE(kv::SubtitleData)
Q_DECLARE_METATYPE(kv::SubtitleDataNotification)
