/*
 * Holds the projects and videos the application shows and keeps them in step with the database
 * while writes are under way. Functions that read or store use just the repositories passed to
 * them; the others work on the lists held here. A change is shown at once and noted as pending
 * under a number. When its write ends, that number is reported back, and a failed write returns
 * the shown fields to what is stored or still pending. Videos can be listed from their rows first
 * and get transcript, summary, timestamps and chat later, in the order a mutex-guarded queue hands
 * them out.
 */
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

// Starts a new round and forgets the last one. m_queued decides what is still to be read; the two
// lists only give the order, so an id that appears twice is still handed out once.
void DetailReadQueue::reset(const QList<QUuid> &inOrder)
{
    std::lock_guard lock(m_mutex);
    m_first.clear();
    m_ordered = inOrder;
    m_next = 0;
    m_queued = QSet<QUuid>(inOrder.cbegin(), inOrder.cend());
}

// The latest request goes to the very front. The id also stays in m_ordered, where take() skips it
// once it has left m_queued; an id that is not waiting is ignored.
void DetailReadQueue::askFirst(const QUuid &videoId)
{
    std::lock_guard lock(m_mutex);
    if (m_queued.contains(videoId))
        m_first.prepend(videoId);
}

// Hands out up to `count` ids, asked-for ones first, and each leaves the queue as it is taken.
// With A, B, C in order and C asked first, take(2) gives C and A; the next take(2) gives only B,
// because C is no longer in m_queued when m_next reaches it.
QList<QUuid> DetailReadQueue::take(qsizetype count)
{
    std::lock_guard lock(m_mutex);
    QList<QUuid> taken;
    while (taken.size() < count && !m_first.isEmpty()) {
        const QUuid id = m_first.takeFirst();
        // False for a leftover copy, such as a video asked for twice, which then does not count
        // towards `count`.
        if (m_queued.remove(id))
            taken.append(id);
    }
    while (taken.size() < count && m_next < m_ordered.size()) {
        const QUuid &id = m_ordered.at(m_next++);
        if (m_queued.remove(id))
            taken.append(id);
    }
    // Nothing is waiting, so whatever the lists still hold is leftover copies.
    if (m_queued.isEmpty()) {
        m_first.clear();
        m_ordered.clear();
        m_next = 0;
    }
    return taken;
}

// Returns ids that were taken but not read. They go into m_first because m_next has already passed
// their place in m_ordered, and they line up behind the ids already there.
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
    // m_first may still hold ids that were already handed out, so its being non-empty proves
    // nothing. Ids that were put back count here as well.
    return std::any_of(m_first.cbegin(), m_first.cend(), [this](const QUuid &id) { return m_queued.contains(id); });
}

LibraryCache::LibraryCache(LibraryRepositories repositories)
    : m_repositories(std::move(repositories))
{ }

// The pointer leads into m_projects and holds only until that list is changed or replaced; null
// when the project is not listed.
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
    // The cast is sound because the other overload only searches, and the result becomes const
    // again on return.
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
        // Skipped before `videosOf` is called, so a deleted project costs no video read and a
        // failure there cannot come from one.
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

// Asks for the videos project by project, one query for each live project.
RepositoryResult<QList<Project>> LibraryCache::read(ProjectRepositoryProtocol &projects,
                                                    VideoRepositoryProtocol &videos)
{
    return readLiveProjects(projects, [&](const QUuid &projectId) { return videos.fetchVideos(projectId); });
}

// Reads all the video rows in one query and deals them out by project, leaving transcript,
// summary, timestamps and chat empty. takeDetails() fills those in later for the videos that
// replaceRows() is told are waiting.
RepositoryResult<QList<Project>> LibraryCache::readRows(ProjectRepositoryProtocol &projects,
                                                        VideoRepositoryProtocol &videos)
{
    // Each live project's videos, oldest first as the one query gives them.
    QHash<QUuid, QList<VideoItem>> byProject;
    return readLiveProjects(projects,
                            [&, grouped = false](const QUuid &projectId) mutable -> RepositoryResult<QList<VideoItem>> {
                                // The query runs when the first live project asks for its videos,
                                // so a library without live projects never runs it. The flag lives
                                // in the lambda, hence `mutable`.
                                if (!grouped) {
                                    grouped = true;
                                    auto videoRows = videos.fetchLiveVideoRecords();
                                    if (!videoRows)
                                        return videoRows.error();
                                    for (VideoRecord &row : videoRows.value()) {
                                        // Copied out first, because the row is moved from in the
                                        // next statement.
                                        const QUuid owner = row.projectID;
                                        byProject[owner].append(
                                            std::move(row).toVideoItem(std::nullopt, std::nullopt, {}, {}));
                                    }
                                }
                                // Gives an empty list for a project without videos. Rows whose
                                // project is not live are never taken and go away with the map.
                                return byProject.take(projectId);
                            });
}

// Lays changes still being written over a freshly read list, which may have been read before they
// reached the database. What was read becomes the new fallback: if the read says "A" while a
// rename to "B" is pending, "B" is shown and a failed write returns to "A".
void LibraryCache::showPendingOn(QList<Project> &projects)
{
    if (m_projectEdits.isEmpty() && m_videoWrites.isEmpty())
        return;
    for (Project &project : projects) {
        if (const auto pending = m_projectEdits.find(project.id); pending != m_projectEdits.end()) {
            // Must come before the edits are applied, or the fallback would already contain them.
            pending->stored = fieldsOf(project);
            for (const auto &[number, changes] : std::as_const(pending->edits))
                apply(changes, project);
        }
        for (VideoItem &video : project.videos) {
            if (const auto pending = m_videoWrites.find(video.id); pending != m_videoWrites.end()) {
                pending->stored = VideoRecord::fromVideoItem(video, project.id);
                // Each pending entry is a whole row, so the newest alone is enough; project edits
                // hold single fields and are all applied in order.
                apply(pending->rows.last().second, video);
            }
        }
    }
}

// For a list that was read with its details: no video waits for any, and a late takeDetails()
// finds nothing to fill.
void LibraryCache::replace(QList<Project> projects)
{
    showPendingOn(projects);
    m_projects = std::move(projects);
    m_awaitingDetails.clear();
}

// For a list built from rows alone. Each id in `awaiting` gets a fresh note of the parts written
// while its details are being read, and notes from an earlier list are dropped.
void LibraryCache::replaceRows(QList<Project> projects, const QList<QUuid> &awaiting)
{
    showPendingOn(projects);
    m_projects = std::move(projects);
    m_awaitingDetails.clear();
    m_awaitingDetails.reserve(awaiting.size());
    for (const QUuid &id : awaiting)
        m_awaitingDetails.insert(id, {});
}

// Fills in the details read for one video and tells which project holds it and whether its row in
// the list now looks different. Gives nothing when the video was not waiting, so a second delivery
// is ignored, or when it has since left the list.
std::optional<DetailsTaken> LibraryCache::takeDetails(VideoDetails details)
{
    const auto waiting = m_awaitingDetails.constFind(details.videoId);
    if (waiting == m_awaitingDetails.cend())
        return std::nullopt;
    // Copied, because the erase below ends the entry the iterator points to.
    const WrittenParts written = *waiting;
    m_awaitingDetails.erase(waiting);
    for (Project &project : m_projects) {
        for (VideoItem &video : project.videos) {
            if (video.id != details.videoId)
                continue;
            const VideoRow before = videoRow(video);
            // A part given by applyVideoChange() during the wait is newer than this read, so it is
            // kept; the same holds for the three parts below.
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
        // Matched by id alone: where both lists have a project, the fields just read win and only
        // videos missing from the read are added.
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
    // A re-read may have listed the project already, so an id already present is left as it is.
    if (!find(project.id))
        m_projects.append(project);
}

LibraryCache::ProjectFields LibraryCache::fieldsOf(const Project &project)
{
    return {project.name, project.description, project.createdAt, project.updatedAt};
}

void LibraryCache::apply(const ProjectChanges &changes, Project &project)
{
    project.name = changes.name.value_or(project.name);
    project.description = changes.description.value_or(project.description);
    project.createdAt = changes.createdAt.value_or(project.createdAt);
    project.updatedAt = changes.updatedAt.value_or(project.updatedAt);
}

void LibraryCache::apply(const ProjectFields &fields, Project &project)
{
    project.name = fields.name;
    project.description = fields.description;
    project.createdAt = fields.createdAt;
    project.updatedAt = fields.updatedAt;
}

// Shows an edit at once and returns the fields to write, with the number to hand to
// endProjectEdit(). For a project that is not listed, all four fields are returned as changed, but
// nothing is noted as pending.
ProjectEdit LibraryCache::beginProjectEdit(const Project &edited)
{
    // Only the edited fields change: videos and anything attached meanwhile stay. Only what
    // differs from what the project shows is written: an edit that sets a field back to what
    // the last edit changed is written too, though that edit may not be stored yet.
    Project *current = find(edited.id);
    ProjectEdit edit;
    const auto changed = [&](auto Project::*field, auto &into) {
        if (!current || current->*field != edited.*field)
            into = edited.*field;
    };
    changed(&Project::name, edit.changes.name);
    changed(&Project::description, edit.changes.description);
    changed(&Project::createdAt, edit.changes.createdAt);
    changed(&Project::updatedAt, edit.changes.updatedAt);
    if (!current)
        return edit;
    edit.edit = ++m_writes;
    PendingProjectEdits &pending = m_projectEdits[edited.id];
    // Only the first pending edit sets the fallback. Later ones start from fields that already
    // show unstored edits.
    if (pending.edits.isEmpty())
        pending.stored = fieldsOf(*current);
    pending.edits.append({edit.edit, edit.changes});
    apply(edit.changes, *current);
    return edit;
}

// Ends one pending edit and returns whether the shown fields changed. Say "A" is stored, then
// renames to "B" and "C" are pending. If "B" fails, "C" is laid over "A" and the name stays "C",
// so the result is false. If "B" is stored and "C" then fails, the fallback is "B", the name
// returns to it and the result is true.
bool LibraryCache::endProjectEdit(const QUuid &projectId, quint64 edit, bool stored)
{
    const auto pending = m_projectEdits.find(projectId);
    if (pending == m_projectEdits.end())
        return false;
    QList<std::pair<quint64, ProjectChanges>> &edits = pending->edits;
    const auto at = std::find_if(edits.begin(), edits.end(), [&](const auto &each) { return each.first == edit; });
    if (at == edits.end())
        return false;
    if (stored) {
        // Written in the order made: this is the oldest edit still pending.
        Project fields;
        apply(pending->stored, fields);
        apply(at->second, fields);
        pending->stored = fieldsOf(fields);
    }
    // Erased before the fields are rebuilt, so a failed edit is not applied again.
    edits.erase(at);
    Project *current = find(projectId);
    bool shownChanged = false;
    if (!stored && current) {
        Project shown = *current;
        apply(pending->stored, shown);
        for (const auto &[number, changes] : std::as_const(edits))
            apply(changes, shown);
        shownChanged = fieldsOf(shown) != fieldsOf(*current);
        // Only the four fields go back; the project's videos are not touched.
        apply(fieldsOf(shown), *current);
    }
    // The entry must go with its last edit, or the next read would still treat the project as
    // having one pending.
    if (edits.isEmpty())
        m_projectEdits.erase(pending);
    return shownChanged;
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

// Returns the project with the position it had, which restoreProject() takes to undo the removal;
// nothing when it was not listed.
std::optional<std::pair<qsizetype, Project>> LibraryCache::removeProject(const QUuid &projectId)
{
    std::optional<std::pair<qsizetype, Project>> removed;
    // Runs backwards so that takeAt() does not shift entries still to be checked.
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
    // The list may have shrunk meanwhile: a project taken from position 4 goes to the end of a
    // list that now holds two.
    m_projects.insert(std::clamp<qsizetype>(position, 0, m_projects.size()), project);
}

RepositoryResult<void> LibraryCache::softDeleteProject(ProjectRepositoryProtocol &projects, const QUuid &projectId)
{
    auto row = projects.fetchProjectRecord(projectId);
    if (!row)
        return row.error();
    // No row means there is nothing to mark, which counts as success.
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

// Saves a video only under a project whose row is live. A missing row is first created from
// `heldProject`, the copy passed in by the caller; without that copy the call fails and the video
// is not saved.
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

// True when the project is listed, even if the video was already in it; false means there was no
// project to add it to.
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

void LibraryCache::apply(const VideoRecord &row, VideoItem &video)
{
    // A row carries no transcript, summary, timestamps or chat, so these are moved out of the old
    // video and into the new one. The row is copied because the conversion consumes it.
    video = VideoRecord(row).toVideoItem(std::move(video.transcript), std::move(video.summary),
                                         std::move(video.timestamps), std::move(video.chatHistory));
}

// Sets `projectId` only when the video is found and the caller passed a pointer. The returned
// pointer ends with the next change to the lists.
VideoItem *LibraryCache::findVideo(const QUuid &videoId, QUuid *projectId)
{
    for (Project &project : m_projects) {
        for (VideoItem &video : project.videos) {
            if (video.id != videoId)
                continue;
            if (projectId)
                *projectId = project.id;
            return &video;
        }
    }
    return nullptr;
}

// Compares the row before and after the change and notes a pending write if they differ. The
// caller stores the returned row and reports its number to endVideoWrite(); no row and number 0
// mean there is nothing to store.
VideoChange LibraryCache::recordVideoWrite(VideoItem &video, const QUuid &projectId, const VideoRecord &before)
{
    // Written through, so statuses, audio location and progress survive a restart. A change
    // the row does not hold (the summary or transcript shown with the video, which the panels
    // store in their own tables) writes nothing.
    VideoRecord after = VideoRecord::fromVideoItem(video, projectId);
    if (after == before)
        return VideoChange{true, std::nullopt, 0};
    const quint64 write = ++m_writes;
    PendingVideoWrites &pending = m_videoWrites[video.id];
    // As with project edits, only the first pending write sets the row to fall back to.
    if (pending.rows.isEmpty())
        pending.stored = before;
    pending.rows.append({write, after});
    return VideoChange{true, std::move(after), write};
}

VideoChange LibraryCache::applyVideoChange(const VideoItem &video, const QUuid &projectId)
{
    Project *project = find(projectId);
    if (!project)
        return {};
    for (VideoItem &existing : project->videos) {
        if (existing.id != video.id)
            continue;
        // Taken before the video is overwritten, or there would be no difference to find.
        const VideoRecord before = VideoRecord::fromVideoItem(existing, projectId);
        // A part given while the video waits for its details is newer than what that read finds.
        if (const auto waiting = m_awaitingDetails.find(video.id); waiting != m_awaitingDetails.end()) {
            // The marks add up over several changes and tell takeDetails() what to leave alone. An
            // absent or empty part is not marked, so the read still fills it.
            waiting->transcript |= video.transcript.has_value();
            waiting->summary |= video.summary.has_value();
            waiting->timestamps |= !video.timestamps.isEmpty();
            waiting->chat |= !video.chatHistory.isEmpty();
        }
        existing = video;
        project->updatedAt = QDateTime::currentDateTime();
        return recordVideoWrite(existing, projectId, before);
    }
    return {};
}

// Changes only progress and dates, so a video waiting for its details needs no marks here. Without
// a `learningProgress` the old value stays.
VideoChange LibraryCache::applyVideoProgress(const QUuid &videoId, const QUuid &projectId, double progress,
                                             std::optional<double> learningProgress)
{
    Project *project = find(projectId);
    if (!project)
        return {};
    for (VideoItem &video : project->videos) {
        if (video.id != videoId)
            continue;
        const VideoRecord before = VideoRecord::fromVideoItem(video, projectId);
        video.progress = progress;
        if (learningProgress)
            video.learningProgress = *learningProgress;
        video.updatedAt = QDateTime::currentDateTime();
        project->updatedAt = QDateTime::currentDateTime();
        return recordVideoWrite(video, projectId, before);
    }
    return {};
}

// Ends one pending write and returns the project whose shown video had to go back, if any. Say row
// R0 is stored and writes of R1 and R2 are pending. If R2 fails first, R1 is shown; if R1 then
// fails too, R0 is shown again. If R1 fails first, nothing changes on view, because R2 is what is
// shown.
std::optional<QUuid> LibraryCache::endVideoWrite(const QUuid &videoId, quint64 write, bool stored)
{
    const auto pending = m_videoWrites.find(videoId);
    if (pending == m_videoWrites.end())
        return std::nullopt;
    QList<std::pair<quint64, VideoRecord>> &rows = pending->rows;
    const auto at = std::find_if(rows.begin(), rows.end(), [&](const auto &each) { return each.first == write; });
    if (at == rows.end())
        return std::nullopt;
    if (stored)
        pending->stored = at->second;
    // Only the newest row is on view, and this must be asked before the erase ends the iterator.
    const bool wasShown = std::next(at) == rows.end();
    rows.erase(at);
    std::optional<QUuid> changedIn;
    QUuid projectId;
    VideoItem *video = !stored && wasShown ? findVideo(videoId, &projectId) : nullptr;
    if (video) {
        // The row shown goes back to the last one still being written, or to what is stored.
        const VideoRecord shown = rows.isEmpty() ? pending->stored : rows.last().second;
        // Equal rows leave the video alone, and no change is reported to the caller.
        if (VideoRecord::fromVideoItem(*video, projectId) != shown) {
            apply(shown, *video);
            changedIn = projectId;
        }
    }
    if (rows.isEmpty())
        m_videoWrites.erase(pending);
    return changedIn;
}

RepositoryResult<void> LibraryCache::storeVideoRow(VideoRepositoryProtocol &videos, const VideoRecord &record,
                                                   const QString &failureLine)
{
    auto written = videos.updateVideo(record);
    if (!written)
        warn(lcApp(), failureLine + written.error().logText());
    return written;
}

// Nothing means the project is not listed; false means it is, but did not hold the video.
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
    // Deleting no row counts as a failure here, so the caller learns that the video was already
    // gone.
    if (deleted && *deleted == 0)
        deleted = RepositoryError::notFound(QStringLiteral("视频 %1（已删除或不存在）").arg(shortId(videoId)));
    if (!deleted) {
        warn(lcApp(), QStringLiteral("❌ [AppState] 从数据库删除视频失败: ") + deleted.error().logText());
        return deleted.error();
    }
    return {};
}

} // namespace kv
