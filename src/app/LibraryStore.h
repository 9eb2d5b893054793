#pragma once

#include "app/LibraryListModels.h"
#include "model/Result.h"
#include "model/VideoItem.h"

#include <QFuture>
#include <QObject>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace kv {

class AppDatabase;
class ArrivedDetails;
class DetailReadQueue;
class LibraryCache;
class RepositoryError;
struct LibraryRepositories;
struct VideoDetails;
struct VideoRecord;

// What one edit of the library touched: one project (added, changed or removed) and, within
// it, one video. Without a project the whole library may differ (it was read again).
struct LibraryChange
{
    std::optional<QUuid> projectId;
    std::optional<QUuid> videoId;
};

// A video whose details (transcript, summary, bookmarks, chat) have just been filled in.
struct VideoDetailsArrival
{
    QUuid projectId;
    QUuid videoId;
    bool rowChanged = false; // its list row shows something new (a transcript or summary)
};

// A project taken out of the library, and where it stood, so a failed deletion can put it back.
using RemovedProject = std::pair<qsizetype, Project>;

// The library as the window knows it: every live project with its videos, as last read from the
// database and as changed since by the user's edits, each written through the repositories on
// the database's thread, in the order made. Reads the library at start in two steps (the rows
// first, then every video's details in blocks) and keeps the last failure the user must hear of.
// Knows nothing of the selection or the player.
class LibraryStore : public QObject
{
    Q_OBJECT

public:
    // Reads nothing yet: load() starts the first read.
    LibraryStore(AppDatabase &database, LibraryRepositories repositories, QObject *parent = nullptr);
    ~LibraryStore() override;

    const QList<Project> &projects() const;
    const Project *find(const QUuid &projectId) const;
    // The project that holds the video, if one does.
    std::optional<QUuid> projectOf(const QUuid &videoId) const;
    // The list of the live projects, in the library's order.
    LibraryListModel *projectListModel() const { return m_projectModel; }

    // The first read: the projects and their videos' rows, with the details of the video that
    // will be selected first; the other videos' details follow.
    void load();
    // The first read of the library has been applied (successfully or not): every project and
    // video is listed.
    bool isLoaded() const { return m_isLoaded; }
    // The first read has ended entirely: every video's details are in too, or a read of them
    // failed.
    bool isComplete() const { return m_isComplete; }
    // The details of the videos not asked for wait until `ready` finishes (or is cancelled):
    // the window's first frame, so their reads take no core from it. Call before the event
    // loop runs.
    void holdDetailsUntil(QFuture<void> ready);
    // Whose videos' details are read first after a read of the rows: the selected project's.
    void setDetailsFirstFor(std::function<std::optional<QUuid>()> project) { m_detailsFirstFor = std::move(project); }
    bool awaitsDetails(const QUuid &videoId) const;
    // Reads the video's details next, ahead of the rest (nothing when they are in already).
    void askDetailsFirst(const QUuid &videoId);

    // Re-reads every live project with its videos. A failed read keeps the library as it is
    // and says why. With `keepAddedMeanwhile`, what was added while it ran stays listed.
    QFuture<void> syncFromDatabase(bool keepAddedMeanwhile = false);

    // The edits report on this object's thread once written; those whose futures give false
    // said why in lastError.

    // Stores the project, then lists it and calls `listed`. False when it could not be stored:
    // it is not listed.
    QFuture<bool> addProject(const Project &project, std::function<void()> listed = {});
    // Shows the edited name, description and dates at once (the videos stay) and stores them
    // after every edit made before; one that could not be stored is taken back.
    QFuture<bool> updateProject(const Project &edited);
    // Takes the project out of the list (and says so); its row is marked deleted by
    // deleteStoredProject.
    std::optional<RemovedProject> takeOutProject(const QUuid &projectId);
    // Marks the project's row deleted; when that fails the project is listed again where it
    // stood and the library is read again.
    void deleteStoredProject(const QUuid &projectId, const std::optional<RemovedProject> &removed);
    // Stores the video under the project (writing the project's row first from the copy held
    // here when it has none), then appends it there and calls `stored`. False when it could not
    // be stored.
    QFuture<bool> addVideo(const VideoItem &video, const QUuid &projectId, std::function<void()> stored = {});
    // The change shows at once; the future says whether it was stored (a row that could not be
    // stored is taken back). False at once when the project does not hold the video.
    QFuture<bool> updateVideo(const VideoItem &video, const QUuid &projectId);
    // Takes the video out of the project: none when the project is not held, else whether
    // the video was there. Its row is deleted by deleteVideoRow.
    std::optional<bool> removeVideo(const QUuid &videoId, const QUuid &projectId);
    QFuture<bool> deleteVideoRow(const QUuid &videoId);
    QFuture<bool> updateVideoProgress(const QUuid &videoId, const QUuid &projectId, double progress,
                                      std::optional<double> learningProgress);

    // The last failure the user must hear of (a project or video that could not be stored).
    QString lastError() const { return m_lastError; }
    void setLastError(const QString &text);
    void clearLastError() { setLastError(QString()); }
    // `what` followed by the error's description.
    void reportFailure(const QString &what, const RepositoryError &error);

signals:
    // Emitted with projectsChanged: what the edit touched, so lists update those rows only.
    void libraryEdited(const kv::LibraryChange &change);
    void projectsChanged();
    // A read was applied (the selection is settled against it next); after a read of the
    // rows, the details it did not bring are queued once this has been handled.
    void libraryRead();
    // The library was replaced by a read that brought every video's details: nothing waits
    // for its details any more.
    void libraryReplaced();
    // Videos whose details have arrived, in one block.
    void detailsArrived(const QList<kv::VideoDetailsArrival> &arrivals);
    // A read of these videos' details failed; they are read again when asked for.
    void detailsFailed(const QList<QUuid> &videoIds);
    void lastErrorChanged();
    void isLoadedChanged();
    void completed();

private:
    // Runs `work` on the database's thread and `then` with its result here.
    template <typename Work, typename Then> auto onDatabase(Work &&work, Then &&then);
    QFuture<void> readRowsInBackground();
    // Keeps at most two reads of details queued on the database's thread, so work the user
    // asks meanwhile waits for no more than those.
    void readMoreDetails();
    // Applies the details that came back a few videos at a time: each turn of the event loop
    // takes as many as fit in a small slice of time at the pace of the turn before, and the rest
    // follow in the next turn, so that a block of details never holds the window with other work.
    void applyArrivedDetails();
    void takeFailedDetails(const Result<QList<VideoDetails>, RepositoryError> &read, const QList<QUuid> &asked);
    void applyRows(const Result<QList<Project>, RepositoryError> &read,
                   const std::optional<VideoDetails> &firstDetails);
    void applyLibrary(const Result<QList<Project>, RepositoryError> &read, bool keepAddedMeanwhile);
    // Takes a read of the library; false when the read failed.
    bool takeLibrary(const Result<QList<Project>, RepositoryError> &read, bool keepAddedMeanwhile, bool rowsOnly,
                     const std::optional<VideoDetails> &firstDetails);
    void replaceProjects(QList<Project> projects);
    void markComplete();
    void finishDeletion(const QUuid &projectId, const std::optional<RemovedProject> &removed,
                        const Result<std::monostate, RepositoryError> &deleted);
    // Writes a video's row as it is held now (the cache's `write`); `what` leads the failure's
    // alert.
    QFuture<bool> storeVideoRow(const VideoRecord &record, quint64 write, const QString &failureLine,
                                const QString &what);
    void edited(const LibraryChange &change);
    void updateProjectRow(const QUuid &projectId);

    AppDatabase &m_database;
    // Held by pointer so that the database's types stay out of this header.
    std::unique_ptr<LibraryCache> m_library;
    ProjectListModel *m_projectModel;
    QString m_lastError;
    bool m_isLoaded = false;
    // Projects whose deletion is being written: a read that ran before it must not list them again.
    QSet<QUuid> m_deleting;
    std::shared_ptr<DetailReadQueue> m_detailQueue;
    // Reads of details that came back and are not applied yet, oldest first; each counts as
    // queued until applied.
    std::unique_ptr<ArrivedDetails> m_arrived;
    std::function<std::optional<QUuid>()> m_detailsFirstFor;
    int m_detailReadsQueued = 0;
    bool m_rowsTaken = false;
    bool m_detailsHeld = false;
    bool m_isComplete = false;
};

} // namespace kv
