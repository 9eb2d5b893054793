#include "app/Selection.h"

#include "app/Assign.h"

namespace kv {

bool Selection::setProjectID(const std::optional<QUuid> &id)
{
    return assign(m_projectID, id);
}

bool Selection::setVideoID(const std::optional<QUuid> &id)
{
    return assign(m_videoID, id);
}

const Project *Selection::project(const QList<Project> &projects) const
{
    if (!m_projectID)
        return nullptr;
    for (const Project &project : projects) {
        if (project.id == *m_projectID)
            return &project;
    }
    return nullptr;
}

const VideoItem *Selection::video(const QList<Project> &projects) const
{
    const Project *selected = project(projects);
    if (!selected || !m_videoID)
        return nullptr;
    for (const VideoItem &video : selected->videos) {
        if (video.id == *m_videoID)
            return &video;
    }
    return nullptr;
}

quint64 Selection::beginLoad()
{
    const quint64 task = ++m_loadingTasks;
    m_currentLoadingTask = task;
    return task;
}

bool Selection::runLoad(quint64 task)
{
    if (m_currentLoadingTask != task)
        return false;
    m_ranLoadingTask = task;
    return true;
}

} // namespace kv
