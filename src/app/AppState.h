#pragma once

#include "app/AudioProcessingControl.h"
#include "app/LibraryListModels.h"
#include "app/LibraryRows.h"
#include "app/LibrarySelection.h"
#include "app/LibraryStore.h"
#include "app/PlayerFollowing.h"
#include "app/PlayerViewModel.h"
#include "app/WindowFlags.h"
#include "model/VideoItem.h"

#include <QFuture>
#include <QObject>
#include <memory>
#include <optional>

namespace kv {

class AppDatabase;
struct LibraryRepositories;

// The one shared state of the application, made of its parts: the library as stored and as
// edited (library()), the selection (selection()), the player and job following the selected
// video (following()) and the window's flags (window()). The operations that move more than
// one part (a deletion, an import, a pick of a video) are here; the rest of the names the
// views and the panels know the state by lead to the part that holds them.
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
    // Owns the player view model. Starts the first read of the library on the database's
    // thread; the result is applied on this object's thread. Every read and write of the
    // library runs on the database's thread, in the order asked, and comes back here: the
    // window never waits on the file.
    AppState(AppDatabase &database, LibraryRepositories repositories, std::unique_ptr<PlayerViewModel> playerViewModel,
             QObject *parent = nullptr);
    ~AppState() override;

    LibraryStore &library() { return m_library; }
    const LibraryStore &library() const { return m_library; }
    LibrarySelection &selection() { return m_selection; }
    const LibrarySelection &selection() const { return m_selection; }
    PlayerFollowing &following() { return m_following; }
    WindowFlags &window() { return m_window; }

    PlayerViewModel *playerViewModel() const { return m_player.get(); }
    // The first read of the library has been applied (successfully or not): every project and
    // video is listed.
    bool isLoaded() const { return m_library.isLoaded(); }
    // The first read has ended entirely: every video's details are in too, or a read of them
    // failed.
    bool isComplete() const { return m_library.isComplete(); }
    // The window's job, stopped on a switch of video, whose running video the rows show; may
    // stay unset.
    void setAudioProcessingViewModel(AudioProcessingControl *job);

    bool showLeftPanels() const { return m_window.showLeftPanels(); }
    void setShowLeftPanels(bool show) { m_window.setShowLeftPanels(show); }
    bool showRightPanel() const { return m_window.showRightPanel(); }
    void setShowRightPanel(bool show) { m_window.setShowRightPanel(show); }
    bool showingSettings() const { return m_window.showingSettings(); }
    void setShowingSettings(bool show) { m_window.setShowingSettings(show); }

    const QList<Project> &projects() const { return m_library.projects(); }
    std::optional<QUuid> selectedProjectID() const { return m_selection.projectID(); }
    std::optional<QUuid> selectedVideoID() const { return m_selection.videoID(); }
    const Project *selectedProject() const { return m_selection.project(); }
    const VideoItem *selectedVideo() const { return m_selection.video(); }
    QList<VideoItem> currentProjectVideos() const { return m_selection.currentProjectVideos(); }
    bool hasSelectedProject() const { return selectedProject() != nullptr; }
    bool hasSelectedVideo() const { return selectedVideo() != nullptr; }
    // The details of the videos not asked for wait until `ready` finishes (or is cancelled):
    // the window's first frame, so their reads take no core from it. Call before the event
    // loop runs.
    void holdDetailsUntil(QFuture<void> ready) { m_library.holdDetailsUntil(std::move(ready)); }
    // The first read lists every video by its row; each video's transcript, summary,
    // bookmarks and chat follow on the database's thread, the selected video's first.
    bool awaitsDetails(const QUuid &videoId) const { return m_library.awaitsDetails(videoId); }
    bool selectedVideoAwaitsDetails() const { return m_selection.videoAwaitsDetails(); }

    // The last failure the user must hear of (a project or video that could not be stored).
    QString lastError() const { return m_library.lastError(); }
    Q_INVOKABLE void clearLastError() { m_library.clearLastError(); }

    // The edits below report on this object's thread once written. Those whose futures give
    // false said why in lastError.

    // Stores the project, then lists it and selects it. False when it could not be stored:
    // it is then neither listed nor selected.
    QFuture<bool> addProject(const Project &project);
    // A new project of these texts, added as addProject does: the project once stored.
    QFuture<std::optional<Project>> createProject(const QString &name, const QString &description);
    // Stores the edited name, description and dates, then takes them; the project's videos
    // stay as they are.
    QFuture<bool> updateProject(const Project &edited) { return m_library.updateProject(edited); }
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

    // The same operations for QML, with identifiers as text ("" for none).
    Q_INVOKABLE void selectProject(const QString &projectId);
    Q_INVOKABLE void selectVideo(const QString &videoId);
    Q_INVOKABLE void deleteProject(const QString &projectId);

    // Re-reads every live project with its videos and repairs the selection. A failed read
    // keeps the library as it is and says why.
    QFuture<void> syncProjectsFromDatabase() { return m_library.syncFromDatabase(); }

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
    QString selectedProjectIdText() const;
    QString selectedVideoIdText() const;
    ProjectRow selectedProjectRow() const { return m_selection.projectRow(); }
    VideoRow selectedVideoRow() const { return m_selection.videoRow(); }
    LibraryListModel *projectListModel() const { return m_library.projectListModel(); }
    LibraryListModel *currentProjectVideosModel() const { return m_selection.videoListModel(); }

    LibraryStore m_library;
    LibrarySelection m_selection;
    std::unique_ptr<PlayerViewModel> m_player;
    PlayerFollowing m_following;
    WindowFlags m_window;
};

} // namespace kv
