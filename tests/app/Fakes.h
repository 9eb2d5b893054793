#pragma once

#include "app/LibraryStore.h"
#include "app/VideoImport.h"

#include <QMap>
#include <QStringList>

namespace kv::test {

// The library kept in memory, with switches that make single operations fail.
class FakeLibraryStore : public LibraryStore
{
public:
    QList<Project> rows; // project rows, videos of each in `videos`
    QMap<QUuid, QList<VideoItem>> videos;
    QStringList calls;
    QSet<QString> failing; // names of operations that fail

    Result<QList<Project>, StoreError> fetchLiveProjects() override;
    Result<QList<VideoItem>, StoreError> fetchVideos(const QUuid &projectId) override;
    Result<std::optional<Project>, StoreError> fetchProject(const QUuid &projectId) override;
    StoreStatus insertProject(const Project &project) override;
    StoreStatus updateProject(const Project &project) override;
    StoreStatus saveVideo(const VideoItem &video, const QUuid &projectId) override;
    StoreStatus updateVideo(const VideoItem &video, const QUuid &projectId) override;
    StoreStatus deleteVideo(const QUuid &videoId) override;

private:
    std::optional<StoreError> failure(const QString &operation);
};

class FakeSubtitleStore : public SubtitleStore
{
public:
    QMap<QUuid, SubtitleData> subtitles;
    SubtitleStyle globalStyle;
    bool failSave = false;
    int saves = 0;

    std::optional<SubtitleData> fetchSubtitleData(const QUuid &videoId) override;
    SubtitleStyle loadGlobalStyle() override { return globalStyle; }
    StoreStatus saveGlobalStyle(const SubtitleStyle &style) override;
};

// Answers every import with the next prepared result (a cancel when none is left). Its
// dialog controller is real, so the window's open dialog binds to it as in the application.
class FakeImportService : public VideoImportService
{
public:
    QList<Result<VideoItem, VideoImportError>> results;
    int calls = 0;
    void importVideo(Completion completion) override;
    FileImporterService *fileImporter() const override { return m_dialog.get(); }

private:
    std::unique_ptr<FileImporterService> m_dialog = std::make_unique<FileImporterService>();
};

Project makeProject(const QString &name, const QDateTime &createdAt = QDateTime::currentDateTime());
VideoItem makeVideo(const QString &title, const QString &filePath = {});

} // namespace kv::test
