#include "database/ProjectRepository.h"

#include "database/RecordIO.h"
#include "database/VideoRepository.h"

namespace kv {

namespace {

const std::string selectById = rows::selectSql<ProjectRecord>("WHERE id = ? LIMIT 1");
const std::string selectLive = rows::selectSql<ProjectRecord>("WHERE deleted_at IS NULL ORDER BY created_at DESC");

// Children before parents, each by its parent column, so the cascade needs no
// foreign-key help and one failure leaves everything in place.
void deleteProjectRows(Connection &c, const QUuid &projectID)
{
    QList<QUuid> subtitles, transcripts;
    const QList<QUuid> videos = rows::ids(c, "SELECT id FROM videos WHERE project_id = ?", projectID);
    for (const QUuid &video : videos)
        rows::execute(c, "DELETE FROM learning_analytics WHERE video_id = ?", video);
    for (const QUuid &video : videos)
        subtitles += rows::ids(c, "SELECT id FROM subtitles WHERE video_id = ?", video);
    for (const QUuid &subtitle : subtitles)
        rows::execute(c, "DELETE FROM subtitle_cues WHERE subtitle_id = ?", subtitle);
    for (const QUuid &subtitle : subtitles)
        rows::execute(c, "DELETE FROM subtitles WHERE id = ?", subtitle);
    for (const QUuid &video : videos)
        transcripts += rows::ids(c, "SELECT id FROM transcripts WHERE video_id = ?", video);
    for (const QUuid &transcript : transcripts)
        rows::execute(c, "DELETE FROM transcript_segments WHERE transcript_id = ?", transcript);
    for (const QUuid &video : videos)
        rows::execute(c, "DELETE FROM chat_messages WHERE video_id = ?", video);
    for (const QUuid &video : videos)
        rows::execute(c, "DELETE FROM summaries WHERE video_id = ?", video);
    for (const QUuid &transcript : transcripts)
        rows::execute(c, "DELETE FROM transcripts WHERE id = ?", transcript);
    for (const QUuid &video : videos)
        rows::execute(c, "DELETE FROM video_timestamps WHERE video_id = ?", video);
    rows::execute(c, "DELETE FROM videos WHERE project_id = ?", projectID);
    rows::execute(c, "DELETE FROM projects WHERE id = ?", projectID);
}

} // namespace

RepositoryResult<ProjectRecord> ProjectRepository::createProject(const Project &project)
{
    const ProjectRecord record = ProjectRecord::fromProject(project);
    auto written = database().write([&](Connection &c) { rows::insert(c, record); });
    if (!written)
        return written.error();
    return record;
}

RepositoryResult<std::optional<ProjectRecord>> ProjectRepository::fetchProjectRecord(const QUuid &id)
{
    return database().read([&](Connection &c) { return rows::fetchOne<ProjectRecord>(c, selectById, id); });
}

RepositoryResult<QList<ProjectRecord>> ProjectRepository::fetchAllProjectRecords()
{
    return database().read([](Connection &c) { return rows::fetch<ProjectRecord>(c, selectLive); });
}

RepositoryResult<std::optional<Project>> ProjectRepository::fetchProject(const QUuid &id)
{
    auto record = fetchProjectRecord(id);
    if (!record)
        return record.error();
    if (!record->has_value())
        return std::optional<Project>();
    auto videoRows = VideoRepository(database()).fetchVideoRecords(id);
    if (!videoRows)
        return videoRows.error();
    QList<VideoItem> videos;
    for (const VideoRecord &row : *videoRows)
        videos.append(row.toVideoItem(std::nullopt, std::nullopt, {}, {}));
    return std::optional<Project>((*record)->toProject(videos));
}

RepositoryResult<QList<Project>> ProjectRepository::fetchAllProjects()
{
    auto records = fetchAllProjectRecords();
    if (!records)
        return records.error();
    QList<Project> projects;
    for (const ProjectRecord &record : *records) {
        auto project = fetchProject(record.id);
        if (!project)
            return project.error();
        if (project->has_value())
            projects.append(**project);
    }
    return projects;
}

RepositoryResult<void> ProjectRepository::updateProject(const ProjectRecord &record)
{
    return database().write([&](Connection &c) { rows::update(c, record); });
}

RepositoryResult<void> ProjectRepository::deleteProjectCascade(const QUuid &id)
{
    return database().writeWithoutTransaction([&](Connection &c) {
        c.execute("BEGIN TRANSACTION");
        try {
            deleteProjectRows(c, id);
            c.execute("COMMIT");
        } catch (...) {
            c.execute("ROLLBACK"); // a failing rollback replaces the first error
            throw;
        }
    });
}

} // namespace kv
