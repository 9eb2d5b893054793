#pragma once

#include "database/ProjectRepository.h"
#include "database/RepositoryError.h"
#include "database/TranscriptRepository.h"
#include "database/VideoRepository.h"
#include "model/VideoItem.h"

#include <QList>
#include <QUuid>
#include <memory>
#include <optional>
#include <utility>

namespace kv {

class AppDatabase;

// The repositories the application state reads and writes the library through. Shared, so
// that a read still running on the database's thread keeps them alive.
struct LibraryRepositories
{
    std::shared_ptr<ProjectRepositoryProtocol> projectRepository;
    std::shared_ptr<VideoRepositoryProtocol> videoRepository;
    std::shared_ptr<TranscriptRepositoryProtocol> transcriptRepository;

    // The production repositories on a database.
    static LibraryRepositories on(AppDatabase &database);
};

// What an edit of the library did.
struct LibraryEdit
{
    bool changed = false; // the library held in memory changed
    std::optional<RepositoryError> failure; // the write that did not reach the database
};

// The library held in memory (every live project with its videos, as last read) and its
// edits, each written through the repositories. Knows nothing of the selection or the player.
class LibraryCache
{
public:
    explicit LibraryCache(LibraryRepositories repositories);

    const LibraryRepositories &repositories() const { return m_repositories; }
    const QList<Project> &projects() const { return m_projects; }
    Project *find(const QUuid &projectId);
    const Project *find(const QUuid &projectId) const;

    // Every live project with its videos, newest project first. Runs on any thread: it
    // touches nothing but the two repositories.
    static RepositoryResult<QList<Project>> read(ProjectRepositoryProtocol &projects, VideoRepositoryProtocol &videos);
    RepositoryResult<QList<Project>> read() const;
    void replace(QList<Project> projects);
    // Adds to a fresh read what is held here but was not in it (added while it ran).
    void keepWhatWasAddedMeanwhile(QList<Project> &loaded) const;

    // Stores the project and appends it; one that could not be stored is not held either.
    RepositoryResult<void> addProject(const Project &project);
    // Writes the edited name, description and dates; memory follows only once written.
    LibraryEdit updateProject(const Project &edited);
    // Takes the project out and says where it stood, so a failed deletion can put it back.
    std::optional<std::pair<qsizetype, Project>> removeProject(const QUuid &projectId);
    // Puts a removed project back where it stood (at the end when the list is shorter now),
    // unless a project with its id is held again.
    void restoreProject(qsizetype position, const Project &project);
    // Marks the project's row deleted; a project that has no row is left as it is. Runs on
    // any thread: it touches nothing but the repository.
    static RepositoryResult<void> softDeleteProject(ProjectRepositoryProtocol &projects, const QUuid &projectId);
    // Stores the video under the project (writing the project's row first when it has none)
    // and appends it there. True when the project is held in memory and got the video.
    RepositoryResult<bool> storeVideo(const VideoItem &video, const QUuid &projectId);
    LibraryEdit updateVideo(const VideoItem &video, const QUuid &projectId);
    // Removes the video from that project only: one of another project keeps its row.
    LibraryEdit deleteVideo(const QUuid &videoId, const QUuid &projectId);
    LibraryEdit updateVideoProgress(const QUuid &videoId, const QUuid &projectId, double progress,
                                    std::optional<double> learningProgress);

private:
    LibraryRepositories m_repositories;
    QList<Project> m_projects;
};

} // namespace kv
