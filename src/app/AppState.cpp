/*
 * Joins the library, the selection, the player's following and the window's flags into one object
 * for the views. The constructor forwards the parts' signals through its own and then starts the
 * first read. Operations that touch several parts go through them in order: the library or the
 * selection changes first, and `m_following.follow()` comes after, since it works from the
 * selection as it then stands. Edits that are stored return futures, and what must wait for the
 * write is passed along as a callback. The text overloads at the end turn QML strings into
 * optional ids and call the typed versions.
 */
#include "app/AppState.h"

#include "app/LibraryCache.h"
#include "model/Log.h"

#include <QFuture>
#include <QPointer>

namespace kv {

namespace {

QString shortOrNil(const std::optional<QUuid> &id)
{
    return id ? shortId(*id) : QStringLiteral("nil");
}

// `QUuid` turns text it can't parse into the null id, so "", a malformed string and the all-zero
// id all come back as no id.
std::optional<QUuid> idFromText(const QString &text)
{
    const QUuid id(text);
    return id.isNull() ? std::nullopt : std::optional<QUuid>(id);
}

// The text has no braces; `QUuid` accepts that form too, so `idFromText` reads it back to the same
// id.
QString idText(const std::optional<QUuid> &id)
{
    return id ? id->toString(QUuid::WithoutBraces) : QString();
}

} // namespace

// The parts are built in the order the header declares them: the selection refers to the library,
// and the following refers to both and to the player's raw pointer. Keep that order; destruction
// runs in reverse, so the following goes before the player it points to.
AppState::AppState(AppDatabase &database, LibraryRepositories repositories,
                   std::unique_ptr<PlayerViewModel> playerViewModel, QObject *parent)
    : QObject(parent)
    , m_library(database, std::move(repositories))
    , m_selection(m_library)
    , m_player(std::move(playerViewModel))
    , m_following(m_library, m_selection, m_player.get())
{
    // After each read of the library the selection is settled against it, and the player
    // follows; the videos still without their details are read the selected project's first.
    connect(&m_library, &LibraryStore::libraryRead, this, [this] {
        m_selection.settle();
        m_following.follow();
    });
    // A callback rather than an id: each call gives the project selected at that moment, not the
    // one selected at start.
    m_library.setDetailsFirstFor([this] { return m_selection.projectID(); });

    connect(&m_library, &LibraryStore::projectsChanged, this, &AppState::projectsChanged);
    connect(&m_library, &LibraryStore::libraryEdited, this, &AppState::libraryEdited);
    connect(&m_library, &LibraryStore::lastErrorChanged, this, &AppState::lastErrorChanged);
    connect(&m_library, &LibraryStore::isLoadedChanged, this, &AppState::isLoadedChanged);
    connect(&m_library, &LibraryStore::completed, this, &AppState::completed);
    connect(&m_selection, &LibrarySelection::projectIDChanged, this, &AppState::selectedProjectIDChanged);
    connect(&m_selection, &LibrarySelection::videoIDChanged, this, &AppState::selectedVideoIDChanged);
    connect(&m_selection, &LibrarySelection::changed, this, &AppState::selectionChanged);
    connect(&m_selection, &LibrarySelection::videoDetailsArrived, this, &AppState::selectedVideoDetailsArrived);
    connect(&m_following, &PlayerFollowing::videoChanged, this, &AppState::selectedVideoChanged);
    // A style that could not be stored is said as every failed save is.
    if (m_player)
        connect(m_player.get(), &PlayerViewModel::subtitleStyleSaveFailed, this, [this](const QString &reason) {
            m_library.setLastError(QStringLiteral("字幕样式未能保存：") + reason);
        });
    connect(&m_window, &WindowFlags::showLeftPanelsChanged, this, &AppState::showLeftPanelsChanged);
    connect(&m_window, &WindowFlags::showRightPanelChanged, this, &AppState::showRightPanelChanged);
    connect(&m_window, &WindowFlags::showingSettingsChanged, this, &AppState::showingSettingsChanged);

    // Last, so that every connection above is in place before the first read can report anything.
    m_library.load();
}

AppState::~AppState() = default;

void AppState::setAudioProcessingViewModel(AudioProcessingControl *job)
{
    m_following.setJob(job);
    // Without a job the source becomes an empty function, which also drops the lambda holding the
    // previous job's pointer.
    if (!job) {
        m_selection.setRunningVideoSource({});
        return;
    }
    // A row says "转录中" exactly while the job runs for its video. Either may go first.
    const QPointer<QObject> alive(dynamic_cast<QObject *>(job));
    // `AudioProcessingControl` is no `QObject`, so the guard watches the job through the cast. A
    // job that isn't a `QObject` leaves `alive` null, and no video is then shown as running.
    m_selection.setRunningVideoSource([job, alive] { return alive ? job->runningVideo() : std::nullopt; });
    job->setRunObserver([self = QPointer<AppState>(this)] {
        if (self)
            self->m_selection.runningVideoChanged();
    });
}

QFuture<bool> AppState::addProject(const Project &project)
{
    // The id is copied into the callback, as `project` is only a reference and may be gone once
    // the write is done.
    return m_library.addProject(project, [this, id = project.id] {
        m_selection.setProjectID(id);
        // The new project holds no video: none plays under it.
        m_following.follow();
    });
}

QFuture<std::optional<Project>> AppState::createProject(const QString &name, const QString &description)
{
    Project project;
    project.id = QUuid::createUuid();
    project.name = name;
    project.description = description;
    project.createdAt = QDateTime::currentDateTime();
    project.updatedAt = QDateTime::currentDateTime();
    // The continuation touches nothing but its own copy of the project, so it doesn't matter which
    // thread runs it.
    return addProject(project).then(
        [project](bool stored) { return stored ? std::optional<Project>(project) : std::nullopt; });
}

void AppState::deleteProject(const QUuid &projectId)
{
    log(lcApp(), QStringLiteral("🗑️ [AppState] 开始删除项目: ") + shortId(projectId));
    log(lcApp(), QStringLiteral("   删除前项目数量: %1").arg(projects().size()));
    // Asked before the project is taken out; the answer is kept for `projectRemoved`, which runs
    // when the library no longer lists it.
    const bool selectedHere = m_following.letGoOfProject(projectId);
    const std::optional<RemovedProject> removed = m_library.takeOutProject(projectId);
    m_selection.projectRemoved(projectId, selectedHere);
    m_following.follow();
    m_library.deleteStoredProject(projectId, removed);
}

void AppState::selectProject(const std::optional<QUuid> &projectId)
{
    m_selection.selectProject(projectId);
    // The player shows the project's selected video, or none: never another project's.
    m_following.follow();
}

QFuture<bool> AppState::addVideoToCurrentProject(const VideoItem &video)
{
    const std::optional<QUuid> selected = selectedProjectID();
    if (!selected) {
        warn(lcApp(), QStringLiteral("⚠️ [AppState] addVideoToCurrentProject: 没有选中的项目"));
        m_library.setLastError(QStringLiteral("视频未能保存：没有选中的项目"));
        return QtFuture::makeReadyFuture(false);
    }
    // Fixed for the whole operation: if project A is selected here and the user moves to B during
    // the write, the video is still stored in A and B's selection stays untouched.
    const QUuid projectId = *selected;
    log(lcApp(), QStringLiteral("🎬 [AppState] 开始添加视频到数据库"));
    log(lcApp(), QStringLiteral("   视频ID: ") + shortId(video.id));
    log(lcApp(), QStringLiteral("   视频标题: ") + video.title);
    log(lcApp(), QStringLiteral("   项目ID: ") + shortId(projectId));
    return m_library.addVideo(video, projectId, [this, videoId = video.id, projectId] {
        // The user may have gone to another project while the video was being stored.
        if (selectedProjectID() != projectId)
            return;
        m_selection.setVideoID(videoId);
        log(lcApp(), QStringLiteral("✅ [AppState] 已选择新添加的视频"));
        // The views follow; the player loads it once it is picked (the import picks it next),
        // and nothing is stopped.
        m_following.follow({.stopsWork = false, .loads = false});
    });
}

QFuture<bool> AppState::updateVideo(const VideoItem &video, const std::optional<QUuid> &projectId)
{
    // An explicit project wins over the selected one. With neither, nothing is written and the
    // future is already finished with false.
    const std::optional<QUuid> target = projectId ? projectId : selectedProjectID();
    if (!target)
        return QtFuture::makeReadyFuture(false);
    return m_library.updateVideo(video, *target);
}

QFuture<bool> AppState::deleteVideo(const QUuid &videoId, const std::optional<QUuid> &projectId)
{
    const std::optional<QUuid> target = projectId ? projectId : selectedProjectID();
    if (!target)
        return QtFuture::makeReadyFuture(false);
    // Three outcomes: no value ends with false and leaves the selection alone; false counts as
    // success with no row to delete; true goes on to delete the row. The selection is moved on in
    // the last two.
    const std::optional<bool> removed = m_library.removeVideo(videoId, *target);
    if (!removed)
        return QtFuture::makeReadyFuture(false);
    if (selectedVideoID() == videoId) {
        m_selection.videoRemoved(*target);
        m_following.follow();
    }
    if (!*removed)
        return QtFuture::makeReadyFuture(true);
    return m_library.deleteVideoRow(videoId);
}

void AppState::selectVideo(const std::optional<QUuid> &videoId)
{
    log(lcApp(), QStringLiteral("🎯 AppState.selectVideo 被调用: ") + shortOrNil(videoId));
    // Read before the selection changes, because both the comparison and the log need the old id.
    // Going from A to B calls `leaveWorkFor(B, A)` first, then selects B; picking A again skips
    // that call but still reloads. Two empty ids compare equal, so clearing an empty selection
    // stops nothing.
    const std::optional<QUuid> previous = selectedVideoID();
    // The video selected already (the one an import has just stored and selected, too) stops
    // nothing.
    if (videoId != previous)
        m_following.leaveWorkFor(videoId, previous);
    m_selection.setVideoID(videoId);
    log(lcApp(),
        QStringLiteral("📊 AppState: selectedVideoID 已更新 ") + shortOrNil(previous) + QStringLiteral(" -> ")
            + shortOrNil(videoId));
    // The same video again is loaded again.
    m_following.follow({.reload = true, .stopsWork = false});
}

QFuture<bool> AppState::updateVideoProgress(const QUuid &videoId, double progress,
                                            std::optional<double> learningProgress)
{
    const std::optional<QUuid> selected = selectedProjectID();
    if (!selected)
        return QtFuture::makeReadyFuture(false);
    // The selected project's id goes with the video's; the caller can't name another project here.
    return m_library.updateVideoProgress(videoId, *selected, progress, learningProgress);
}

void AppState::selectProject(const QString &projectId)
{
    // Text that gives no id clears the selection.
    selectProject(idFromText(projectId));
}

void AppState::selectVideo(const QString &videoId)
{
    selectVideo(idFromText(videoId));
}

void AppState::deleteProject(const QString &projectId)
{
    // Unlike the selecting overloads, text that gives no id does nothing here.
    if (const auto id = idFromText(projectId))
        deleteProject(*id);
}

QString AppState::selectedProjectIdText() const
{
    return idText(selectedProjectID());
}

QString AppState::selectedVideoIdText() const
{
    return idText(selectedVideoID());
}

} // namespace kv
