#pragma once

#include "model/VideoItem.h"

#include <QList>
#include <QUuid>
#include <optional>

namespace kv {

// The selected project and video. The ids may name nothing held (after a failed read or a
// deletion); the lookups then give nothing.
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

private:
    std::optional<QUuid> m_projectID;
    std::optional<QUuid> m_videoID;
};

} // namespace kv
