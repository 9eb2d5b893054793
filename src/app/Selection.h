#pragma once

#include "model/VideoItem.h"

#include <QList>
#include <QUuid>
#include <optional>

namespace kv {

// The selected project and video, and which load of a video into the player is the latest.
// The ids may name nothing held (after a failed read or a deletion); the lookups then give
// nothing.
class Selection
{
public:
    std::optional<QUuid> projectID() const { return m_projectID; }
    std::optional<QUuid> videoID() const { return m_videoID; }
    // True when the id changed.
    bool setProjectID(const std::optional<QUuid> &id);
    bool setVideoID(const std::optional<QUuid> &id);

    const Project *project(const QList<Project> &projects) const;
    // Only a video of the selected project: one of another project is never returned.
    const VideoItem *video(const QList<Project> &projects) const;

    // A new load supersedes one that was requested but has not run yet.
    quint64 beginLoad();
    // The load may still run: no later one was requested. Marks it as the one that ran.
    bool runLoad(quint64 task);
    // A load was requested and has not run yet.
    bool loadPending() const { return m_currentLoadingTask.value_or(m_ranLoadingTask) != m_ranLoadingTask; }

private:
    std::optional<QUuid> m_projectID;
    std::optional<QUuid> m_videoID;
    std::optional<quint64> m_currentLoadingTask;
    quint64 m_loadingTasks = 0;
    quint64 m_ranLoadingTask = 0; // the last load task that reached the player
};

} // namespace kv
