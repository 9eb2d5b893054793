#pragma once

#include "database/BaseRepository.h"
#include "database/ProjectRecord.h"

#include <QList>

namespace kv {

// The library's projects (table "projects").
class ProjectRepository : public BaseRepositoryImpl
{
public:
    using BaseRepositoryImpl::BaseRepositoryImpl;

    // Inserts the project's row (not its videos).
    RepositoryResult<ProjectRecord> createProject(const Project &project);
    // Soft-deleted projects are found too.
    RepositoryResult<std::optional<ProjectRecord>> fetchProjectRecord(const QUuid &id);
    // Live projects, newest first.
    RepositoryResult<QList<ProjectRecord>> fetchAllProjectRecords();
    // The project with its video rows only (no transcripts, summaries, bookmarks or chat).
    RepositoryResult<std::optional<Project>> fetchProject(const QUuid &id);
    RepositoryResult<QList<Project>> fetchAllProjects();
    // Writes every column; a project without a row is an error.
    RepositoryResult<void> updateProject(const ProjectRecord &record);
    // Removes the project and every row below it in one transaction.
    RepositoryResult<void> deleteProjectCascade(const QUuid &id);
};

} // namespace kv
