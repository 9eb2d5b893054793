/*
 * Flattens projects and videos into the plain values that the list models compare and views read.
 */
#include "app/LibraryRows.h"

#include "model/Transcript.h"

namespace kv {

ProjectRow projectRow(const Project &project)
{
    ProjectRow row;
    // The id without braces is the row's identity; syncRow() looks rows up by this exact text, so
    // both sides must format ids alike.
    row.projectId = project.id.toString(QUuid::WithoutBraces);
    row.name = project.name;
    row.description = project.description;
    row.createdAt = project.createdAt;
    row.updatedAt = project.updatedAt;
    // Counts the videos held in this Project value; nothing is queried.
    row.videoCount = static_cast<int>(project.videos.size());
    return row;
}

VideoRow videoRow(const VideoItem &video)
{
    VideoRow row;
    row.videoId = video.id.toString(QUuid::WithoutBraces);
    row.title = video.title;
    row.duration = video.duration;
    row.durationText = formatTime(video.duration);
    row.progress = video.progress;
    row.status = rawValue(video.status);
    row.audioExtractionStatus = rawValue(video.audioExtractionStatus);
    // A video with no file gives an empty URL.
    row.fileURL = video.fileURL.value_or(QUrl());
    row.hasTranscript = video.transcript.has_value();
    row.hasSummary = video.summary.has_value();
    row.createdAt = video.createdAt;
    return row;
}

} // namespace kv
