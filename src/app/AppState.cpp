#include "app/AppState.h"

#include "app/Assign.h"

#include "app/LibraryListModels.h"
#include "app/PlayerViewModel.h"
#include "database/AppDatabase.h"
#include "database/SubtitleRepository.h"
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

QString kindName(RepositoryError::Kind kind)
{
    switch (kind) {
    case RepositoryError::Kind::databaseError:
        return QStringLiteral("databaseError");
    case RepositoryError::Kind::notFound:
        return QStringLiteral("notFound");
    case RepositoryError::Kind::validationError:
        return QStringLiteral("validationError");
    case RepositoryError::Kind::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

// Every live project with its videos, newest project first. Runs on any thread: it touches
// nothing but the two repositories.
RepositoryResult<QList<Project>> readLibrary(ProjectRepositoryProtocol &projects, VideoRepositoryProtocol &videos)
{
    auto records = projects.fetchAllProjectRecords();
    if (!records)
        return records.error();
    log(QStringLiteral("   📊 从数据库读取到 %1 个项目记录").arg(records.value().size()));
    QList<Project> loaded;
    for (const ProjectRecord &record : records.value()) {
        if (record.deletedAt) {
            log(QStringLiteral("   ⏭️ 跳过已删除项目: ") + record.name + QStringLiteral(" (ID: ") + shortId(record.id)
                + QStringLiteral(")"));
            continue;
        }
        auto projectVideos = videos.fetchVideos(record.id);
        if (!projectVideos)
            return projectVideos.error();
        log(QStringLiteral("   ✓ 加载项目: ") + record.name + QStringLiteral(" (ID: ") + shortId(record.id)
            + QStringLiteral(")"));
        loaded.append(record.toProject(projectVideos.value()));
    }
    return loaded;
}

} // namespace

LibraryRepositories LibraryRepositories::on(AppDatabase &database)
{
    return {std::make_shared<ProjectRepository>(database), std::make_shared<VideoRepository>(database),
            std::make_shared<TranscriptRepository>(database)};
}

AppState *AppState::createDefault(AppDatabase &database, QObject *parent)
{
    // The player comes first: reading its subtitle style opens the database.
    PlayerViewModel *player = PlayerViewModel::createDefault(std::make_shared<SubtitleRepository>(database));
    return new AppState(database, LibraryRepositories::on(database), player, parent);
}

AppState::AppState(AppDatabase &database, LibraryRepositories repositories, PlayerViewModel *playerViewModel,
                   QObject *parent)
    : QObject(parent)
    , m_database(database)
    , m_repositories(std::move(repositories))
    , m_player(playerViewModel)
    , m_projectModel(new LibraryListModel(projectRoleNames(), [this] { return toMaps(m_projects, &projectToMap); }, this))
    , m_videoModel(new LibraryListModel(videoRoleNames(), [this] { return toMaps(currentProjectVideos(), &videoToMap); },
                                        this))
{
    m_player->setParent(this);
    connect(this, &AppState::projectsChanged, m_projectModel, &LibraryListModel::refresh);
    connect(this, &AppState::selectionChanged, m_videoModel, &LibraryListModel::refresh);
    // Queued: the report is handled after the load that caused it has returned.
    connect(m_player, &PlayerViewModel::videoLoaded, this, &AppState::handlePlayerReport, Qt::QueuedConnection);
    loadData();
}

AppState::~AppState() = default;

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

void AppState::setProjects(QList<Project> projects)
{
    replaceProjects(std::move(projects));
}

const Project *AppState::selectedProject() const
{
    if (!m_selectedProjectID)
        return nullptr;
    for (const Project &project : m_projects) {
        if (project.id == *m_selectedProjectID)
            return &project;
    }
    return nullptr;
}

const VideoItem *AppState::selectedVideo() const
{
    const Project *project = selectedProject();
    if (!project || !m_selectedVideoID)
        return nullptr;
    for (const VideoItem &video : project->videos) {
        if (video.id == *m_selectedVideoID)
            return &video;
    }
    return nullptr;
}

QList<VideoItem> AppState::currentProjectVideos() const
{
    const Project *project = selectedProject();
    return project ? project->videos : QList<VideoItem>();
}

Project *AppState::findProject(const QUuid &projectId)
{
    for (Project &project : m_projects) {
        if (project.id == projectId)
            return &project;
    }
    return nullptr;
}

void AppState::setSelectedProjectID(const std::optional<QUuid> &id)
{
    if (!assign(m_selectedProjectID, id))
        return;
    emit selectedProjectIDChanged();
    emit selectionChanged();
}

void AppState::setSelectedVideoID(const std::optional<QUuid> &id)
{
    if (!assign(m_selectedVideoID, id))
        return;
    emit selectedVideoIDChanged();
    emit selectionChanged();
}

void AppState::replaceProjects(QList<Project> projects)
{
    m_projects = std::move(projects);
    projectsEdited();
}

void AppState::projectsEdited()
{
    emit projectsChanged();
    emit selectionChanged();
}

void AppState::projectEdited(const QUuid &projectId)
{
    emit projectChanged(projectId);
    projectsEdited();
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
    // Supersedes a load that was requested but has not run yet.
    const quint64 task = ++m_loadingTasks;
    m_currentLoadingTask = task;
    QMetaObject::invokeMethod(this, [this, task, video] {
        if (m_currentLoadingTask != task)
            return;
        m_ranLoadingTask = task;
        m_player->loadVideo(video);
    }, Qt::QueuedConnection);
}

void AppState::loadData()
{
    log(QStringLiteral("📂 AppState: 开始加载数据"));
    // Read on the database's thread, so the window shows while the library loads; applied here.
    auto projects = m_repositories.projectRepository;
    auto videos = m_repositories.videoRepository;
    m_database.dbQueue()
        .run([projects, videos] {
            log(QStringLiteral("🔄 [AppState] 开始从数据库同步项目数据"));
            return readLibrary(*projects, *videos);
        })
        .then(this, [this](const RepositoryResult<QList<Project>> &read) {
            applyLibrary(read);
            m_isLoaded = true;
            emit isLoadedChanged();
        });
}

void AppState::keepWhatWasAddedMeanwhile(QList<Project> &loaded) const
{
    // The first read runs while the window is already usable: a project or video the user
    // added in the meantime (stored, but perhaps after the read passed it) stays listed.
    for (const Project &held : m_projects) {
        auto match = std::find_if(loaded.begin(), loaded.end(), [&](const Project &p) { return p.id == held.id; });
        if (match == loaded.end()) {
            loaded.append(held);
            continue;
        }
        for (const VideoItem &video : held.videos) {
            const bool listed = std::any_of(match->videos.cbegin(), match->videos.cend(),
                                            [&](const VideoItem &v) { return v.id == video.id; });
            if (!listed)
                match->videos.append(video);
        }
    }
}

void AppState::syncProjectsFromDatabase()
{
    log(QStringLiteral("🔄 [AppState] 开始从数据库同步项目数据"));
    applyLibrary(readLibrary(*m_repositories.projectRepository, *m_repositories.videoRepository));
}

void AppState::applyLibrary(const RepositoryResult<QList<Project>> &read)
{
    if (!read) {
        log(QStringLiteral("❌ [AppState] 同步项目数据失败: ") + read.error().description());
        replaceProjects({});
        setSelectedProjectID(std::nullopt);
        return;
    }
    QList<Project> loaded = read.value();
    log(QStringLiteral("   内存中原有 %1 个项目").arg(m_projects.size()));
    if (!m_isLoaded)
        keepWhatWasAddedMeanwhile(loaded);
    replaceProjects(std::move(loaded));
    log(QStringLiteral("✅ [AppState] 已从数据库同步 %1 个项目到内存").arg(m_projects.size()));

    if (m_selectedProjectID && findProject(*m_selectedProjectID)) {
        log(QStringLiteral("✅ [AppState] 保持当前项目选择: ") + shortId(*m_selectedProjectID));
    } else if (!m_projects.isEmpty()) {
        const Project &first = m_projects.first();
        setSelectedProjectID(first.id);
        log(QStringLiteral("📍 [AppState] 选择第一个项目: ") + first.name);
        if (!first.videos.isEmpty()) {
            const VideoItem &video = first.videos.first();
            setSelectedVideoID(video.id);
            log(QStringLiteral("📍 [AppState] 选择第一个视频: ") + video.title);
            startLoading(video);
        }
    } else {
        log(QStringLiteral("ℹ️ [AppState] 数据库中没有项目，等待用户创建"));
        setSelectedProjectID(std::nullopt);
        setSelectedVideoID(std::nullopt);
    }
}

void AppState::handlePlayerReport(const VideoItem &video)
{
    // Queued, so the player may have moved on since: a later load failed and let the video
    // go, or a load of another video is about to run. Either way the report no longer says
    // what the player holds and must not pull the selection back.
    const std::optional<VideoItem> &held = m_player->currentVideo();
    const bool loadPending = m_currentLoadingTask.value_or(m_ranLoadingTask) != m_ranLoadingTask;
    if (!held || held->id != video.id || loadPending)
        return;
    if (video.id == m_selectedVideoID) {
        log(QStringLiteral("🔄 播放器视频已同步，跳过状态更新"));
        return;
    }
    log(QStringLiteral("🔄 播放器视频变化，同步状态: ") + video.title);
    for (const Project &project : std::as_const(m_projects)) {
        for (const VideoItem &candidate : project.videos) {
            if (candidate.id == video.id) {
                setSelectedProjectID(project.id);
                setSelectedVideoID(candidate.id);
                return;
            }
        }
    }
}

void AppState::addProject(const Project &project)
{
    // Stored at once, so the project survives a re-read or a restart and can be renamed.
    if (auto stored = m_repositories.projectRepository->createProject(project); !stored) {
        log(QStringLiteral("❌ [AppState] 保存项目到数据库失败: ") + stored.error().description());
        reportFailure(QStringLiteral("项目未能保存："), stored.error());
    }
    m_projects.append(project);
    projectsEdited();
    setSelectedProjectID(project.id);
}

Project AppState::createProject(const QString &name, const QString &description)
{
    Project project;
    project.id = QUuid::createUuid();
    project.name = name;
    project.description = description;
    project.createdAt = QDateTime::currentDateTime();
    project.updatedAt = QDateTime::currentDateTime();
    addProject(project);
    return project;
}

QString AppState::createProjectNamed(const QString &name, const QString &description)
{
    return idText(createProject(name, description).id);
}

void AppState::updateProject(const Project &edited)
{
    // Only the edited fields change: videos and anything attached meanwhile stay.
    Project *current = findProject(edited.id);
    Project stored = current ? *current : edited;
    stored.name = edited.name;
    stored.description = edited.description;
    stored.createdAt = edited.createdAt;
    stored.updatedAt = edited.updatedAt;
    if (auto written = m_repositories.projectRepository->updateProject(ProjectRecord::fromProject(stored)); !written) {
        log(QStringLiteral("❌ [AppState] 更新项目到数据库失败: ") + written.error().description());
        reportFailure(QStringLiteral("项目未能更新："), written.error());
        return;
    }
    log(QStringLiteral("✅ [AppState] 项目已更新到数据库: ") + edited.name);
    if ((current = findProject(edited.id))) {
        current->name = stored.name;
        current->description = stored.description;
        current->createdAt = stored.createdAt;
        current->updatedAt = stored.updatedAt;
        projectsEdited();
    }
}

void AppState::deleteProject(const QUuid &projectId)
{
    log(QStringLiteral("🗑️ [AppState] 开始删除项目: ") + shortId(projectId));
    log(QStringLiteral("   删除前项目数量: %1").arg(m_projects.size()));
    // The videos go with the project: the player must not keep showing one of them, the job
    // keep transcribing it, nor the selection name it (another project may be selected).
    bool selectedHere = false;
    if (const Project *doomed = findProject(projectId)) {
        const auto heldHere = [doomed](const std::optional<QUuid> &videoId) {
            return videoId && std::any_of(doomed->videos.cbegin(), doomed->videos.cend(),
                                          [&](const VideoItem &video) { return video.id == *videoId; });
        };
        const std::optional<VideoItem> &playing = playerViewModel()->currentVideo();
        const bool playsHere = heldHere(playing ? std::optional<QUuid>(playing->id) : std::nullopt);
        selectedHere = heldHere(m_selectedVideoID);
        if (playsHere || selectedHere)
            stopJobForNewVideo();
        if (playsHere)
            playerViewModel()->unloadVideo();
    }
    m_projects.removeIf([&](const Project &project) { return project.id == projectId; });
    log(QStringLiteral("   删除后项目数量: %1").arg(m_projects.size()));
    projectsEdited();
    if (m_selectedProjectID == projectId) {
        log(QStringLiteral("   🎯 重置项目选择"));
        setSelectedProjectID(m_projects.isEmpty() ? std::nullopt : std::optional<QUuid>(m_projects.first().id));
        setSelectedVideoID(std::nullopt);
    } else if (selectedHere) {
        setSelectedVideoID(std::nullopt);
    }

    log(QStringLiteral("🔄 [AppState] 开始数据库删除操作..."));
    const auto fail = [this](const RepositoryError &error) {
        log(QStringLiteral("❌ [AppState] 删除项目失败: ") + error.description());
        log(QStringLiteral("⚠️ [AppState] 删除失败，重新同步数据库..."));
        syncProjectsFromDatabase();
    };
    auto row = m_repositories.projectRepository->fetchProjectRecord(projectId);
    if (!row)
        return fail(row.error());
    if (!row.value()) {
        log(QStringLiteral("⚠️ [AppState] 数据库中未找到项目记录: ") + shortId(projectId));
        return;
    }
    log(QStringLiteral("   📝 找到项目记录，开始软删除..."));
    ProjectRecord record = *row.value();
    record.deletedAt = QDateTime::currentDateTime();
    record.updatedAt = QDateTime::currentDateTime();
    if (auto written = m_repositories.projectRepository->updateProject(record); !written)
        return fail(written.error());
    log(QStringLiteral("✅ [AppState] 项目已软删除: ") + shortId(projectId));
    log(QStringLiteral("✅ [AppState] 软删除成功，内存状态已同步，无需重新加载"));
}

void AppState::selectProject(const std::optional<QUuid> &projectId)
{
    setSelectedProjectID(projectId);
    if (!projectId || !m_selectedVideoID)
        return;
    const Project *project = findProject(*projectId);
    if (!project)
        return;
    for (const VideoItem &video : project->videos) {
        if (video.id == *m_selectedVideoID)
            return;
    }
    setSelectedVideoID(project->videos.isEmpty() ? std::nullopt : std::optional<QUuid>(project->videos.first().id));
}

bool AppState::addVideoToCurrentProject(const VideoItem &video)
{
    if (!m_selectedProjectID) {
        log(QStringLiteral("⚠️ [AppState] addVideoToCurrentProject: 没有选中的项目"));
        m_lastError = QStringLiteral("视频未能保存：没有选中的项目");
        emit lastErrorChanged();
        return false;
    }
    const QUuid projectId = *m_selectedProjectID;
    log(QStringLiteral("🎬 [AppState] 开始添加视频到数据库"));
    log(QStringLiteral("   视频ID: ") + shortId(video.id));
    log(QStringLiteral("   视频标题: ") + video.title);
    log(QStringLiteral("   项目ID: ") + shortId(projectId));

    const auto fail = [&](const RepositoryError &error) {
        log(QStringLiteral("❌ [AppState] 添加视频到数据库失败:"));
        log(QStringLiteral("   错误类型: ") + kindName(error.kind()));
        log(QStringLiteral("   错误描述: ") + error.description());
        // Not kept in memory only: it would vanish at the next start while looking imported.
        reportFailure(QStringLiteral("视频未能保存："), error);
        return false;
    };

    ProjectRepositoryProtocol &projects = *m_repositories.projectRepository;
    auto row = projects.fetchProjectRecord(projectId);
    if (!row)
        return fail(row.error());
    if (!row.value()) {
        log(QStringLiteral("⚠️ [AppState] 项目 ") + shortId(projectId) + QStringLiteral(" 在数据库中不存在，尝试创建..."));
        const Project *inMemory = findProject(projectId);
        if (!inMemory)
            return fail(RepositoryError::notFound(QStringLiteral("项目不存在于内存或数据库中")));
        if (auto created = projects.createProject(*inMemory); !created)
            return fail(created.error());
        log(QStringLiteral("✅ [AppState] 已将内存中的项目创建到数据库，ID: ") + shortId(projectId));
    }
    if (auto saved = m_repositories.videoRepository->saveVideo(video, projectId); !saved)
        return fail(saved.error());
    log(QStringLiteral("✅ [AppState] 视频已保存到数据库"));

    // The stored row is what a later read gives back: one row more, nothing else re-read.
    if (Project *project = findProject(projectId)) {
        project->videos.append(video);
        projectEdited(projectId);
        log(QStringLiteral("✅ [AppState] 视频已加入内存中的项目，无需重新加载"));
    }
    setSelectedVideoID(video.id);
    log(QStringLiteral("✅ [AppState] 已选择新添加的视频"));
    return true;
}

void AppState::updateVideo(const VideoItem &video, const std::optional<QUuid> &projectId)
{
    const std::optional<QUuid> target = projectId ? projectId : m_selectedProjectID;
    Project *project = target ? findProject(*target) : nullptr;
    if (!project)
        return;
    for (VideoItem &existing : project->videos) {
        if (existing.id != video.id)
            continue;
        existing = video;
        project->updatedAt = QDateTime::currentDateTime();
        const QUuid projectId = project->id;
        emit videoChanged(video.id);
        projectEdited(projectId);
        // Written through, so statuses, audio location and progress survive a restart.
        if (auto written = m_repositories.videoRepository->updateVideo(VideoRecord::fromVideoItem(video, projectId));
            !written) {
            log(QStringLiteral("❌ [AppState] 更新视频到数据库失败: ") + written.error().description());
            reportFailure(QStringLiteral("视频未能更新："), written.error());
        }
        return;
    }
}

void AppState::deleteVideo(const QUuid &videoId, const std::optional<QUuid> &projectId)
{
    const std::optional<QUuid> target = projectId ? projectId : m_selectedProjectID;
    Project *project = target ? findProject(*target) : nullptr;
    if (!project)
        return;
    const bool removed = project->videos.removeIf([&](const VideoItem &video) { return video.id == videoId; }) > 0;
    project->updatedAt = QDateTime::currentDateTime();
    const std::optional<VideoItem> next =
        project->videos.isEmpty() ? std::nullopt : std::optional<VideoItem>(project->videos.first());
    projectEdited(project->id);
    // The row goes too (with its transcript, summary, chat and subtitles), or it returns at the next start.
    // Only a video of this project: one of another project stays listed there and must keep its row.
    if (removed) {
        if (auto deleted = m_repositories.videoRepository->deleteVideo(videoId); !deleted) {
            log(QStringLiteral("❌ [AppState] 从数据库删除视频失败: ") + deleted.error().description());
            reportFailure(QStringLiteral("视频未能删除："), deleted.error());
        }
    }
    if (m_selectedVideoID == videoId) {
        setSelectedVideoID(next ? std::optional<QUuid>(next->id) : std::nullopt);
        if (next)
            startLoading(*next);
    }
}

void AppState::stopJobForNewVideo()
{
    if (!m_job)
        return;
    m_job->cancelExtraction();
    m_job->cancelTranscription();
    // Queued before the job queues its reset, so the cancellation runs first.
    QMetaObject::invokeMethod(this, [this] {
        if (m_job)
            m_job->cancelCurrentOperation();
    }, Qt::QueuedConnection);
    m_job->resetForNewVideo();
}

void AppState::selectVideo(const std::optional<QUuid> &videoId)
{
    log(QStringLiteral("🎯 AppState.selectVideo 被调用: ") + shortOrNil(videoId));
    const std::optional<QUuid> previous = m_selectedVideoID;
    if (m_job && videoId != previous) {
        log(QStringLiteral("🔄 检测到视频切换 ") + shortOrNil(previous) + QStringLiteral(" -> ") + shortOrNil(videoId));
        stopJobForNewVideo();
    }
    setSelectedVideoID(videoId);
    log(QStringLiteral("📊 AppState: selectedVideoID 已更新 ") + shortOrNil(previous) + QStringLiteral(" -> ")
        + shortOrNil(videoId));
    if (const VideoItem *video = videoId ? selectedVideo() : nullptr) {
        log(QStringLiteral("📹 AppState: 加载视频到播放器 -> ") + video->title);
        startLoading(*video);
    }
}

void AppState::updateVideoProgress(const QUuid &videoId, double progress, std::optional<double> learningProgress)
{
    Project *project = m_selectedProjectID ? findProject(*m_selectedProjectID) : nullptr;
    if (!project)
        return;
    for (VideoItem &video : project->videos) {
        if (video.id != videoId)
            continue;
        video.progress = progress;
        if (learningProgress)
            video.learningProgress = *learningProgress;
        video.updatedAt = QDateTime::currentDateTime();
        project->updatedAt = QDateTime::currentDateTime();
        const VideoRecord record = VideoRecord::fromVideoItem(video, project->id);
        emit videoChanged(videoId);
        projectEdited(record.projectID);
        if (auto written = m_repositories.videoRepository->updateVideo(record); !written) {
            log(QStringLiteral("❌ [AppState] 更新视频进度到数据库失败: ") + written.error().description());
            reportFailure(QStringLiteral("视频进度未能保存："), written.error());
        }
        return;
    }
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

void AppState::deleteVideo(const QString &videoId)
{
    if (const auto id = idFromText(videoId))
        deleteVideo(*id);
}

void AppState::updateVideoProgress(const QString &videoId, double progress)
{
    if (const auto id = idFromText(videoId))
        updateVideoProgress(*id, progress);
}

QString AppState::selectedProjectIdText() const
{
    return idText(m_selectedProjectID);
}

QString AppState::selectedVideoIdText() const
{
    return idText(m_selectedVideoID);
}

ProjectRow AppState::selectedProjectRow() const
{
    const Project *project = selectedProject();
    return project ? projectRow(*project) : ProjectRow();
}

VideoRow AppState::selectedVideoRow() const
{
    const VideoItem *video = selectedVideo();
    return video ? videoRow(*video) : VideoRow();
}

} // namespace kv
