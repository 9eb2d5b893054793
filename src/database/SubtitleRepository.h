#pragma once

#include "database/BaseRepository.h"
#include "database/SubtitleRecord.h"

#include <QFuture>
#include <QList>

namespace kv {

// A video's subtitles ("subtitles" and "subtitle_cues") and the one global subtitle
// style, kept as the "global_subtitle_style" row of "app_settings".
class SubtitleRepository : public BaseRepositoryImpl
{
public:
    using BaseRepositoryImpl::BaseRepositoryImpl;

    // The video's oldest subtitles row with its cues (fresh cue ids), or none.
    RepositoryResult<std::optional<SubtitleData>> fetchSubtitleData(const QUuid &videoID);
    // Inserts a subtitles row and its cues in one write; earlier subtitles stay.
    RepositoryResult<SubtitleRecord> saveSubtitleData(const SubtitleData &data, const QUuid &videoID);
    // Removes every subtitles row of the video with its cues, in one write.
    RepositoryResult<void> deleteSubtitles(const QUuid &videoID);
    // Removes the video's subtitles and stores these in one write: the old ones stay
    // unless the new ones are stored whole.
    RepositoryResult<SubtitleRecord> replaceSubtitles(const SubtitleData &data, const QUuid &videoID);
    // The subtitles a row holds: cues in order, the row's style (or the default), the
    // video row's id. None when the video row is gone or cannot be read.
    std::optional<SubtitleData> toSubtitleData(const SubtitleRecord &record);

    // The stored global style; the default when there is no usable row.
    RepositoryResult<SubtitleStyle> loadGlobalSubtitleStyle();
    RepositoryResult<void> saveGlobalSubtitleStyle(const SubtitleStyle &style);
};

// The global subtitle style's persistence, as the style panel, the player and the
// overlay use it.
namespace GlobalSubtitleStyle {

// Stores the style as the global row; errors reach the caller.
RepositoryResult<void> saveToDatabase(const SubtitleStyle &style, AppDatabase &database = AppDatabase::shared());
// Saves a copy on a worker thread; after the row is stored, posts "SubtitleStyleDidChange"
// on the GUI thread with the two colour texts. A failure is only logged.
QFuture<void> saveAsync(const SubtitleStyle &style, AppDatabase &database = AppDatabase::shared());
// The stored style, or the default on any error.
SubtitleStyle loadFromDatabase(AppDatabase &database = AppDatabase::shared());

} // namespace GlobalSubtitleStyle

} // namespace kv
