/*
 * Stores and loads projects through the row helpers in RecordIO, with each operation handed as a
 * lambda to the database's read or write call. Loading a project takes two steps: its own row
 * first, then its video rows through VideoRepository, joined into one domain value. Edits all go
 * through one UPDATE built from the fields that are set, and it touches live rows only. Deletion
 * comes in two forms: a mark in deleted_at, or the physical removal of the project and its
 * dependent rows.
 */
#include "database/ProjectRepository.h"

#include "database/RecordIO.h"
#include "database/VideoRepository.h"
#include "model/Log.h"

#include <functional>

namespace kv {

namespace {

// Has no deleted_at condition, unlike selectLive, so lookups by identifier also find soft-deleted
// projects. Both texts are built once, when the program starts.
const std::string selectById = rows::selectSql<ProjectRecord>("WHERE id = ? LIMIT 1");
const std::string selectLive = rows::selectSql<ProjectRecord>("WHERE deleted_at IS NULL ORDER BY created_at DESC");

// Children before parents, each by its parent column, so the cascade needs no
// foreign-key help and one failure leaves everything in place.
void deleteProjectRows(Connection &c, const QUuid &projectID)
{
    QList<QUuid> subtitles, transcripts;
    // The identifiers are collected before anything is deleted: once the video rows are gone,
    // nothing links the project to its subtitles, transcripts and other dependent rows.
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
    // Has to come after the segments, which refer to these rows by transcript_id.
    for (const QUuid &transcript : transcripts)
        rows::execute(c, "DELETE FROM transcripts WHERE id = ?", transcript);
    for (const QUuid &video : videos)
        rows::execute(c, "DELETE FROM video_timestamps WHERE video_id = ?", video);
    rows::execute(c, "DELETE FROM videos WHERE project_id = ?", projectID);
    rows::execute(c, "DELETE FROM projects WHERE id = ?", projectID);
}

} // namespace

RepositoryError projectNotLive(const QUuid &projectID)
{
    return RepositoryError::notFound(QStringLiteral("项目 %1（已删除或不存在）").arg(shortId(projectID)));
}

// Returns the record as it was built from the project, without reading the row back. An identifier
// that is already in the table makes the insert fail.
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
    // A missing row is a success holding an empty optional; the error side is kept for failures of
    // the database.
    if (!record->has_value())
        return std::optional<Project>();
    auto videoRows = VideoRepository(database()).fetchVideoRecords(id);
    if (!videoRows)
        return videoRows.error();
    QList<VideoItem> videos;
    videos.reserve(videoRows->size());
    for (VideoRecord &row : videoRows.value())
        videos.append(std::move(row).toVideoItem(std::nullopt, std::nullopt, {}, {}));
    return std::optional<Project>(std::move(*record.value()).toProject(std::move(videos)));
}

// Runs one fetchProject per live record, so the order of selectLive is kept and the first error
// discards the projects gathered so far. A row that vanished after the list was read comes back
// empty and is skipped.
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
    return updateProjectFields(record.id, {record.name, record.description, record.createdAt, record.updatedAt});
}

// Builds the SET list and the matching binders side by side. Parameter 1 is reserved for the
// identifier, so fields start at 2: with only description and updatedAt given, the text becomes
// "description = ?2, updated_at = ?3" and the binders run with 2 and 3. An absent field means
// "leave as stored".
RepositoryResult<void> ProjectRepository::updateProjectFields(const QUuid &id, const ProjectChanges &changes)
{
    // The column names are this code's own; every value is a bound parameter.
    std::string sql = "UPDATE projects SET ";
    QList<std::function<void(Query &, int)>> binds;
    const auto set = [&](const char *column, const auto &value) {
        if (!value)
            return;
        // The size is read before this field's binder is appended, which is what makes the number
        // equal its later position plus 2. Keep the two statements in this order.
        sql += std::string(binds.isEmpty() ? "" : ", ") + column + " = ?" + std::to_string(binds.size() + 2);
        binds.append([value](Query &query, int index) { query.bind(index, *value); });
    };
    set("name", changes.name);
    set("description", changes.description);
    set("created_at", changes.createdAt);
    set("updated_at", changes.updatedAt);
    if (binds.isEmpty())
        sql += "id = id"; // nothing to change; still tells whether the project is live
    sql += " WHERE id = ?1 AND deleted_at IS NULL";
    return database().write([&](Connection &c) {
        Query query(c, sql.c_str());
        query.bind(1, id);
        for (int i = 0; i < binds.size(); ++i)
            binds[i](query, i + 2);
        // No matching row means that the project is missing or soft-deleted. Throwing inside the
        // write callback turns this into an error for the caller instead of a silent success.
        if (query.run() == 0)
            throw DatabaseFailure(projectNotLive(id));
    });
}

// The condition on deleted_at keeps the first deletion date: a second call matches no row, changes
// nothing and returns false.
RepositoryResult<bool> ProjectRepository::softDeleteProject(const QUuid &id, const QDateTime &when)
{
    return database().write([&](Connection &c) {
        return rows::execute(c,
                             "UPDATE projects SET deleted_at = ?, updated_at = ? WHERE id = ? AND deleted_at IS NULL",
                             when, when, id)
            > 0;
    });
}

RepositoryResult<void> ProjectRepository::deleteProjectCascade(const QUuid &id)
{
    // The transaction is opened by hand here, so the variant without one is needed; SQLite does
    // not allow a BEGIN inside an open transaction.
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
