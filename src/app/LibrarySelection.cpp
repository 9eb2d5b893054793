/*
 * Keeps the selected project and video as ids and looks them up in the library on each request, so
 * an edit there never leaves a stale object here. Library signals come in through libraryEdited()
 * and detailsArrived(), which bring the video rows up to date before changed() goes out. Rows pass
 * through rowOf(), which lays the running transcription over the stored status. After a read or a
 * removal, the library must already be in its new state when settle(), projectRemoved() or
 * videoRemoved() is called.
 */
#include "app/LibrarySelection.h"

#include "app/LibraryStore.h"
#include "model/Log.h"

#include <algorithm>

namespace kv {

namespace {

// Must match the form videoRow() gives row ids, or syncRow() would not find the row and would
// insert a second one.
QString idText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces);
}

} // namespace

// The model starts empty: its source runs only on refresh(), not during construction.
LibrarySelection::LibrarySelection(const LibraryStore &library, QObject *parent)
    : QObject(parent)
    , m_library(library)
    , m_videoModel(new VideoListModel(
          [this] {
              QList<VideoRow> rows;
              for (const VideoItem &video : currentProjectVideos())
                  rows.append(rowOf(video));
              return rows;
          },
          this))
{
    connect(&library, &LibraryStore::libraryEdited, this, &LibrarySelection::libraryEdited);
    connect(&library, &LibraryStore::detailsArrived, this, &LibrarySelection::detailsArrived);
}

const Project *LibrarySelection::project() const
{
    return m_selection.project(m_library.projects());
}

const VideoItem *LibrarySelection::video() const
{
    return m_selection.video(m_library.projects());
}

QList<VideoItem> LibrarySelection::currentProjectVideos() const
{
    const Project *selected = project();
    // The list is returned by value, so a caller may keep it across later library edits.
    return selected ? selected->videos : QList<VideoItem>();
}

bool LibrarySelection::videoAwaitsDetails() const
{
    const VideoItem *selected = video();
    // Goes through video(), so an id that names nothing in the selected project counts as not
    // waiting.
    return selected && m_library.awaitsDetails(selected->id);
}

ProjectRow LibrarySelection::projectRow() const
{
    const Project *selected = project();
    // The kv:: prefix is needed because the member function of the same name hides the free one.
    return selected ? kv::projectRow(*selected) : ProjectRow();
}

VideoRow LibrarySelection::videoRow() const
{
    const VideoItem *selected = video();
    return selected ? rowOf(*selected) : VideoRow();
}

bool LibrarySelection::setProjectID(const std::optional<QUuid> &id)
{
    if (!m_selection.setProjectID(id))
        return false;
    // Another project's videos: the list is read again, keeping rows that stay.
    m_videoModel->refresh();
    // Sent after the refresh, so handlers already find the new project's rows. The video id is
    // untouched here; callers that need another video set it themselves.
    emit projectIDChanged();
    emit changed();
    return true;
}

bool LibrarySelection::setVideoID(const std::optional<QUuid> &id)
{
    if (!m_selection.setVideoID(id))
        return false;
    emit videoIDChanged();
    emit changed();
    return true;
}

void LibrarySelection::selectProject(const std::optional<QUuid> &projectId)
{
    setProjectID(projectId);
    const std::optional<QUuid> videoId = videoID();
    // Null when no project is given, no video was selected or the project is not held; the video
    // id then stays as it is.
    const Project *selected = projectId && videoId ? m_library.find(*projectId) : nullptr;
    if (selected && std::none_of(selected->videos.cbegin(), selected->videos.cend(), [&](const VideoItem &video) {
            // With videos A and B in the project, a selected B stays, while a selected C gives way
            // to A.
            return video.id == *videoId;
        }))
        setVideoID(selected->videos.isEmpty() ? std::nullopt : std::optional<QUuid>(selected->videos.first().id));
}

void LibrarySelection::settle()
{
    const std::optional<QUuid> selected = projectID();
    const QList<Project> &projects = m_library.projects();
    if (selected && m_library.find(*selected)) {
        log(lcApp(), QStringLiteral("✅ [AppState] 保持当前项目选择: ") + shortId(*selected));
    } else if (!projects.isEmpty()) {
        const Project &first = projects.first();
        setProjectID(first.id);
        log(lcApp(), QStringLiteral("📍 [AppState] 选择第一个项目: ") + first.name);
        if (!first.videos.isEmpty()) {
            const VideoItem &video = first.videos.first();
            setVideoID(video.id);
            log(lcApp(), QStringLiteral("📍 [AppState] 选择第一个视频: ") + video.title);
        }
    } else {
        log(lcApp(), QStringLiteral("ℹ️ [AppState] 数据库中没有项目，等待用户创建"));
        setProjectID(std::nullopt);
        setVideoID(std::nullopt);
    }
}

void LibrarySelection::projectRemoved(const QUuid &projectId, bool heldSelectedVideo)
{
    // The removed project is already out of this list, so first() is one that remains.
    const QList<Project> &projects = m_library.projects();
    if (projectID() == projectId) {
        log(lcApp(), QStringLiteral("   🎯 重置项目选择"));
        setProjectID(projects.isEmpty() ? std::nullopt : std::optional<QUuid>(projects.first().id));
        setVideoID(std::nullopt);
    } else if (heldSelectedVideo) {
        // Another project is selected, yet the video id pointed into the removed one, so only that
        // id is cleared.
        setVideoID(std::nullopt);
    }
}

void LibrarySelection::videoRemoved(const QUuid &projectId)
{
    const Project *held = m_library.find(projectId);
    // Null when the project is gone or has no videos left, which clears the selection.
    const VideoItem *next = held && !held->videos.isEmpty() ? &held->videos.first() : nullptr;
    setVideoID(next ? std::optional<QUuid>(next->id) : std::nullopt);
}

void LibrarySelection::libraryEdited(const LibraryChange &change)
{
    // No project id means anything may have changed, so the whole list is compared again. A
    // project id alone does the same for the selected project, and a video id as well narrows the
    // work to one row.
    if (!change.projectId) {
        m_videoModel->refresh();
    } else if (change.projectId == projectID()) {
        if (change.videoId)
            updateVideoRow(*change.projectId, *change.videoId);
        else
            m_videoModel->refresh();
    }
    // Sent for edits to other projects too, although their videos leave these rows alone.
    emit changed();
}

void LibrarySelection::detailsArrived(const QList<VideoDetailsArrival> &arrivals)
{
    bool selectedTook = false;
    for (const VideoDetailsArrival &arrival : arrivals) {
        // Arrivals that alter nothing a row shows are skipped.
        if (arrival.rowChanged && arrival.projectId == projectID())
            updateVideoRow(arrival.projectId, arrival.videoId);
        selectedTook |= arrival.videoId == videoID();
    }
    // Signals wait until the whole batch is through, so they go out once at most, with the rows
    // already current.
    if (selectedTook) {
        emit changed();
        emit videoDetailsArrived();
    }
}

VideoRow LibrarySelection::rowOf(const VideoItem &video) const
{
    VideoRow row = kv::videoRow(video);
    // The source may be unset, and calling an empty std::function throws. Only this copy's status
    // changes, not the video's.
    if (m_runningVideo && m_runningVideo() == video.id)
        row.status = rawValue(TranscriptionStatus::inProgress);
    return row;
}

void LibrarySelection::updateVideoRow(const QUuid &projectId, const QUuid &videoId)
{
    const Project *held = m_library.find(projectId);
    const VideoItem *video = nullptr;
    if (held) {
        const auto found = std::find_if(held->videos.cbegin(), held->videos.cend(),
                                        [&](const VideoItem &candidate) { return candidate.id == videoId; });
        video = found == held->videos.cend() ? nullptr : &*found;
    }
    // The offset within the project's list is the row's place: the third video gives 2. The -1
    // goes with an empty row, for which syncRow() removes the entry and ignores the position.
    const int position = video ? int(video - held->videos.constData()) : -1;
    m_videoModel->syncRow(idText(videoId), video ? std::optional(rowOf(*video)) : std::nullopt, position);
}

void LibrarySelection::updateRowOfVideo(const QUuid &videoId)
{
    const std::optional<QUuid> projectId = projectID();
    const Project *held = projectId ? m_library.find(*projectId) : nullptr;
    // The running video may belong to a project that is not selected; then there is no row to
    // redraw.
    if (held && std::any_of(held->videos.cbegin(), held->videos.cend(), [&](const VideoItem &video) {
            return video.id == videoId;
        }))
        updateVideoRow(*projectId, videoId);
}

void LibrarySelection::setRunningVideoSource(std::function<std::optional<QUuid>()> runningVideo)
{
    m_runningVideo = std::move(runningVideo);
    // Brings the rows in line with the new source's answer at once.
    runningVideoChanged();
}

void LibrarySelection::runningVideoChanged()
{
    const std::optional<QUuid> now = m_runningVideo ? m_runningVideo() : std::nullopt;
    // Remembers the new answer and yields the old one, since the row that stops running needs
    // redrawing as well.
    const std::optional<QUuid> before = std::exchange(m_shownRunning, now);
    if (before == now)
        return;
    // When the run passes from A to B, A's row returns to its stored status and B's shows in
    // progress, because rowOf() asks the source afresh for each.
    for (const std::optional<QUuid> &id : {before, now}) {
        if (id)
            updateRowOfVideo(*id);
    }
    emit changed();
}

} // namespace kv
