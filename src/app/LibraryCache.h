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
    quint64 write = 0; // names the write of `row` for endVideoWrite
};

// An edit of one project held in memory, shown at once.
struct ProjectEdit
{
    ProjectChanges changes; // to write: what differs from what the project showed
    quint64 edit = 0; // names it for endProjectEdit; 0 when the project is not held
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

    // What a record shows is what is stored with the edits made since that are still being
    // written, in the order made: each edit is made on what the user saw (the last edit made,
    // not the last stored) and writes only what it changes; a write that fails takes its edit
    // back, the later edits staying.

    // A project is held only once stored: it would be gone after a restart otherwise.
    static RepositoryResult<void> storeProject(ProjectRepositoryProtocol &projects, const Project &project);
    void appendProject(const Project &project);
    // Shows the edited name, description and dates at once (the videos stay) and gives the
    // fields that differ from what the project showed (all of them when it is not held), so
    // another writer's change to the other fields survives.
    ProjectEdit beginProjectEdit(const Project &edited);
    static RepositoryResult<void> storeProjectChanges(ProjectRepositoryProtocol &projects, const Project &edited,
                                                      const ProjectChanges &changes);
    // The edit's write has answered. True when what the project shows changed (a failed edit
    // taken back).
    bool endProjectEdit(const QUuid &projectId, quint64 edit, bool stored);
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
    // The video's row as it is held once the progress is changed here (with the write it
    // names); none when the project does not hold the video.
    VideoChange applyVideoProgress(const QUuid &videoId, const QUuid &projectId, double progress,
                                   std::optional<double> learningProgress);
    // The row's write has answered. The project of the video when what it shows changed (a
    // failed write taken back).
    std::optional<QUuid> endVideoWrite(const QUuid &videoId, quint64 write, bool stored);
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
    // The fields of a project an edit changes.
    struct ProjectFields
    {
        QString name;
        QString description;
        QDateTime createdAt;
        QDateTime updatedAt;
        bool operator==(const ProjectFields &) const = default;
    };
    struct PendingProjectEdits
    {
        ProjectFields stored;
        QList<std::pair<quint64, ProjectChanges>> edits;
    };
    struct PendingVideoWrites
    {
        VideoRecord stored;
        QList<std::pair<quint64, VideoRecord>> rows;
    };
    static ProjectFields fieldsOf(const Project &project);
    static void apply(const ProjectChanges &changes, Project &project);
    static void apply(const ProjectFields &fields, Project &project);
    // Puts a row's values on the video, keeping what other tables hold.
    static void apply(const VideoRecord &row, VideoItem &video);
    VideoItem *findVideo(const QUuid &videoId, QUuid *projectId = nullptr);
    VideoChange recordVideoWrite(VideoItem &video, const QUuid &projectId, const VideoRecord &before);
    // A fresh read knows only what was stored when it ran: what is still being written
    // shows on it again, and the read's values are what is stored.
    void showPendingOn(QList<Project> &projects);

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
    QHash<QUuid, PendingProjectEdits> m_projectEdits;
    QHash<QUuid, PendingVideoWrites> m_videoWrites;
    quint64 m_writes = 0;
    QHash<QUuid, WrittenParts> m_awaitingDetails;
};

} // namespace kv
