/*
 * Puts the library and subtitle store interfaces on the application's SQLite database. Each class
 * takes an AppDatabase, the shared one unless the caller passes another, and holds its own
 * repositories as members.
 */
#pragma once

#include "app/LibraryStore.h"
#include "database/ProjectRepository.h"
#include "database/SubtitleRepository.h"
#include "database/TranscriptRepository.h"
#include "database/VideoRepository.h"

namespace kv {

// The library on the application's SQLite database, through its repositories.
class DatabaseLibraryStore : public LibraryStore
{
public:
    explicit DatabaseLibraryStore(AppDatabase &database = AppDatabase::shared());

    Result<QList<Project>, StoreError> fetchLiveProjects() override;
    Result<QList<VideoItem>, StoreError> fetchVideos(const QUuid &projectId) override;
    // The return type keeps a failed read apart from a project that is not there: the first is the
    // Result's error, the second an empty optional inside a success.
    Result<std::optional<Project>, StoreError> fetchProject(const QUuid &projectId) override;
    StoreStatus insertProject(const Project &project) override;
    StoreStatus updateProject(const Project &project) override;
    StoreStatus saveVideo(const VideoItem &video, const QUuid &projectId) override;
    StoreStatus updateVideo(const VideoItem &video, const QUuid &projectId) override;
    StoreStatus deleteVideo(const QUuid &videoId) override;

private:
    ProjectRepository m_projects;
    VideoRepository m_videos;
};

class DatabaseSubtitleStore : public SubtitleStore
{
public:
    explicit DatabaseSubtitleStore(AppDatabase &database = AppDatabase::shared());

    std::optional<SubtitleData> fetchSubtitleData(const QUuid &videoId) override;
    SubtitleStyle loadGlobalStyle() override;
    StoreStatus saveGlobalStyle(const SubtitleStyle &style) override;

private:
    // Held by reference and not owned, so the database has to outlive this store.
    AppDatabase &m_database;
    SubtitleRepository m_subtitles;
};

} // namespace kv
