/*
 * Stores two optional ids and resolves them by linear search in a project list the caller passes
 * in.
 */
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

// The pointer leads into the caller's list, so it is valid only while that list stays alive and
// unmodified.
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
    // Resolving the project first means a leftover video id finds nothing once another project is
    // selected.
    const Project *selected = project(projects);
    if (!selected || !m_videoID)
        return nullptr;
    for (const VideoItem &video : selected->videos) {
        if (video.id == *m_videoID)
            return &video;
    }
    return nullptr;
}

} // namespace kv
