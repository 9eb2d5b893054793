#pragma once

#include "model/Subtitle.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace kv {

class AppDatabase;
class Query;

// One row of "subtitles": one set of subtitles of a video.
struct SubtitleRecord
{
    QUuid id;
    QUuid videoID;
    QString format;
    QString language;
    bool isEnabled = true;
    std::optional<QString> style; // JSON text
    QDateTime createdAt;
    QDateTime updatedAt;

    static constexpr const char *table = "subtitles";
    static constexpr const char *columns =
        R"("id", "video_id", "format", "language", "is_enabled", "style", "created_at", "updated_at")";
    void bindColumns(Query &query) const;
    static SubtitleRecord fromRow(const Query &row);

    // A new "srt"/"zh-CN" row for the video given (not the data's own video id).
    static SubtitleRecord make(const SubtitleData &data, const QUuid &videoID);
    // The stored style, or none when absent or unreadable.
    std::optional<SubtitleStyle> decodedStyle() const;
    // The row's subtitles: cues in order, the row's style (or the default), the video row's
    // id. None when the video row is gone or cannot be read. Reads the database itself.
    std::optional<SubtitleData> toSubtitleData(AppDatabase &database) const;
};

// One row of "subtitle_cues".
struct SubtitleCueRecord
{
    QUuid id;
    QUuid subtitleID;
    double startTime = 0;
    double endTime = 0;
    QString text;
    qint64 cueIndex = 0;

    static constexpr const char *table = "subtitle_cues";
    static constexpr const char *columns = R"("id", "subtitle_id", "start_time", "end_time", "text", "cue_index")";
    void bindColumns(Query &query) const;
    static SubtitleCueRecord fromRow(const Query &row);

    static SubtitleCueRecord make(const SubtitleCue &cue, const QUuid &subtitleID, qint64 index);
    // The cue with a fresh id and no style of its own.
    SubtitleCue toCue() const;
};

} // namespace kv
