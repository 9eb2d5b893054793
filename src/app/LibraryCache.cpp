#include "app/LibraryCache.h"

#include "app/LibraryRows.h"
#include "database/AppDatabase.h"
#include "model/Log.h"

#include <algorithm>

namespace kv {

LibraryRepositories LibraryRepositories::on(AppDatabase &database)
{
    return {std::make_shared<ProjectRepository>(database), std::make_shared<VideoRepository>(database),
            std::make_shared<TranscriptRepository>(database)};
}

void DetailReadQueue::reset(const QList<QUuid> &inOrder)
{
    std::lock_guard lock(m_mutex);
    m_first.clear();
    m_ordered = inOrder;
    m_next = 0;
    m_queued = QSet<QUuid>(inOrder.cbegin(), inOrder.cend());
}

void DetailReadQueue::askFirst(const QUuid &videoId)
{
    std::lock_guard lock(m_mutex);
    if (m_queued.contains(videoId))
        m_first.prepend(videoId);
}

QList<QUuid> DetailReadQueue::take(qsizetype count)
{
    std::lock_guard lock(m_mutex);
    QList<QUuid> taken;
    while (taken.size() < count && !m_first.isEmpty()) {
        const QUuid id = m_first.takeFirst();
        if (m_queued.remove(id))
            taken.append(id);
    }
    while (taken.size() < count && m_next < m_ordered.size()) {
        const QUuid &id = m_ordered.at(m_next++);
        if (m_queued.remove(id))
            taken.append(id);
    }
    if (m_queued.isEmpty()) {
        m_first.clear();
        m_ordered.clear();
        m_next = 0;
    }
    return taken;
}

void DetailReadQueue::putBack(const QList<QUuid> &videoIds)
{
    std::lock_guard lock(m_mutex);
    for (const QUuid &id : videoIds) {
        m_first.append(id);
        m_queued.insert(id);
    }
}

bool DetailReadQueue::isEmpty() const
{
    std::lock_guard lock(m_mutex);
    return m_queued.isEmpty();
}

bool DetailReadQueue::hasAskedFirst() const
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_first.cbegin(), m_first.cend(), [this](const QUuid &id) { return m_queued.contains(id); });
}

LibraryCache::LibraryCache(LibraryRepositories repositories)
    : m_repositories(std::move(repositories))
{ }

Project *LibraryCache::find(const QUuid &projectId)
{
    for (Project &project : m_projects) {
        if (project.id == projectId)
            return &project;
    }
    return nullptr;
}

const Project *LibraryCache::find(const QUuid &projectId) const
{
    return const_cast<LibraryCache *>(this)->find(projectId);
}

namespace {

// The live projects, newest first, each with the videos `videosOf` gives it; the first failure
// ends the read.
template <typename VideosOf>
RepositoryResult<QList<Project>> readLiveProjects(ProjectRepositoryProtocol &projects, VideosOf videosOf)
{
    auto records = projects.fetchAllProjectRecords();
    if (!records)
        return records.error();
    log(lcApp(), QStringLiteral("   📊 从数据库读取到 %1 个项目记录").arg(records.value().size()));
    QList<Project> loaded;
    loaded.reserve(records->size());
    for (ProjectRecord &record : records.value()) {
        if (record.deletedAt) {
            log(lcApp(),
                QStringLiteral("   ⏭️ 跳过已删除项目: ") + record.name + QStringLiteral(" (ID: ")
                    + shortId(record.id) + QStringLiteral(")"));
            continue;
        }
        RepositoryResult<QList<VideoItem>> projectVideos = videosOf(record.id);
        if (!projectVideos)
            return projectVideos.error();
        log(lcApp(),
            QStringLiteral("   ✓ 加载项目: ") + record.name + QStringLiteral(" (ID: ") + shortId(record.id)
                + QStringLiteral(")"));
        loaded.append(std::move(record).toProject(std::move(projectVideos.value())));
    }
    return loaded;
}

} // namespace

RepositoryResult<QList<Project>> LibraryCache::read(ProjectRepositoryProtocol &projects,
                                                    VideoRepositoryProtocol &videos)
{
    return readLiveProjects(projects, [&](const QUuid &projectId) { return videos.fetchVideos(projectId); });
}

RepositoryResult<QList<Project>> LibraryCache::read() const
{
    return read(*m_repositories.projectRepository, *m_repositories.videoRepository);
}

RepositoryResult<QList<Project>> LibraryCache::readRows(ProjectRepositoryProtocol &projects,
                                                        VideoRepositoryProtocol &videos)
{
    // Each live project's videos, oldest first as the one query gives them.
    QHash<QUuid, QList<VideoItem>> byProject;
    return readLiveProjects(projects,
                            [&, grouped = false](const QUuid &projectId) mutable -> RepositoryResult<QList<VideoItem>> {
                                if (!grouped) {
                                    grouped = true;
                                    auto videoRows = videos.fetchLiveVideoRecords();
                                    if (!videoRows)
                                        return videoRows.error();
                                    for (VideoRecord &row : videoRows.value()) {
                                        const QUuid owner = row.projectID;
                                        byProject[owner].append(
                                            std::move(row).toVideoItem(std::nullopt, std::nullopt, {}, {}));
                                    }
                                }
                                return byProject.take(projectId);
                            });
}

void LibraryCache::replace(QList<Project> projects)
{
    m_projects = std::move(projects);
    m_awaitingDetails.clear();
}

void LibraryCache::replaceRows(QList<Project> projects, const QList<QUuid> &awaiting)
{
    m_projects = std::move(projects);
    m_awaitingDetails.clear();
    m_awaitingDetails.reserve(awaiting.size());
    for (const QUuid &id : awaiting)
        m_awaitingDetails.insert(id, {});
}

std::optional<DetailsTaken> LibraryCache::takeDetails(VideoDetails details)
{
    const auto waiting = m_awaitingDetails.constFind(details.videoId);
    if (waiting == m_awaitingDetails.cend())
        return std::nullopt;
    const WrittenParts written = *waiting;
    m_awaitingDetails.erase(waiting);
    for (Project &project : m_projects) {
        for (VideoItem &video : project.videos) {
            if (video.id != details.videoId)
                continue;
            const VideoRow before = videoRow(video);
            if (!written.transcript)
                video.transcript = std::move(details.transcript);
            if (!written.summary)
                video.summary = std::move(details.summary);
            if (!written.timestamps)
                video.timestamps = std::move(details.timestamps);
            if (!written.chat)
                video.chatHistory = std::move(details.chatHistory);
            return DetailsTaken{project.id, videoRow(video) != before};
        }
    }
    return std::nullopt;
}

void LibraryCache::keepWhatWasAddedMeanwhile(QList<Project> &loaded) const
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

RepositoryResult<void> LibraryCache::storeProject(ProjectRepositoryProtocol &projects, const Project &project)
{
    // Stored at once, so the project survives a re-read or a restart and can be renamed.
    auto stored = projects.createProject(project);
    if (!stored) {
        warn(lcApp(), QStringLiteral("❌ [AppState] 保存项目到数据库失败: ") + stored.error().logText());
        // Not listed: it would be gone after a restart and could take no video meanwhile.
        return stored.error();
    }
    return {};
}

void LibraryCache::appendProject(const Project &project)
{
    if (!find(project.id))
        m_projects.append(project);
}

ProjectChanges LibraryCache::changesOf(const Project &edited) const
{
    // Only the edited fields change: videos and anything attached meanwhile stay. Only what
    // differs from the copy held here is written.
    const Project *current = find(edited.id);
    ProjectChanges changes;
    const auto changed = [&](auto Project::*field, auto &into) {
        if (!current || current->*field != edited.*field)
            into = edited.*field;
    };
    changed(&Project::name, changes.name);
    changed(&Project::description, changes.description);
    changed(&Project::createdAt, changes.createdAt);
    changed(&Project::updatedAt, changes.updatedAt);
    return changes;
}

RepositoryResult<void> LibraryCache::storeProjectChanges(ProjectRepositoryProtocol &projects, const Project &edited,
                                                         const ProjectChanges &changes)
{
    if (auto written = projects.updateProjectFields(edited.id, changes); !written) {
        warn(lcApp(), QStringLiteral("❌ [AppState] 更新项目到数据库失败: ") + written.error().logText());
        return written.error();
    }
    log(lcApp(), QStringLiteral("✅ [AppState] 项目已更新到数据库: ") + edited.name);
    return {};
}

bool LibraryCache::applyProjectEdit(const Project &edited)
{
    Project *current = find(edited.id);
    if (!current)
        return false;
    current->name = edited.name;
    current->description = edited.description;
    current->createdAt = edited.createdAt;
    current->updatedAt = edited.updatedAt;
    return true;
}

std::optional<std::pair<qsizetype, Project>> LibraryCache::removeProject(const QUuid &projectId)
{
    std::optional<std::pair<qsizetype, Project>> removed;
    for (qsizetype i = m_projects.size() - 1; i >= 0; --i) {
        if (m_projects.at(i).id != projectId)
            continue;
        removed.emplace(i, m_projects.takeAt(i));
    }
    return removed;
}

void LibraryCache::restoreProject(qsizetype position, const Project &project)
{
    if (find(project.id))
        return;
    m_projects.insert(std::clamp<qsizetype>(position, 0, m_projects.size()), project);
}

RepositoryResult<void> LibraryCache::softDeleteProject(ProjectRepositoryProtocol &projects, const QUuid &projectId)
{
    auto row = projects.fetchProjectRecord(projectId);
    if (!row)
        return row.error();
    if (!row.value()) {
        warn(lcApp(), QStringLiteral("⚠️ [AppState] 数据库中未找到项目记录: ") + shortId(projectId));
        return {};
    }
    log(lcApp(), QStringLiteral("   📝 找到项目记录，开始软删除..."));
    // Marks only a live row: one deleted meanwhile keeps its first deletion date.
    if (auto written = projects.softDeleteProject(projectId, QDateTime::currentDateTime()); !written)
        return written.error();
    log(lcApp(), QStringLiteral("✅ [AppState] 项目已软删除: ") + shortId(projectId));
    log(lcApp(), QStringLiteral("✅ [AppState] 软删除成功，内存状态已同步，无需重新加载"));
    return {};
}

RepositoryResult<void> LibraryCache::storeVideo(const LibraryRepositories &repositories, const VideoItem &video,
                                                const QUuid &projectId, const std::optional<Project> &heldProject)
{
    ProjectRepositoryProtocol &projects = *repositories.projectRepository;
    auto row = projects.fetchProjectRecord(projectId);
    if (!row)
        return row.error();
    if (!row.value()) {
        warn(lcApp(),
             QStringLiteral("⚠️ [AppState] 项目 ") + shortId(projectId)
                 + QStringLiteral(" 在数据库中不存在，尝试创建..."));
        if (!heldProject)
            return RepositoryError::notFound(QStringLiteral("项目不存在于内存或数据库中"));
        if (auto created = projects.createProject(*heldProject); !created)
            return created.error();
        log(lcApp(), QStringLiteral("✅ [AppState] 已将内存中的项目创建到数据库，ID: ") + shortId(projectId));
    } else if (row.value()->deletedAt) {
        // Deleted elsewhere (another program on the same file): the video would be stored out of sight.
        return projectNotLive(projectId);
    }
    if (auto saved = repositories.videoRepository->saveVideo(video, projectId); !saved)
        return saved.error();
    log(lcApp(), QStringLiteral("✅ [AppState] 视频已保存到数据库"));
    return {};
}

bool LibraryCache::appendVideo(const VideoItem &video, const QUuid &projectId)
{
    // The stored row is what a later read gives back: one row more, nothing else re-read.
    Project *project = find(projectId);
    if (!project)
        return false;
    const bool held = std::any_of(project->videos.cbegin(), project->videos.cend(),
                                  [&](const VideoItem &candidate) { return candidate.id == video.id; });
    if (!held)
        project->videos.append(video);
    log(lcApp(), QStringLiteral("✅ [AppState] 视频已加入内存中的项目，无需重新加载"));
    return true;
}

VideoChange LibraryCache::applyVideoChange(const VideoItem &video, const QUuid &projectId)
{
    Project *project = find(projectId);
    if (!project)
        return {};
    for (VideoItem &existing : project->videos) {
        if (existing.id != video.id)
            continue;
        const VideoRecord before = VideoRecord::fromVideoItem(existing, projectId);
        // A part given while the video waits for its details is newer than what that read finds.
        if (const auto waiting = m_awaitingDetails.find(video.id); waiting != m_awaitingDetails.end()) {
            waiting->transcript |= video.transcript.has_value();
            waiting->summary |= video.summary.has_value();
            waiting->timestamps |= !video.timestamps.isEmpty();
            waiting->chat |= !video.chatHistory.isEmpty();
        }
        existing = video;
        project->updatedAt = QDateTime::currentDateTime();
        // Written through, so statuses, audio location and progress survive a restart. A
        // change the row does not hold (the summary or transcript shown with the video, which
        // the panels store in their own tables) writes nothing.
        VideoRecord after = VideoRecord::fromVideoItem(video, projectId);
        if (after == before)
            return VideoChange{true, std::nullopt};
        return VideoChange{true, std::move(after)};
    }
    return {};
}

std::optional<VideoRecord> LibraryCache::applyVideoProgress(const QUuid &videoId, const QUuid &projectId,
                                                            double progress, std::optional<double> learningProgress)
{
    Project *project = find(projectId);
    if (!project)
        return std::nullopt;
    for (VideoItem &video : project->videos) {
        if (video.id != videoId)
            continue;
        video.progress = progress;
        if (learningProgress)
            video.learningProgress = *learningProgress;
        video.updatedAt = QDateTime::currentDateTime();
        project->updatedAt = QDateTime::currentDateTime();
        return VideoRecord::fromVideoItem(video, projectId);
    }
    return std::nullopt;
}

RepositoryResult<void> LibraryCache::storeVideoRow(VideoRepositoryProtocol &videos, const VideoRecord &record,
                                                   const QString &failureLine)
{
    auto written = videos.updateVideo(record);
    if (!written)
        warn(lcApp(), failureLine + written.error().logText());
    return written;
}

std::optional<bool> LibraryCache::removeVideo(const QUuid &videoId, const QUuid &projectId)
{
    Project *project = find(projectId);
    if (!project)
        return std::nullopt;
    const bool removed = project->videos.removeIf([&](const VideoItem &video) { return video.id == videoId; }) > 0;
    project->updatedAt = QDateTime::currentDateTime();
    return removed;
}

RepositoryResult<void> LibraryCache::deleteVideoRow(VideoRepositoryProtocol &videos, const QUuid &videoId)
{
    // The row goes too (with its transcript, summary, chat and subtitles), or it returns at the next start.
    auto deleted = videos.deleteVideo(videoId);
    if (deleted && *deleted == 0)
        deleted = RepositoryError::notFound(QStringLiteral("视频 %1（已删除或不存在）").arg(shortId(videoId)));
    if (!deleted) {
        warn(lcApp(), QStringLiteral("❌ [AppState] 从数据库删除视频失败: ") + deleted.error().logText());
        return deleted.error();
    }
    return {};
}

} // namespace kv
