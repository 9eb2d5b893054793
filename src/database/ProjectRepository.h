#pragma once

#include "database/BaseRepository.h"
#include "database/ProjectRecord.h"

#include <QList>

namespace kv {

// The error of a write aimed at a project that is soft-deleted or has no row.
RepositoryError projectNotLive(const QUuid &projectID);

// What callers rely on of ProjectRepository; the one implementation follows.
class ProjectRepositoryProtocol
{
public:
    virtual ~ProjectRepositoryProtocol() = default;

    // Inserts the project's row (not its videos).
    virtual RepositoryResult<ProjectRecord> createProject(const Project &project) = 0;
    // Soft-deleted projects are found too.
    virtual RepositoryResult<std::optional<ProjectRecord>> fetchProjectRecord(const QUuid &id) = 0;
    // Live projects, newest first.
    virtual RepositoryResult<QList<ProjectRecord>> fetchAllProjectRecords() = 0;
    // The project with its video rows only (no transcripts, summaries, bookmarks or chat).
    virtual RepositoryResult<std::optional<Project>> fetchProject(const QUuid &id) = 0;
    virtual RepositoryResult<QList<Project>> fetchAllProjects() = 0;
    // Writes name, description and dates of a live project; its deletion date is never
    // written. A project without a live row is an error and changes nothing.
    virtual RepositoryResult<void> updateProject(const ProjectRecord &record) = 0;
    // Writes only the given fields of a live project; one without a live row is an error.
    virtual RepositoryResult<void> updateProjectFields(const QUuid &id, const ProjectChanges &changes) = 0;
    // Marks a live project deleted at `when`; false when there was no live row to mark.
    virtual RepositoryResult<bool> softDeleteProject(const QUuid &id, const QDateTime &when) = 0;
    // Removes the project and every row below it in one transaction.
    virtual RepositoryResult<void> deleteProjectCascade(const QUuid &id) = 0;
};

// The library's projects (table "projects").
class ProjectRepository : public BaseRepositoryImpl,
                          public RecordOperations<ProjectRepository, Project, ProjectRecord>,
                          public ProjectRepositoryProtocol
{
public:
    using BaseRepositoryImpl::BaseRepositoryImpl;

    RepositoryResult<ProjectRecord> createProject(const Project &project) override;
    RepositoryResult<std::optional<ProjectRecord>> fetchProjectRecord(const QUuid &id) override;
    RepositoryResult<QList<ProjectRecord>> fetchAllProjectRecords() override;
    RepositoryResult<std::optional<Project>> fetchProject(const QUuid &id) override;
    RepositoryResult<QList<Project>> fetchAllProjects() override;
    RepositoryResult<void> updateProject(const ProjectRecord &record) override;
    RepositoryResult<void> updateProjectFields(const QUuid &id, const ProjectChanges &changes) override;
    RepositoryResult<bool> softDeleteProject(const QUuid &id, const QDateTime &when) override;
    RepositoryResult<void> deleteProjectCascade(const QUuid &id) override;
};
static_assert(CRUDRepository<ProjectRepository>);

} // namespace kv
