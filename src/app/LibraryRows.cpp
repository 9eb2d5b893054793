#include "LibraryRows.h"

#include "LibraryListModels.h"

namespace kv {

// Read from the list's map, so a row and its list entry never differ.
ProjectRow projectRow(const Project &project)
{
    const QVariantMap map = projectToMap(project);
    ProjectRow row;
    row.projectId = map.value(QStringLiteral("projectId")).toString();
    row.name = project.name;
    row.description = project.description;
    row.createdAt = project.createdAt;
    row.updatedAt = project.updatedAt;
    row.videoCount = map.value(QStringLiteral("videoCount")).toInt();
    return row;
}

VideoRow videoRow(const VideoItem &video)
{
    const QVariantMap map = videoToMap(video);
    VideoRow row;
    row.videoId = map.value(QStringLiteral("videoId")).toString();
    row.title = video.title;
    row.duration = video.duration;
    row.durationText = map.value(QStringLiteral("durationText")).toString();
    row.progress = video.progress;
    row.status = map.value(QStringLiteral("status")).toString();
    row.audioExtractionStatus = map.value(QStringLiteral("audioExtractionStatus")).toString();
    row.fileURL = map.value(QStringLiteral("fileURL")).toUrl();
    row.hasTranscript = video.transcript.has_value();
    row.hasSummary = video.summary.has_value();
    row.createdAt = video.createdAt;
    return row;
}

} // namespace kv
