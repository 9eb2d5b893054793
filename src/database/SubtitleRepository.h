#pragma once

#include "database/BaseRepository.h"
#include "database/SubtitleRecord.h"

#include <QFuture>
#include <QList>

#include <optional>

namespace kv {

// What callers rely on of SubtitleRepository; the one implementation follows.
class SubtitleRepositoryProtocol
{
public:
    virtual ~SubtitleRepositoryProtocol() = default;

    // The video's oldest subtitles row with its cues (fresh cue ids), or none.
    virtual RepositoryResult<std::optional<SubtitleData>> fetchSubtitleData(const QUuid &videoID) = 0;
    // Inserts a subtitles row and its cues in one write; earlier subtitles stay.
    virtual RepositoryResult<SubtitleRecord> saveSubtitleData(const SubtitleData &data, const QUuid &videoID) = 0;
    // Removes every subtitles row of the video with its cues, in one write.
    virtual RepositoryResult<void> deleteSubtitles(const QUuid &videoID) = 0;
    // Removes the video's subtitles and stores these in one write: the old ones stay
    // unless the new ones are stored whole.
    virtual RepositoryResult<SubtitleRecord> replaceSubtitles(const SubtitleData &data, const QUuid &videoID) = 0;
    // The stored global style; the default when there is no usable row.
    virtual RepositoryResult<SubtitleStyle> loadGlobalSubtitleStyle() = 0;
    virtual RepositoryResult<void> saveGlobalSubtitleStyle(const SubtitleStyle &style) = 0;
};

// A video's subtitles ("subtitles" and "subtitle_cues") and the one global subtitle
// style, kept as the "global_subtitle_style" row of "app_settings".
class SubtitleRepository : public BaseRepositoryImpl,
                           public RecordOperations<SubtitleRepository, SubtitleData, SubtitleRecord>,
                           public SubtitleRepositoryProtocol
{
public:
    using BaseRepositoryImpl::BaseRepositoryImpl;

    RepositoryResult<std::optional<SubtitleData>> fetchSubtitleData(const QUuid &videoID) override;
    RepositoryResult<SubtitleRecord> saveSubtitleData(const SubtitleData &data, const QUuid &videoID) override;
    RepositoryResult<void> deleteSubtitles(const QUuid &videoID) override;
    RepositoryResult<SubtitleRecord> replaceSubtitles(const SubtitleData &data, const QUuid &videoID) override;
    RepositoryResult<SubtitleStyle> loadGlobalSubtitleStyle() override;
    RepositoryResult<void> saveGlobalSubtitleStyle(const SubtitleStyle &style) override;
};
static_assert(CRUDRepository<SubtitleRepository>);

// The global subtitle style's persistence, as the style panel, the player and the
// overlay use it.
namespace GlobalSubtitleStyle {

// Stores the style as the global row; errors reach the caller.
RepositoryResult<void> saveToDatabase(const SubtitleStyle &style, AppDatabase &database);
RepositoryResult<void> saveToDatabase(const SubtitleStyle &style, SubtitleRepositoryProtocol &repository);
// Saves a copy on the database's own queue, after every save handed to it before: quick
// edits are stored in the order made, so the style asked last is the one kept. The future
// gives the failure's description (also logged), or none once stored.
QFuture<std::optional<QString>> saveInOrder(const SubtitleStyle &style, AppDatabase &database);
// The same through `repository` (kept alive by the save) on `queue`.
QFuture<std::optional<QString>> saveInOrder(const SubtitleStyle &style,
                                            std::shared_ptr<SubtitleRepositoryProtocol> repository,
                                            DatabaseQueue &queue);
// The stored style, or the default on any error.
SubtitleStyle loadFromDatabase(AppDatabase &database);
SubtitleStyle loadFromDatabase(SubtitleRepositoryProtocol &repository);
// The stored style; none when it could not be read (the failure is logged).
std::optional<SubtitleStyle> readFromDatabase(SubtitleRepositoryProtocol &repository);

} // namespace GlobalSubtitleStyle

} // namespace kv
