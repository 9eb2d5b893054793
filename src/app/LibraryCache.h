#pragma once

#include "database/ProjectRepository.h"
#include "database/RepositoryError.h"
#include "database/TranscriptRepository.h"
#include "database/VideoRepository.h"
#include "model/VideoItem.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QUuid>
#include <memory>
#include <mutex>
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

// A change of one video held in memory.
struct VideoChange
{
    bool held = false; // the project holds the video, which now shows the change
    std::optional<VideoRecord> row; // to write; none when the stored row would not change
};

// A video that has just taken its details: where it is, and whether its list row shows
// something new (a transcript or summary it now has).
struct DetailsTaken
{
    QUuid projectId;
    bool rowChanged = false;
};

// The videos whose details are still to be read, shared with the database's thread: each read
// takes the videos asked for first (the one the user selected), then the rest in order.
class DetailReadQueue
{
public:
    void reset(const QList<QUuid> &inOrder);
    // Read next, unless already read or never queued.
    void askFirst(const QUuid &videoId);
    // Up to `count` videos, now no longer queued.
    QList<QUuid> take(qsizetype count);
    // Queues again videos whose read failed, ahead of the rest.
    void putBack(const QList<QUuid> &videoIds);
    bool isEmpty() const;
    // A video was asked for ahead of the rest and is still queued.
    bool hasAskedFirst() const;

private:
    mutable std::mutex m_mutex;
    QList<QUuid> m_first;
    QList<QUuid> m_ordered;
    qsizetype m_next = 0;
    QSet<QUuid> m_queued;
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
    // Every live project with its videos' rows only (no transcript, summary, bookmarks or
    // chat), newest project first: two queries, whatever the library's size.
    static RepositoryResult<QList<Project>> readRows(ProjectRepositoryProtocol &projects,
                                                     VideoRepositoryProtocol &videos);
    // Takes a read with every video's details.
    void replace(QList<Project> projects);
    // Takes a read of rows only: the videos in `awaiting` wait for their details.
    void replaceRows(QList<Project> projects, const QList<QUuid> &awaiting);
    bool awaitsDetails(const QUuid &videoId) const { return m_awaitingDetails.contains(videoId); }
    // Gives a waiting video its details, keeping each part written since the read began;
    // none when the video no longer waits (taken already, removed, or the library read again).
    std::optional<DetailsTaken> takeDetails(VideoDetails details);
    // Adds to a fresh read what is held here but was not in it (added while it ran).
    void keepWhatWasAddedMeanwhile(QList<Project> &loaded) const;

    // Each edit has two halves: the write, which touches nothing but the repositories and
    // runs on the database's thread, and the change of what is held here, on the state's
    // thread. Writes are handed to the database's thread in the order the user made them.

    // A project is held only once stored: it would be gone after a restart otherwise.
    static RepositoryResult<void> storeProject(ProjectRepositoryProtocol &projects, const Project &project);
    void appendProject(const Project &project);
    // The fields of the edit that differ from the copy held here (all of them when none is
    // held), so another writer's change to the other fields survives.
    ProjectChanges changesOf(const Project &edited) const;
    static RepositoryResult<void> storeProjectChanges(ProjectRepositoryProtocol &projects, const Project &edited,
                                                      const ProjectChanges &changes);
    // Takes the stored name, description and dates; the videos stay. True when it is held.
    bool applyProjectEdit(const Project &edited);
    // Takes the project out and says where it stood, so a failed deletion can put it back.
    std::optional<std::pair<qsizetype, Project>> removeProject(const QUuid &projectId);
    // Puts a removed project back where it stood (at the end when the list is shorter now),
    // unless a project with its id is held again.
    void restoreProject(qsizetype position, const Project &project);
    // Marks the project's row deleted; a project that has no row is left as it is.
    static RepositoryResult<void> softDeleteProject(ProjectRepositoryProtocol &projects, const QUuid &projectId);
    // Stores the video under the project, writing the project's row first from `heldProject`
    // (the copy held when the import was asked) when the project has none.
    static RepositoryResult<void> storeVideo(const LibraryRepositories &repositories, const VideoItem &video,
                                             const QUuid &projectId, const std::optional<Project> &heldProject);
    // Appends a stored video to its project; false when the project is not held.
    bool appendVideo(const VideoItem &video, const QUuid &projectId);
    // Makes the change here first (the player and the lists show it at once; a write that
    // fails is reported) and gives the row to write, if the row changed.
    VideoChange applyVideoChange(const VideoItem &video, const QUuid &projectId);
    // The video's row as it is held once the progress is changed here; none when the project
    // does not hold the video.
    std::optional<VideoRecord> applyVideoProgress(const QUuid &videoId, const QUuid &projectId, double progress,
                                                  std::optional<double> learningProgress);
    // Writes the row; a failure is logged with `failureLine` before its description.
    static RepositoryResult<void> storeVideoRow(VideoRepositoryProtocol &videos, const VideoRecord &record,
                                                const QString &failureLine);
    // Removes the video from that project only (one of another project keeps its row): none
    // when the project is not held, else whether the video was there.
    std::optional<bool> removeVideo(const QUuid &videoId, const QUuid &projectId);
    // Deletes the row with its transcript, summary, chat and subtitles; a row already gone is
    // `notFound`.
    static RepositoryResult<void> deleteVideoRow(VideoRepositoryProtocol &videos, const QUuid &videoId);

private:
    // The parts of a waiting video written meanwhile: the read began before the write and
    // must not replace them.
    struct WrittenParts
    {
        bool transcript = false;
        bool summary = false;
        bool timestamps = false;
        bool chat = false;
    };

    LibraryRepositories m_repositories;
    QList<Project> m_projects;
    QHash<QUuid, WrittenParts> m_awaitingDetails;
};

} // namespace kv
