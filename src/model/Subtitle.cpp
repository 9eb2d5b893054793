/*
 * Converts subtitle styles, cues and whole subtitle sets to and from JSON, compares cues, words
 * errors and writes colours as hex text. Each fromJson fills an object through one json::Reader
 * and returns what finish makes of it, so callers get a result to check rather than a bare object.
 * The keys read must stay the same as those toJson writes.
 */
#include "model/Subtitle.h"

#include <cmath>

namespace kv {

int pointSize(SubtitleStyle::FontSize size)
{
    // The enum's raw text is the size itself: large is "18" and gives 18.
    return rawValue(size).toInt();
}

QJsonObject SubtitleStyle::toJson() const
{
    return json::Writer()
        .put("fontSize", fontSize)
        .put("fontColor", fontColor)
        .put("backgroundColor", backgroundColor)
        .object();
}

JsonResult<SubtitleStyle> SubtitleStyle::fromJson(const QJsonObject &object)
{
    json::Reader r(object);
    SubtitleStyle s;
    s.fontSize = r.get<FontSize>("fontSize");
    s.fontColor = r.get<QString>("fontColor");
    s.backgroundColor = r.get<QString>("backgroundColor");
    return r.finish(std::move(s));
}

// Not transitive, so unfit for hashing or grouping: starts of 1.00 and 1.06 match, as do 1.06 and
// 1.12, but 1.00 and 1.12 do not.
bool SubtitleCue::operator==(const SubtitleCue &other) const
{
    return id == other.id && std::abs(startTime - other.startTime) < 0.1 && std::abs(endTime - other.endTime) < 0.1
        && text == other.text;
}

QJsonObject SubtitleCue::toJson() const
{
    return json::Writer()
        .put("id", id)
        .put("startTime", startTime)
        .put("endTime", endTime)
        .put("text", text)
        .put("style", style)
        .object();
}

JsonResult<SubtitleCue> SubtitleCue::fromJson(const QJsonObject &object)
{
    json::Reader r(object);
    SubtitleCue c;
    c.id = r.get<QUuid>("id");
    c.startTime = r.get<double>("startTime");
    c.endTime = r.get<double>("endTime");
    c.text = r.get<QString>("text");
    // A cue may carry no style of its own, so this key is read with maybe, the others with get.
    c.style = r.maybe<SubtitleStyle>("style");
    return r.finish(std::move(c));
}

QJsonObject SubtitleData::toJson() const
{
    return json::Writer()
        .put("videoId", videoId)
        .put("cues", cues)
        .put("style", style)
        .put("createdAt", createdAt)
        .put("isEnabled", isEnabled)
        .object();
}

JsonResult<SubtitleData> SubtitleData::fromJson(const QJsonObject &object)
{
    json::Reader r(object);
    SubtitleData d;
    d.videoId = r.get<QUuid>("videoId");
    d.cues = r.get<QList<SubtitleCue>>("cues");
    d.style = r.get<SubtitleStyle>("style");
    d.createdAt = r.get<QDateTime>("createdAt");
    d.isEnabled = r.get<bool>("isEnabled");
    return r.finish(std::move(d));
}

QString SubtitleError::description() const
{
    switch (m_kind) {
    case Kind::invalidTimestamp:
        return QStringLiteral("无效的时间戳：") + message;
    case Kind::generationFailed:
        return QStringLiteral("字幕生成失败：") + message;
    case Kind::emptyText:
        return QStringLiteral("字幕文本为空");
    case Kind::invalidVideoId:
        return QStringLiteral("无效的视频ID");
    }
    // Reached only when the kind is none of the four enumerators.
    return {};
}

QString toHexString(const QColor &color)
{
    if (!color.isValid())
        return QStringLiteral("#000000");
    // Integer arithmetic on the 16-bit components truncates exactly: an 8-bit 128 stays
    // 128 instead of becoming 127.99... and then 127.
    const QRgba64 c = color.toRgb().rgba64();
    // An 8-bit 128 is held as 32896, and 32896 * 255 / 65535 is 128 again; the largest product,
    // 65535 * 255, still fits 32 bits.
    const auto to8 = [](quint16 v) { return quint32(v) * 255u / 65535u; };
    const quint32 rgb = (to8(c.red()) << 16) | (to8(c.green()) << 8) | to8(c.blue());
    const quint32 alpha = to8(c.alpha());
    // Alpha is written (last) whenever the colour is not opaque; dropping it would turn a
    // half-transparent background opaque once saved.
    if (alpha == 255)
        return QString::asprintf("#%06x", rgb);
    // Shifting the colour up by 8 bits frees the low byte for alpha; the zero padding keeps all
    // eight digits, so black at alpha 128 gives "#00000080".
    return QString::asprintf("#%08x", (rgb << 8) | alpha);
}

} // namespace kv
