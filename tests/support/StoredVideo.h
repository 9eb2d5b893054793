/*
 * Builds a project and a video in memory with fresh ids, writes both rows, and returns the same
 * values, so a test can look the rows up by id without reading them back first.
 */
#pragma once

// A library of one project holding one video, stored straight through the repositories.

#include "database/AppDatabase.h"
#include "database/ProjectRepository.h"
#include "database/VideoRepository.h"
#include "model/VideoItem.h"

#include <QDateTime>
#include <QUrl>

#include <optional>

namespace kvtest {

struct StoredVideo
{
    kv::Project project;
    kv::VideoItem video;
};

// None when either row could not be stored.
inline std::optional<StoredVideo> storeVideo(kv::AppDatabase &database, const QString &projectName,
                                             const QString &title, const QString &file, double seconds)
{
    StoredVideo stored;
    stored.project.id = QUuid::createUuid();
    stored.project.name = projectName;
    stored.project.createdAt = stored.project.updatedAt = QDateTime::currentDateTime();
    stored.video.id = QUuid::createUuid();
    stored.video.title = title;
    stored.video.duration = seconds;
    stored.video.fileURL = QUrl::fromLocalFile(file);
    // All four timestamps come from one clock reading, so they are equal.
    stored.video.createdAt = stored.video.updatedAt = stored.project.createdAt;
    // The project goes first because the video is saved under its id; if that fails, || skips the
    // video. A failed video save leaves the project row stored.
    if (!kv::ProjectRepository(database).createProject(stored.project)
        || !kv::VideoRepository(database).saveVideo(stored.video, stored.project.id))
        return std::nullopt;
    return stored;
}

} // namespace kvtest
