#include "app/AppState.h"

#include "app/Assign.h"
#include "app/LibraryCache.h"

#include "app/LibraryListModels.h"
#include "app/LocalizationService.h"
#include "app/PlayerViewModel.h"
#include "database/AppDatabase.h"
#include "model/Log.h"

#include <QFuture>

#include <algorithm>

namespace kv {

namespace {

QString shortOrNil(const std::optional<QUuid> &id)
{
    return id ? shortId(*id) : QStringLiteral("nil");
}

std::optional<QUuid> idFromText(const QString &text)
{
    const QUuid id(text);
    return id.isNull() ? std::nullopt : std::optional<QUuid>(id);
}

QString idText(const std::optional<QUuid> &id)
{
    return id ? id->toString(QUuid::WithoutBraces) : QString();
}

// Videos whose details one read takes: the file's lock is taken once for them, and work the
// user asks meanwhile waits for at most one such block.
constexpr qsizetype videosPerDetailRead = 32;

// The start's read: the rows, and the details of the video selected first.
struct RowsRead
{
    RepositoryResult<QList<Project>> rows = QList<Project>();
    std::optional<VideoDetails> firstDetails;
};

struct DetailsRead
{
    QList<QUuid> asked;
    RepositoryResult<QList<VideoDetails>> details = QList<VideoDetails>();
};

} // namespace

const QList<Project> &AppState::projects() const
{
    return m_library->projects();
}

AppState::AppState(AppDatabase &database, LibraryRepositories repositories,
                   std::unique_ptr<PlayerViewModel> playerViewModel, QObject *parent)
    : QObject(parent)
    , m_database(database)
    , m_library(std::make_unique<LibraryCache>(std::move(repositories)))
    , m_player(std::move(playerViewModel))
    , m_projectModel(new ProjectListModel([this] { return toRows(projects(), &projectRow); }, this))
    , m_videoModel(new VideoListModel(
          [this] {
              QList<VideoRow> rows;
              for (const VideoItem &video : currentProjectVideos())
                  rows.append(rowOf(video));
              return rows;
          },
          this))
    , m_detailQueue(std::make_shared<DetailReadQueue>())
{
    // Queued: the report is handled after the load that caused it has returned.
    connect(m_player.get(), &PlayerViewModel::videoLoaded, this, &AppState::handlePlayerReport, Qt::QueuedConnection);
    loadData();
}

AppState::~AppState() = default;

template <typename Work, typename Then> auto AppState::onDatabase(Work &&work, Then &&then)
{
    // Queued on the database's thread after every earlier read and write; the answer comes
    // back here in the same order, and is dropped once this state is gone.
    return m_database.dbQueue().deliver(this, std::forward<Work>(work), std::forward<Then>(then));
}

void AppState::setShowLeftPanels(bool show)
{
    if (assign(m_showLeftPanels, show))
        emit showLeftPanelsChanged();
}

void AppState::setShowRightPanel(bool show)
{
    if (assign(m_showRightPanel, show))
        emit showRightPanelChanged();
}

void AppState::setShowingSettings(bool show)
{
    if (assign(m_showingSettings, show))
        emit showingSettingsChanged();
}

QList<VideoItem> AppState::currentProjectVideos() const
{
    const Project *project = selectedProject();
    return project ? project->videos : QList<VideoItem>();
}

void AppState::setSelectedProjectID(const std::optional<QUuid> &id)
{
    if (!m_selection.setProjectID(id))
        return;
    // Another project's videos: the list is read again, keeping rows that stay.
    m_videoModel->refresh();
    emit selectedProjectIDChanged();
    emit selectionChanged();
}

void AppState::setSelectedVideoID(const std::optional<QUuid> &id)
{
    if (!m_selection.setVideoID(id))
        return;
    emit selectedVideoIDChanged();
    emit selectionChanged();
}

bool AppState::awaitsDetails(const QUuid &videoId) const
{
    return m_library->awaitsDetails(videoId);
}

bool AppState::selectedVideoAwaitsDetails() const
{
    const VideoItem *video = selectedVideo();
    return video && awaitsDetails(video->id);
}

void AppState::replaceProjects(QList<Project> projects)
{
    m_library->replace(std::move(projects));
    // Every video came with its details: none is read again.
    m_detailQueue->reset({});
    m_loadOnDetails.reset();
    projectsEdited({});
    markComplete();
}

void AppState::markComplete()
{
    if (m_isComplete)
        return;
    m_isComplete = true;
    emit completed();
}

void AppState::projectsEdited(const LibraryChange &change)
{
    if (!change.projectId) {
        m_projectModel->refresh();
        m_videoModel->refresh();
    } else {
        updateProjectRow(*change.projectId);
        if (change.projectId == selectedProjectID()) {
            if (change.videoId)
                updateVideoRow(*change.projectId, *change.videoId);
            else
                m_videoModel->refresh();
        }
    }
    emit libraryEdited(change);
    emit projectsChanged();
    emit selectionChanged();
}

void AppState::updateProjectRow(const QUuid &projectId)
{
    const Project *project = m_library->find(projectId);
    const int position = project ? int(project - projects().constData()) : -1;
    m_projectModel->syncRow(idText(projectId), project ? std::optional(projectRow(*project)) : std::nullopt, position);
}

void AppState::updateVideoRow(const QUuid &projectId, const QUuid &videoId)
{
    const Project *project = m_library->find(projectId);
    const VideoItem *video = nullptr;
    if (project) {
        const auto found = std::find_if(project->videos.cbegin(), project->videos.cend(),
                                        [&](const VideoItem &candidate) { return candidate.id == videoId; });
        video = found == project->videos.cend() ? nullptr : &*found;
    }
    const int position = video ? int(video - project->videos.constData()) : -1;
    m_videoModel->syncRow(idText(videoId), video ? std::optional(rowOf(*video)) : std::nullopt, position);
}

VideoRow AppState::rowOf(const VideoItem &video) const
{
    VideoRow row = videoRow(video);
    if (m_transcribing == video.id)
        row.status = rawValue(TranscriptionStatus::inProgress);
    return row;
}

void AppState::updateRowOfVideo(const QUuid &videoId)
{
    const std::optional<QUuid> projectId = selectedProjectID();
    const Project *project = projectId ? m_library->find(*projectId) : nullptr;
    if (project && std::any_of(project->videos.cbegin(), project->videos.cend(), [&](const VideoItem &video) {
            return video.id == videoId;
        }))
        updateVideoRow(*projectId, videoId);
}

void AppState::setTranscribingVideo(const std::optional<QUuid> &videoId)
{
    const std::optional<QUuid> before = std::exchange(m_transcribing, videoId);
    if (before == videoId)
        return;
    for (const std::optional<QUuid> &id : {before, videoId}) {
        if (id)
            updateRowOfVideo(*id);
    }
    emit selectionChanged();
}

void AppState::clearLastError()
{
    if (m_lastError.isEmpty())
        return;
    m_lastError.clear();
    emit lastErrorChanged();
}

void AppState::reportFailure(const QString &what, const RepositoryError &error)
{
    m_lastError = what + error.description();
    emit lastErrorChanged();
}

void AppState::startLoading(const VideoItem &video)
{
    const quint64 task = m_selection.beginLoad();
    QMetaObject::invokeMethod(
        this,
        [this, task, video] {
            if (m_selection.runLoad(task))
                m_player->loadVideo(video);
        },
        Qt::QueuedConnection);
}

void AppState::loadData()
{
    log(lcApp(), QStringLiteral("📂 AppState: 开始加载数据"));
    // Read on the database's thread, so the window shows while the library loads; applied here.
    readRowsInBackground().then(this, [this] {
        m_isLoaded = true;
        emit isLoadedChanged();
    });
}

QFuture<void> AppState::readRowsInBackground()
{
    auto projects = m_library->repositories().projectRepository;
    auto videos = m_library->repositories().videoRepository;
    return onDatabase(
        [projects, videos] {
            // Lines for every video: written in blocks, the last when the read ends.
            EventLineBlock lines;
            log(lcApp(), QStringLiteral("🔄 [AppState] 开始从数据库同步项目数据"));
            RowsRead read{LibraryCache::readRows(*projects, *videos), std::nullopt};
            // The video selected first shows complete at once.
            if (read.rows && !read.rows->isEmpty() && !read.rows->first().videos.isEmpty()) {
                auto first = videos->fetchVideoDetails({read.rows->first().videos.first().id});
                if (first && !first->isEmpty())
                    read.firstDetails = first->first();
            }
            return read;
        },
        [this](const RowsRead &read) { applyRows(read.rows, read.firstDetails); });
}

void AppState::applyRows(const RepositoryResult<QList<Project>> &read, const std::optional<VideoDetails> &firstDetails)
{
    if (!takeLibrary(read, true, true, firstDetails)) {
        markComplete();
        return;
    }
    settleSelection();
    // The selected project's videos first, then the others as listed.
    const Project *selected = selectedProject();
    QList<QUuid> order;
    const auto queue = [&](const Project &project) {
        for (const VideoItem &video : project.videos) {
            if (m_library->awaitsDetails(video.id))
                order.append(video.id);
        }
    };
    if (selected)
        queue(*selected);
    for (const Project &project : projects()) {
        if (&project != selected)
            queue(project);
    }
    m_detailQueue->reset(order);
    readMoreDetails();
}

void AppState::holdDetailsUntil(QFuture<void> ready)
{
    m_detailsHeld = true;
    const auto release = [this] {
        m_detailsHeld = false;
        readMoreDetails();
    };
    ready.then(this, release).onCanceled(this, release);
}

void AppState::readMoreDetails()
{
    auto videos = m_library->repositories().videoRepository;
    // While held, only a video the user asked for is read.
    const auto wanted = [this] { return m_detailsHeld ? m_detailQueue->hasAskedFirst() : !m_detailQueue->isEmpty(); };
    while (m_detailReadsQueued < 2 && wanted()) {
        ++m_detailReadsQueued;
        onDatabase(
            [queue = m_detailQueue, videos] {
                // Taken when the read runs, so a video selected meanwhile comes first.
                DetailsRead read;
                read.asked = queue->take(videosPerDetailRead);
                if (!read.asked.isEmpty()) {
                    EventLineBlock lines;
                    read.details = videos->fetchVideoDetails(read.asked);
                }
                return read;
            },
            [this](const DetailsRead &read) { takeDetails(read.details, read.asked); });
    }
    if (m_detailReadsQueued == 0 && m_detailQueue->isEmpty())
        markComplete();
}

void AppState::takeDetails(const RepositoryResult<QList<VideoDetails>> &read, const QList<QUuid> &asked)
{
    --m_detailReadsQueued;
    if (!read) {
        warn(lcApp(), QStringLiteral("❌ [AppState] 同步项目数据失败: ") + read.error().logText());
        if (m_lastError.isEmpty())
            reportFailure(localizedString("library.read_failed"), read.error());
        // Read again when one of them is selected; nothing more is read until then.
        m_detailQueue->putBack(asked);
        markComplete();
        // The selected video waiting for them is played all the same: its file is known.
        if (m_loadOnDetails && asked.contains(*m_loadOnDetails) && m_loadOnDetails == selectedVideoID()) {
            m_loadOnDetails.reset();
            if (const VideoItem *video = selectedVideo())
                startLoading(*video);
        }
        return;
    }
    bool selectedTook = false;
    for (VideoDetails details : read.value()) {
        const QUuid videoId = details.videoId;
        const std::optional<DetailsTaken> taken = m_library->takeDetails(std::move(details));
        if (!taken)
            continue;
        if (taken->rowChanged && taken->projectId == selectedProjectID())
            updateVideoRow(taken->projectId, videoId);
        selectedTook |= videoId == selectedVideoID();
    }
    if (selectedTook) {
        emit selectionChanged();
        emit selectedVideoDetailsArrived();
        if (m_loadOnDetails && m_loadOnDetails == selectedVideoID()) {
            m_loadOnDetails.reset();
            startLoading(*selectedVideo());
        }
    }
    readMoreDetails();
}

void AppState::loadWhenDetailed(const VideoItem &video)
{
    m_loadOnDetails.reset();
    if (!m_library->awaitsDetails(video.id)) {
        startLoading(video);
        return;
    }
    // A load asked before this one must not run meanwhile.
    m_selection.beginLoad();
    m_loadOnDetails = video.id;
    m_detailQueue->askFirst(video.id);
    readMoreDetails();
}

QFuture<void> AppState::syncInBackground(bool keepAddedMeanwhile)
{
    auto projects = m_library->repositories().projectRepository;
    auto videos = m_library->repositories().videoRepository;
    return onDatabase(
        [projects, videos] {
            log(lcApp(), QStringLiteral("🔄 [AppState] 开始从数据库同步项目数据"));
            return LibraryCache::read(*projects, *videos);
        },
        [this, keepAddedMeanwhile](const RepositoryResult<QList<Project>> &read) {
            applyLibrary(read, keepAddedMeanwhile);
        });
}

QFuture<void> AppState::syncProjectsFromDatabase()
{
    return syncInBackground(false);
}

void AppState::applyLibrary(const RepositoryResult<QList<Project>> &read, bool keepAddedMeanwhile)
{
    if (takeLibrary(read, keepAddedMeanwhile, false, std::nullopt))
        settleSelection();
}

bool AppState::takeLibrary(const RepositoryResult<QList<Project>> &read, bool keepAddedMeanwhile, bool rowsOnly,
                           const std::optional<VideoDetails> &firstDetails)
{
    if (!read) {
        warn(lcApp(), QStringLiteral("❌ [AppState] 同步项目数据失败: ") + read.error().logText());
        // What is listed stays: an empty library would look as if everything were gone. An
        // alert already showing names the failure that led here.
        if (m_lastError.isEmpty())
            reportFailure(localizedString("library.read_failed"), read.error());
        return false;
    }
    QList<Project> loaded = read.value();
    log(lcApp(), QStringLiteral("   内存中原有 %1 个项目").arg(projects().size()));
    loaded.removeIf([this](const Project &project) { return m_deleting.contains(project.id); });
    if (rowsOnly) {
        // What was added meanwhile is held whole; only what this read listed waits.
        QList<QUuid> awaiting;
        for (const Project &project : std::as_const(loaded)) {
            for (const VideoItem &video : project.videos)
                awaiting.append(video.id);
        }
        if (keepAddedMeanwhile)
            m_library->keepWhatWasAddedMeanwhile(loaded);
        m_library->replaceRows(std::move(loaded), awaiting);
        if (firstDetails)
            m_library->takeDetails(*firstDetails);
        projectsEdited({});
    } else {
        if (keepAddedMeanwhile)
            m_library->keepWhatWasAddedMeanwhile(loaded);
        replaceProjects(std::move(loaded));
    }
    log(lcApp(), QStringLiteral("✅ [AppState] 已从数据库同步 %1 个项目到内存").arg(projects().size()));
    return true;
}

void AppState::settleSelection()
{
    const std::optional<QUuid> selected = selectedProjectID();
    if (selected && m_library->find(*selected)) {
        log(lcApp(), QStringLiteral("✅ [AppState] 保持当前项目选择: ") + shortId(*selected));
    } else if (!projects().isEmpty()) {
        const Project &first = projects().first();
        setSelectedProjectID(first.id);
        log(lcApp(), QStringLiteral("📍 [AppState] 选择第一个项目: ") + first.name);
        if (!first.videos.isEmpty()) {
            const VideoItem &video = first.videos.first();
            setSelectedVideoID(video.id);
            log(lcApp(), QStringLiteral("📍 [AppState] 选择第一个视频: ") + video.title);
        }
    } else {
        log(lcApp(), QStringLiteral("ℹ️ [AppState] 数据库中没有项目，等待用户创建"));
        setSelectedProjectID(std::nullopt);
        setSelectedVideoID(std::nullopt);
    }
    followSelection();
}

void AppState::followSelection(bool reload)
{
    const VideoItem *video = selectedVideo();
    const std::optional<QUuid> now = video ? std::optional<QUuid>(video->id) : std::nullopt;
    const bool switched = now != m_followed;
    m_followed = now;
    // A run goes on while no video is selected (its results are stored for its own video)
    // and while its video is selected again, but never under another video.
    if (now && now != m_workVideo) {
        if (m_workVideo && m_job) {
            log(lcApp(),
                QStringLiteral("🔄 检测到视频切换 ") + shortOrNil(m_workVideo) + QStringLiteral(" -> ")
                    + shortOrNil(now));
            stopJobForNewVideo();
        }
        m_workVideo = now;
    }
    if (video) {
        if (switched || reload) {
            log(lcApp(), QStringLiteral("📹 AppState: 加载视频到播放器 -> ") + video->title);
            // At once, though the load may wait for the video's details: nothing of the video
            // before plays or is named meanwhile.
            m_player->awaitVideo(*video);
            loadWhenDetailed(*video);
        }
    } else if (switched) {
        // Nothing plays, opens or fails under no video: a load asked for before is dropped.
        m_loadOnDetails.reset();
        m_selection.beginLoad();
        if (m_player->hasVideo() || m_player->isLoadingVideo() || m_player->canRetry())
            m_player->unloadVideo();
    }
    if (switched)
        emit selectedVideoChanged();
}

void AppState::handlePlayerReport(const VideoItem &video)
{
    // Queued, so the player may have moved on since: a later load failed and let the video
    // go, or a load of another video is about to run or under way. Either way the report no longer says
    // what the player holds and must not pull the selection back.
    const std::optional<VideoItem> &held = m_player->currentVideo();
    if (!held || held->id != video.id || m_selection.loadPending() || m_player->isLoadingVideo())
        return;
    if (video.id == selectedVideoID()) {
        log(lcApp(), QStringLiteral("🔄 播放器视频已同步，跳过状态更新"));
        return;
    }
    log(lcApp(), QStringLiteral("🔄 播放器视频变化，同步状态: ") + video.title);
    for (const Project &project : projects()) {
        for (const VideoItem &candidate : project.videos) {
            if (candidate.id == video.id) {
                setSelectedProjectID(project.id);
                setSelectedVideoID(candidate.id);
                // The player holds it already: only the views follow.
                m_followed = m_workVideo = candidate.id;
                emit selectedVideoChanged();
                return;
            }
        }
    }
}

QFuture<bool> AppState::addProject(const Project &project)
{
    auto repository = m_library->repositories().projectRepository;
    return onDatabase([repository, project] { return LibraryCache::storeProject(*repository, project); },
                      [this, project](const RepositoryResult<void> &stored) {
                          if (!stored) {
                              reportFailure(QStringLiteral("项目未能保存："), stored.error());
                              return false;
                          }
                          m_library->appendProject(project);
                          projectsEdited({project.id, std::nullopt});
                          setSelectedProjectID(project.id);
                          // The new project holds no video: none plays under it.
                          followSelection();
                          return true;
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
    return addProject(project).then(
        [project](bool stored) { return stored ? std::optional<Project>(project) : std::nullopt; });
}

QFuture<bool> AppState::updateProject(const Project &edited)
{
    auto repository = m_library->repositories().projectRepository;
    return onDatabase([repository, edited,
                       changes = m_library->changesOf(
                           edited)] { return LibraryCache::storeProjectChanges(*repository, edited, changes); },
                      [this, edited](const RepositoryResult<void> &stored) {
                          if (!stored) {
                              reportFailure(QStringLiteral("项目未能更新："), stored.error());
                              return false;
                          }
                          if (m_library->applyProjectEdit(edited))
                              projectsEdited({edited.id, std::nullopt});
                          return true;
                      });
}

void AppState::deleteProject(const QUuid &projectId)
{
    log(lcApp(), QStringLiteral("🗑️ [AppState] 开始删除项目: ") + shortId(projectId));
    log(lcApp(), QStringLiteral("   删除前项目数量: %1").arg(projects().size()));
    // The videos go with the project: the player must not keep showing one of them, the job
    // keep transcribing it, nor the selection name it (another project may be selected).
    bool selectedHere = false;
    if (const Project *doomed = m_library->find(projectId)) {
        const auto heldHere = [doomed](const std::optional<QUuid> &videoId) {
            return videoId && std::any_of(doomed->videos.cbegin(), doomed->videos.cend(), [&](const VideoItem &video) {
                       return video.id == *videoId;
                   });
        };
        const std::optional<VideoItem> &playing = playerViewModel()->currentVideo();
        const bool playsHere = heldHere(playing ? std::optional<QUuid>(playing->id) : std::nullopt);
        selectedHere = heldHere(selectedVideoID());
        if (heldHere(m_workVideo) || selectedHere) {
            stopJobForNewVideo();
            m_workVideo.reset();
        }
        if (playsHere)
            playerViewModel()->unloadVideo();
    }
    const auto removed = m_library->removeProject(projectId);
    log(lcApp(), QStringLiteral("   删除后项目数量: %1").arg(projects().size()));
    projectsEdited({projectId, std::nullopt});
    if (selectedProjectID() == projectId) {
        log(lcApp(), QStringLiteral("   🎯 重置项目选择"));
        setSelectedProjectID(projects().isEmpty() ? std::nullopt : std::optional<QUuid>(projects().first().id));
        setSelectedVideoID(std::nullopt);
    } else if (selectedHere) {
        setSelectedVideoID(std::nullopt);
    }
    followSelection();

    // Written on the database's thread: another process holding the file's lock makes the
    // write wait up to the busy timeout, and the window must not wait with it.
    log(lcApp(), QStringLiteral("🔄 [AppState] 开始数据库删除操作..."));
    m_deleting.insert(projectId);
    auto repository = m_library->repositories().projectRepository;
    onDatabase([repository, projectId] { return LibraryCache::softDeleteProject(*repository, projectId); },
               [this, projectId, removed](const RepositoryResult<void> &deleted) {
                   finishDeletion(projectId, removed, deleted);
               });
}

void AppState::finishDeletion(const QUuid &projectId, const std::optional<std::pair<qsizetype, Project>> &removed,
                              const RepositoryResult<void> &deleted)
{
    m_deleting.remove(projectId);
    if (deleted)
        return;
    warn(lcApp(), QStringLiteral("❌ [AppState] 删除项目失败: ") + deleted.error().logText());
    reportFailure(localizedString("library.delete_failed"), deleted.error());
    // The project is still stored: it is listed again at once, whether or not the re-read
    // that follows gets through.
    if (removed) {
        m_library->restoreProject(removed->first, removed->second);
        projectsEdited({projectId, std::nullopt});
    }
    warn(lcApp(), QStringLiteral("⚠️ [AppState] 删除失败，重新同步数据库..."));
    syncInBackground(true);
}

void AppState::selectProject(const std::optional<QUuid> &projectId)
{
    setSelectedProjectID(projectId);
    const std::optional<QUuid> videoId = selectedVideoID();
    const Project *project = projectId && videoId ? m_library->find(*projectId) : nullptr;
    if (project && std::none_of(project->videos.cbegin(), project->videos.cend(), [&](const VideoItem &video) {
            return video.id == *videoId;
        }))
        setSelectedVideoID(project->videos.isEmpty() ? std::nullopt : std::optional<QUuid>(project->videos.first().id));
    // The player shows the project's selected video, or none: never another project's.
    followSelection();
}

QFuture<bool> AppState::addVideoToCurrentProject(const VideoItem &video)
{
    const std::optional<QUuid> selected = selectedProjectID();
    if (!selected) {
        warn(lcApp(), QStringLiteral("⚠️ [AppState] addVideoToCurrentProject: 没有选中的项目"));
        m_lastError = QStringLiteral("视频未能保存：没有选中的项目");
        emit lastErrorChanged();
        return QtFuture::makeReadyFuture(false);
    }
    const QUuid projectId = *selected;
    log(lcApp(), QStringLiteral("🎬 [AppState] 开始添加视频到数据库"));
    log(lcApp(), QStringLiteral("   视频ID: ") + shortId(video.id));
    log(lcApp(), QStringLiteral("   视频标题: ") + video.title);
    log(lcApp(), QStringLiteral("   项目ID: ") + shortId(projectId));

    const Project *project = m_library->find(projectId);
    std::optional<Project> held = project ? std::optional<Project>(*project) : std::nullopt;
    return onDatabase([repositories = m_library->repositories(), video, projectId,
                       held =
                           std::move(held)] { return LibraryCache::storeVideo(repositories, video, projectId, held); },
                      [this, video, projectId](const RepositoryResult<void> &stored) {
                          if (!stored) {
                              const RepositoryError &error = stored.error();
                              warn(lcApp(), QStringLiteral("❌ [AppState] 添加视频到数据库失败:"));
                              log(lcApp(), QStringLiteral("   错误类型: ") + error.kindName());
                              log(lcApp(), QStringLiteral("   错误描述: ") + error.logText());
                              // Not kept in memory only: it would vanish at the next start while looking imported.
                              reportFailure(QStringLiteral("视频未能保存："), error);
                              return false;
                          }
                          if (m_library->appendVideo(video, projectId))
                              projectsEdited({projectId, video.id});
                          // The user may have gone to another project while the video was being stored.
                          if (selectedProjectID() == projectId) {
                              setSelectedVideoID(video.id);
                              log(lcApp(), QStringLiteral("✅ [AppState] 已选择新添加的视频"));
                              followSelection();
                          }
                          return true;
                      });
}

QFuture<bool> AppState::storeVideoRow(const VideoRecord &record, const QString &failureLine, const QString &what)
{
    return onDatabase([videos = m_library->repositories().videoRepository, record,
                       failureLine] { return LibraryCache::storeVideoRow(*videos, record, failureLine); },
                      [this, what](const RepositoryResult<void> &written) {
                          if (!written)
                              reportFailure(what, written.error());
                          return written.ok();
                      });
}

QFuture<bool> AppState::updateVideo(const VideoItem &video, const std::optional<QUuid> &projectId)
{
    const std::optional<QUuid> target = projectId ? projectId : selectedProjectID();
    if (!target)
        return QtFuture::makeReadyFuture(false);
    const VideoChange change = m_library->applyVideoChange(video, *target);
    if (!change.held)
        return QtFuture::makeReadyFuture(false);
    projectsEdited({*target, video.id});
    if (!change.row)
        return QtFuture::makeReadyFuture(true);
    return storeVideoRow(*change.row, QStringLiteral("❌ [AppState] 更新视频到数据库失败: "),
                         QStringLiteral("视频未能更新："));
}

QFuture<bool> AppState::deleteVideo(const QUuid &videoId, const std::optional<QUuid> &projectId)
{
    const std::optional<QUuid> target = projectId ? projectId : selectedProjectID();
    if (!target)
        return QtFuture::makeReadyFuture(false);
    const std::optional<bool> removed = m_library->removeVideo(videoId, *target);
    if (!removed)
        return QtFuture::makeReadyFuture(false);
    projectsEdited({*target, videoId});
    if (selectedVideoID() == videoId) {
        const Project *project = m_library->find(*target);
        const VideoItem *next = project && !project->videos.isEmpty() ? &project->videos.first() : nullptr;
        setSelectedVideoID(next ? std::optional<QUuid>(next->id) : std::nullopt);
        followSelection();
    }
    if (!*removed)
        return QtFuture::makeReadyFuture(true);
    return onDatabase([videos = m_library->repositories().videoRepository,
                       videoId] { return LibraryCache::deleteVideoRow(*videos, videoId); },
                      [this](const RepositoryResult<void> &deleted) {
                          if (!deleted)
                              reportFailure(QStringLiteral("视频未能删除："), deleted.error());
                          return deleted.ok();
                      });
}

void AppState::stopJobForNewVideo()
{
    if (!m_job)
        return;
    m_job->cancelExtraction();
    m_job->cancelTranscription();
    // Queued before the job queues its reset, so the cancellation runs first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_job)
                m_job->cancelCurrentOperation();
        },
        Qt::QueuedConnection);
    m_job->resetForNewVideo();
}

void AppState::selectVideo(const std::optional<QUuid> &videoId)
{
    log(lcApp(), QStringLiteral("🎯 AppState.selectVideo 被调用: ") + shortOrNil(videoId));
    const std::optional<QUuid> previous = selectedVideoID();
    setSelectedVideoID(videoId);
    log(lcApp(),
        QStringLiteral("📊 AppState: selectedVideoID 已更新 ") + shortOrNil(previous) + QStringLiteral(" -> ")
            + shortOrNil(videoId));
    // The same video again is loaded again.
    followSelection(true);
}

QFuture<bool> AppState::updateVideoProgress(const QUuid &videoId, double progress,
                                            std::optional<double> learningProgress)
{
    const std::optional<QUuid> selected = selectedProjectID();
    if (!selected)
        return QtFuture::makeReadyFuture(false);
    const std::optional<VideoRecord> row =
        m_library->applyVideoProgress(videoId, *selected, progress, learningProgress);
    if (!row)
        return QtFuture::makeReadyFuture(false);
    projectsEdited({*selected, videoId});
    return storeVideoRow(*row, QStringLiteral("❌ [AppState] 更新视频进度到数据库失败: "),
                         QStringLiteral("视频进度未能保存："));
}

void AppState::selectProject(const QString &projectId)
{
    selectProject(idFromText(projectId));
}

void AppState::selectVideo(const QString &videoId)
{
    selectVideo(idFromText(videoId));
}

void AppState::deleteProject(const QString &projectId)
{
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

ProjectRow AppState::selectedProjectRow() const
{
    const Project *project = selectedProject();
    return project ? projectRow(*project) : ProjectRow();
}

VideoRow AppState::selectedVideoRow() const
{
    const VideoItem *video = selectedVideo();
    return video ? rowOf(*video) : VideoRow();
}

} // namespace kv
