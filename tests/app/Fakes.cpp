#include "Fakes.h"

#include <algorithm>

namespace kv::test {

std::optional<StoreError> FakeLibraryStore::failure(const QString &operation)
{
    calls << operation;
    if (failing.contains(operation))
        return StoreError{StoreError::Kind::failed, operation + QStringLiteral(" failed")};
    return std::nullopt;
}

Result<QList<Project>, StoreError> FakeLibraryStore::fetchLiveProjects()
{
    if (auto error = failure(QStringLiteral("fetchLiveProjects")))
        return *error;
    QList<Project> live;
    for (const Project &row : std::as_const(rows)) {
        if (!row.deletedAt)
            live.append(row);
    }
    std::stable_sort(live.begin(), live.end(),
                     [](const Project &a, const Project &b) { return a.createdAt > b.createdAt; });
    return live;
}

Result<QList<VideoItem>, StoreError> FakeLibraryStore::fetchVideos(const QUuid &projectId)
{
    if (auto error = failure(QStringLiteral("fetchVideos")))
        return *error;
    return videos.value(projectId);
}

Result<std::optional<Project>, StoreError> FakeLibraryStore::fetchProject(const QUuid &projectId)
{
    if (auto error = failure(QStringLiteral("fetchProject")))
        return *error;
    for (const Project &row : std::as_const(rows)) {
        if (row.id == projectId)
            return std::optional<Project>(row);
    }
    return std::optional<Project>();
}

StoreStatus FakeLibraryStore::insertProject(const Project &project)
{
    if (auto error = failure(QStringLiteral("insertProject")))
        return error;
    Project row = project;
    row.videos.clear();
    rows.append(row);
    return std::nullopt;
}

StoreStatus FakeLibraryStore::updateProject(const Project &project)
{
    if (auto error = failure(QStringLiteral("updateProject")))
        return error;
    for (Project &row : rows) {
        if (row.id == project.id) {
            row.name = project.name;
            row.description = project.description;
            row.createdAt = project.createdAt;
            row.updatedAt = project.updatedAt;
            row.deletedAt = project.deletedAt;
            return std::nullopt;
        }
    }
    return StoreError{StoreError::Kind::notFound, QStringLiteral("记录未找到")};
}

StoreStatus FakeLibraryStore::saveVideo(const VideoItem &video, const QUuid &projectId)
{
    if (auto error = failure(QStringLiteral("saveVideo")))
        return error;
    videos[projectId].append(video);
    return std::nullopt;
}

StoreStatus FakeLibraryStore::updateVideo(const VideoItem &video, const QUuid &projectId)
{
    if (auto error = failure(QStringLiteral("updateVideo")))
        return error;
    for (VideoItem &row : videos[projectId]) {
        if (row.id == video.id) {
            row = video;
            return std::nullopt;
        }
    }
    return StoreError{StoreError::Kind::notFound, QStringLiteral("记录未找到")};
}

StoreStatus FakeLibraryStore::deleteVideo(const QUuid &videoId)
{
    if (auto error = failure(QStringLiteral("deleteVideo")))
        return error;
    for (auto &list : videos)
        list.removeIf([&](const VideoItem &video) { return video.id == videoId; });
    return std::nullopt;
}

std::optional<SubtitleData> FakeSubtitleStore::fetchSubtitleData(const QUuid &videoId)
{
    if (!subtitles.contains(videoId))
        return std::nullopt;
    return subtitles.value(videoId);
}

StoreStatus FakeSubtitleStore::saveGlobalStyle(const SubtitleStyle &style)
{
    ++saves;
    if (failSave)
        return StoreError{StoreError::Kind::failed, QStringLiteral("disk full")};
    globalStyle = style;
    return std::nullopt;
}

void FakeImportService::importVideo(Completion completion)
{
    ++calls;
    if (results.isEmpty())
        return completion(VideoImportError::fileSelectionCancelled());
    completion(results.takeFirst());
}

Project makeProject(const QString &name, const QDateTime &createdAt)
{
    Project project;
    project.id = QUuid::createUuid();
    project.name = name;
    project.createdAt = createdAt;
    project.updatedAt = createdAt;
    return project;
}

VideoItem makeVideo(const QString &title, const QString &filePath)
{
    VideoItem video;
    video.id = QUuid::createUuid();
    video.title = title;
    video.duration = 2;
    if (!filePath.isEmpty())
        video.fileURL = QUrl::fromLocalFile(filePath);
    video.createdAt = QDateTime::currentDateTime();
    video.updatedAt = video.createdAt;
    return video;
}

} // namespace kv::test
