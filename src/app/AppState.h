#pragma once

#include "app/AudioProcessingControl.h"
#include "app/LibraryListModels.h"
#include "app/LibraryRows.h"
#include "app/PlayerViewModel.h"
#include "app/Selection.h"
#include "model/Result.h"
#include "model/VideoItem.h"

#include <QFuture>
#include <QObject>
#include <QSet>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <variant>

namespace kv {

class AppDatabase;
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

// The one shared state of the application: the library as last read from the database,
// the selection, the window flags and the player of the selected video.
class AppState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(kv::PlayerViewModel *playerViewModel READ playerViewModel CONSTANT)
    Q_PROPERTY(kv::LibraryListModel *projects READ projectListModel CONSTANT)
    Q_PROPERTY(kv::LibraryListModel *currentProjectVideos READ currentProjectVideosModel CONSTANT)
    Q_PROPERTY(bool showLeftPanels READ showLeftPanels WRITE setShowLeftPanels NOTIFY showLeftPanelsChanged)
    Q_PROPERTY(bool showRightPanel READ showRightPanel WRITE setShowRightPanel NOTIFY showRightPanelChanged)
    Q_PROPERTY(bool showingSettings READ showingSettings WRITE setShowingSettings NOTIFY showingSettingsChanged)
    Q_PROPERTY(QString selectedProjectID READ selectedProjectIdText NOTIFY selectedProjectIDChanged)
    Q_PROPERTY(QString selectedVideoID READ selectedVideoIdText NOTIFY selectedVideoIDChanged)
    Q_PROPERTY(bool hasSelectedProject READ hasSelectedProject NOTIFY selectionChanged)
    Q_PROPERTY(bool hasSelectedVideo READ hasSelectedVideo NOTIFY selectionChanged)
    Q_PROPERTY(kv::ProjectRow selectedProject READ selectedProjectRow NOTIFY selectionChanged)
    Q_PROPERTY(kv::VideoRow selectedVideo READ selectedVideoRow NOTIFY selectionChanged)
    // The selected video's transcript, summary, bookmarks and chat are still being read.
    Q_PROPERTY(bool selectedVideoAwaitsDetails READ selectedVideoAwaitsDetails NOTIFY selectionChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY isLoadedChanged)

public:
    // Owns the player view model. Starts the first read of the library (loadData) on the
    // database's thread; the result is applied on this object's thread. Every read and write
    // of the library runs on the database's thread, in the order asked, and comes back here:
    // the window never waits on the file.
    AppState(AppDatabase &database, LibraryRepositories repositories, std::unique_ptr<PlayerViewModel> playerViewModel,
             QObject *parent = nullptr);
    ~AppState() override;

    PlayerViewModel *playerViewModel() const { return m_player.get(); }
    // The first read of the library has been applied (successfully or not): every project and
    // video is listed.
    bool isLoaded() const { return m_isLoaded; }
    // The first read has ended entirely: every video's details are in too, or a read of them
    // failed.
    bool isComplete() const { return m_isComplete; }
    // The window's job, stopped on a switch of video; may stay unset.
    void setAudioProcessingViewModel(AudioProcessingControl *job) { m_job = job; }
    AudioProcessingControl *audioProcessingViewModel() const { return m_job; }

    bool showLeftPanels() const { return m_showLeftPanels; }
    void setShowLeftPanels(bool show);
    bool showRightPanel() const { return m_showRightPanel; }
    void setShowRightPanel(bool show);
    bool showingSettings() const { return m_showingSettings; }
    void setShowingSettings(bool show);

    const QList<Project> &projects() const;
    std::optional<QUuid> selectedProjectID() const { return m_selection.projectID(); }
    std::optional<QUuid> selectedVideoID() const { return m_selection.videoID(); }
    const Project *selectedProject() const { return m_selection.project(projects()); }
    const VideoItem *selectedVideo() const { return m_selection.video(projects()); }
    QList<VideoItem> currentProjectVideos() const;
    bool hasSelectedProject() const { return selectedProject() != nullptr; }
    bool hasSelectedVideo() const { return selectedVideo() != nullptr; }
    // The details of the videos not asked for wait until `ready` finishes (or is cancelled):
    // the window's first frame, so their reads take no core from it. Call before the event
    // loop runs.
    void holdDetailsUntil(QFuture<void> ready);
    // The first read lists every video by its row; each video's transcript, summary,
    // bookmarks and chat follow on the database's thread, the selected video's first.
    bool awaitsDetails(const QUuid &videoId) const;
    bool selectedVideoAwaitsDetails() const;

    // The last failure the user must hear of (a project or video that could not be stored).
    QString lastError() const { return m_lastError; }
    Q_INVOKABLE void clearLastError();

    // The edits below report on this object's thread once written. Those whose futures give
    // false said why in lastError.

    // Stores the project, then lists it and selects it. False when it could not be stored:
    // it is then neither listed nor selected.
    QFuture<bool> addProject(const Project &project);
    // A new project of these texts, added as addProject does: the project once stored.
    QFuture<std::optional<Project>> createProject(const QString &name, const QString &description);
    // Stores the edited name, description and dates, then takes them; the project's videos
    // stay as they are.
    QFuture<bool> updateProject(const Project &edited);
    void deleteProject(const QUuid &projectId);
    void selectProject(const std::optional<QUuid> &projectId);
    // Stores the video in the selected project, then appends it there and selects it while
    // that project is still selected. False when it could not be stored: it is then not in
    // the library.
    QFuture<bool> addVideoToCurrentProject(const VideoItem &video);
    // The change shows at once; the future says whether it was stored.
    QFuture<bool> updateVideo(const VideoItem &video, const std::optional<QUuid> &projectId = std::nullopt);
    QFuture<bool> deleteVideo(const QUuid &videoId, const std::optional<QUuid> &projectId = std::nullopt);
    void selectVideo(const std::optional<QUuid> &videoId);
    QFuture<bool> updateVideoProgress(const QUuid &videoId, double progress,
                                      std::optional<double> learningProgress = {});

    // The video a transcription is running for, or none: its row says so while the run goes,
    // without its stored status changing (a run cut short by a crash must not stay "running").
    void setTranscribingVideo(const std::optional<QUuid> &videoId);
    std::optional<QUuid> transcribingVideo() const { return m_transcribing; }

    // The same operations for QML, with identifiers as text ("" for none).
    Q_INVOKABLE void selectProject(const QString &projectId);
    Q_INVOKABLE void selectVideo(const QString &videoId);
    Q_INVOKABLE void deleteProject(const QString &projectId);

    // Re-reads every live project with its videos and repairs the selection. A failed read
    // keeps the library as it is and says why.
    QFuture<void> syncProjectsFromDatabase();

signals:
    void showLeftPanelsChanged();
    void showRightPanelChanged();
    void showingSettingsChanged();
    void projectsChanged();
    // Emitted with projectsChanged: what the edit touched, so lists update those rows only.
    void libraryEdited(const kv::LibraryChange &change);
    void selectedProjectIDChanged();
    void selectedVideoIDChanged();
    // Any change of the selection or of the selected project's content.
    void selectionChanged();
    // Another video (or none) is now the selected video, by whatever path: a pick in the
    // list, another project, a new project, a deletion, a re-read. The player, the job and
    // the panels follow it.
    void selectedVideoChanged();
    // The selected video's details have arrived: views showing it take them now.
    void selectedVideoDetailsArrived();
    void lastErrorChanged();
    void isLoadedChanged();
    void completed();

private:
    // Stops whatever the audio-processing job is doing and readies it for another video.
    void stopJobForNewVideo();
    void setSelectedProjectID(const std::optional<QUuid> &id);
    void setSelectedVideoID(const std::optional<QUuid> &id);
    void loadData();
    // The start's read: the projects and their videos' rows, with the details of the video
    // that will be selected; the other videos' details follow (readMoreDetails).
    QFuture<void> readRowsInBackground();
    // Keeps at most two reads of details queued on the database's thread, so work the user
    // asks meanwhile waits for no more than those.
    void readMoreDetails();
    void takeDetails(const Result<QList<VideoDetails>, RepositoryError> &read, const QList<QUuid> &asked);
    void applyRows(const Result<QList<Project>, RepositoryError> &read,
                   const std::optional<VideoDetails> &firstDetails);
    void markComplete();
    // Loads the video in the player once its details are in (at once when they are).
    void loadWhenDetailed(const VideoItem &video);
    // Makes the player, the job and the panels follow the selected video after a change of
    // the selection: the player loads the new video, or lets go of its video when none is
    // selected; the job stops once another video is selected. `reload` loads the same video
    // again.
    void followSelection(bool reload = false);
    // The re-read on the database's thread, applied here once done; with
    // `keepAddedMeanwhile`, what was added while it ran stays listed.
    QFuture<void> syncInBackground(bool keepAddedMeanwhile);
    // Runs `work` on the database's thread and `then` with its result here.
    template <typename Work, typename Then> auto onDatabase(Work &&work, Then &&then);
    // Writes a video's row as it is held now; `what` leads the failure's alert.
    QFuture<bool> storeVideoRow(const VideoRecord &record, const QString &failureLine, const QString &what);
    void applyLibrary(const Result<QList<Project>, RepositoryError> &read, bool keepAddedMeanwhile = false);
    // Takes a read of the library and settles the selection; false when the read failed.
    bool takeLibrary(const Result<QList<Project>, RepositoryError> &read, bool keepAddedMeanwhile, bool rowsOnly,
                     const std::optional<VideoDetails> &firstDetails);
    void settleSelection();
    void finishDeletion(const QUuid &projectId, const std::optional<std::pair<qsizetype, Project>> &removed,
                        const Result<std::monostate, RepositoryError> &deleted);
    void replaceProjects(QList<Project> projects);
    void projectsEdited(const LibraryChange &change);
    // The lists' rows for what an edit touched.
    void updateProjectRow(const QUuid &projectId);
    void updateVideoRow(const QUuid &projectId, const QUuid &videoId);
    void startLoading(const VideoItem &video);
    void handlePlayerReport(const VideoItem &video);
    void reportFailure(const QString &what, const RepositoryError &error);
    QString selectedProjectIdText() const;
    QString selectedVideoIdText() const;
    // A video's row as the lists show it: a running transcription shows as such.
    VideoRow rowOf(const VideoItem &video) const;
    // The row of the video, wherever it is listed.
    void updateRowOfVideo(const QUuid &videoId);
    // Empty rows when nothing is selected.
    ProjectRow selectedProjectRow() const;
    VideoRow selectedVideoRow() const;
    LibraryListModel *projectListModel() const { return m_projectModel; }
    LibraryListModel *currentProjectVideosModel() const { return m_videoModel; }

    AppDatabase &m_database;
    // Held by pointer so that the database's types stay out of this header.
    std::unique_ptr<LibraryCache> m_library;
    Selection m_selection;
    std::unique_ptr<PlayerViewModel> m_player;
    AudioProcessingControl *m_job = nullptr;
    ProjectListModel *m_projectModel;
    VideoListModel *m_videoModel;

    bool m_showLeftPanels = true;
    bool m_showRightPanel = true;
    bool m_showingSettings = false;
    QString m_lastError;
    bool m_isLoaded = false;
    // Projects whose deletion is being written: a read that ran before it must not list them again.
    QSet<QUuid> m_deleting;
    std::shared_ptr<DetailReadQueue> m_detailQueue;
    int m_detailReadsQueued = 0;
    bool m_detailsHeld = false;
    bool m_isComplete = false;
    // The selected video that goes to the player once its details are in.
    std::optional<QUuid> m_loadOnDetails;
    std::optional<QUuid> m_transcribing;
    // The selected video the player last followed (none when none was selected).
    std::optional<QUuid> m_followed;
    // The last video that was selected: the only one the job can be working on.
    std::optional<QUuid> m_workVideo;
};

} // namespace kv
