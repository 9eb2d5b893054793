#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace kv {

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
};

} // namespace kv
