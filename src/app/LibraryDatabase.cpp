/*
 * Backs the application state and the player with the database by forwarding each store call to a
 * repository. Results pass through two helpers: toStoreError narrows a repository error to the
 * stores' own error type, and toStatus does the same for writes, where only success or failure
 * matters. Reads hand back plain model values, so callers handle no records. createDefault then
 * wires both stores onto one database.
 */
#include "app/LibraryDatabase.h"

#include "app/AppState.h"
#include "app/PlayerViewModel.h"

namespace kv {

namespace {

// Only notFound keeps its meaning; any other kind becomes failed, and the description is what
// still tells those apart.
StoreError toStoreError(const RepositoryError &error)
{
    return {error.kind() == RepositoryError::Kind::notFound ? StoreError::Kind::notFound : StoreError::Kind::failed,
            error.description()};
}

// A template because writes may succeed with different value types; the value is dropped and a
// default StoreStatus stands for success.
template <typename T>
StoreStatus toStatus(const Result<T, RepositoryError> &result)
{
    return result.ok() ? StoreStatus() : StoreStatus(toStoreError(result.error()));
}

} // namespace

DatabaseLibraryStore::DatabaseLibraryStore(AppDatabase &database)
    : m_projects(database)
    , m_videos(database)
{
}

Result<QList<Project>, StoreError> DatabaseLibraryStore::fetchLiveProjects()
{
    auto records = m_projects.fetchAllProjectRecords();
    if (!records.ok())
        return toStoreError(records.error());
    QList<Project> projects;
    // Reads project records only; a project's videos are fetched separately through fetchVideos.
    for (const ProjectRecord &record : records.value())
        projects.append(record.toProject({}));
    return projects;
}

Result<QList<VideoItem>, StoreError> DatabaseLibraryStore::fetchVideos(const QUuid &projectId)
{
    auto videos = m_videos.fetchVideos(projectId);
    if (!videos.ok())
        return toStoreError(videos.error());
    return videos.value();
}

Result<std::optional<Project>, StoreError> DatabaseLibraryStore::fetchProject(const QUuid &projectId)
{
    auto record = m_projects.fetchProjectRecord(projectId);
    if (!record.ok())
        return toStoreError(record.error());
    // A project without a row is a successful read holding an empty optional, so callers must
    // check both the result and the optional.
    if (!record.value())
        return std::optional<Project>();
    return std::optional<Project>(record.value()->toProject({}));
}

StoreStatus DatabaseLibraryStore::insertProject(const Project &project)
{
    return toStatus(m_projects.createProject(project));
}

StoreStatus DatabaseLibraryStore::updateProject(const Project &project)
{
    return toStatus(m_projects.updateProject(ProjectRecord::fromProject(project)));
}

StoreStatus DatabaseLibraryStore::saveVideo(const VideoItem &video, const QUuid &projectId)
{
    return toStatus(m_videos.saveVideo(video, projectId));
}

StoreStatus DatabaseLibraryStore::updateVideo(const VideoItem &video, const QUuid &projectId)
{
    // Goes through VideoRecord, so only the row's values are handed over, whereas saveVideo passes
    // the whole item.
    return toStatus(m_videos.updateVideo(VideoRecord::fromVideoItem(video, projectId)));
}

StoreStatus DatabaseLibraryStore::deleteVideo(const QUuid &videoId)
{
    return toStatus(m_videos.deleteVideo(videoId));
}

DatabaseSubtitleStore::DatabaseSubtitleStore(AppDatabase &database)
    : m_database(database)
    , m_subtitles(database)
{
}

std::optional<SubtitleData> DatabaseSubtitleStore::fetchSubtitleData(const QUuid &videoId)
{
    // A failed read counts as no stored subtitles; the player then builds them if it can.
    auto data = m_subtitles.fetchSubtitleData(videoId);
    return data.ok() ? data.value() : std::nullopt;
}

SubtitleStyle DatabaseSubtitleStore::loadGlobalStyle()
{
    return GlobalSubtitleStyle::loadFromDatabase(m_database);
}

StoreStatus DatabaseSubtitleStore::saveGlobalStyle(const SubtitleStyle &style)
{
    return toStatus(GlobalSubtitleStyle::saveToDatabase(style, m_database));
}

AppState *AppState::createDefault(AppDatabase &database, QObject *parent)
{
    // The player comes first: reading its subtitle style opens the database.
    PlayerViewModel *player = PlayerViewModel::createDefault(std::make_unique<DatabaseSubtitleStore>(database));
    // A separate statement keeps the player first: C++ leaves the evaluation order of constructor
    // arguments unspecified.
    return new AppState(std::make_unique<DatabaseLibraryStore>(database), player, parent);
}

} // namespace kv
