#pragma once

#include "model/Result.h"
#include "model/Subtitle.h"
#include "model/VideoItem.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace kv {

// A failed store operation; `message` is the storage layer's own description.
struct StoreError
{
    enum class Kind { failed, notFound };
    Kind kind = Kind::failed;
    QString message;
};

// none on success
using StoreStatus = std::optional<StoreError>;

// The library as the application state reads and writes it. One production implementation
// sits on the database's repositories; tests can put a fake behind the same calls.
class LibraryStore
{
public:
    virtual ~LibraryStore() = default;

    // Live projects (not soft-deleted), newest created first, without their videos.
    virtual Result<QList<Project>, StoreError> fetchLiveProjects() = 0;
    // A project's videos, oldest first, with transcript, summary, bookmarks and chat.
    virtual Result<QList<VideoItem>, StoreError> fetchVideos(const QUuid &projectId) = 0;
    // The stored project row (soft-deleted ones too), or none.
    virtual Result<std::optional<Project>, StoreError> fetchProject(const QUuid &projectId) = 0;
    virtual StoreStatus insertProject(const Project &project) = 0;
    // Writes name, description and the three dates of an existing row; notFound without one.
    virtual StoreStatus updateProject(const Project &project) = 0;
    virtual StoreStatus saveVideo(const VideoItem &video, const QUuid &projectId) = 0;
    // Writes the video's own row (statuses, audio location, progress, position, dates).
    virtual StoreStatus updateVideo(const VideoItem &video, const QUuid &projectId) = 0;
    // Deletes the row; its transcript, summary, chat and subtitles go with it.
    virtual StoreStatus deleteVideo(const QUuid &videoId) = 0;
};

// Subtitle data and the global subtitle style, as the player reads and writes them.
class SubtitleStore
{
public:
    virtual ~SubtitleStore() = default;

    // The stored subtitles of a video, or none (also when the read fails).
    virtual std::optional<SubtitleData> fetchSubtitleData(const QUuid &videoId) = 0;
    // The stored global style; the default style on any failure.
    virtual SubtitleStyle loadGlobalStyle() = 0;
    virtual StoreStatus saveGlobalStyle(const SubtitleStyle &style) = 0;
};

} // namespace kv
