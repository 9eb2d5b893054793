#include "app/PlayerFollowing.h"

#include "app/AudioProcessingControl.h"
#include "app/LibrarySelection.h"
#include "app/LibraryStore.h"
#include "app/PlayerViewModel.h"
#include "model/Log.h"

#include <algorithm>
#include <utility>

namespace kv {

namespace {

QString shortOrNil(const std::optional<QUuid> &id)
{
    return id ? shortId(*id) : QStringLiteral("nil");
}

} // namespace

PlayerFollowing::PlayerFollowing(LibraryStore &library, LibrarySelection &selection, PlayerViewModel *player,
                                 QObject *parent)
    : QObject(parent)
    , m_library(library)
    , m_selection(selection)
{
    connect(&library, &LibraryStore::detailsArrived, this, &PlayerFollowing::detailsArrived);
    connect(&library, &LibraryStore::detailsFailed, this, &PlayerFollowing::detailsFailed);
    // Such a read brings every video's details: the selected video that waited for its own
    // loads now (the read keeps it selected, so nothing else would load it).
    connect(&library, &LibraryStore::libraryReplaced, this, [this] {
        const std::optional<QUuid> waiting = std::exchange(m_loadOnDetails, std::nullopt);
        if (!waiting || waiting != m_selection.videoID())
            return;
        if (const VideoItem *video = m_selection.video())
            startLoading(*video);
    });
    setPlayer(player);
}

void PlayerFollowing::setPlayer(PlayerViewModel *player)
{
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    m_player = player;
    if (!player)
        return;
    // Queued: the report is handled after the load that caused it has returned.
    connect(player, &PlayerViewModel::videoLoaded, this, &PlayerFollowing::handlePlayerReport, Qt::QueuedConnection);
    if (m_followed)
        follow({.reload = true, .stopsWork = false});
}

quint64 PlayerFollowing::beginLoad()
{
    const quint64 load = ++m_loads;
    m_currentLoad = load;
    return load;
}

void PlayerFollowing::startLoading(const VideoItem &video)
{
    const quint64 load = beginLoad();
    QMetaObject::invokeMethod(
        this,
        [this, load, video] {
            // A later load was asked for meanwhile.
            if (m_currentLoad != load)
                return;
            m_ranLoad = load;
            if (m_player)
                m_player->loadVideo(video);
        },
        Qt::QueuedConnection);
}

void PlayerFollowing::loadWhenDetailed(const VideoItem &video)
{
    m_loadOnDetails.reset();
    if (!m_library.awaitsDetails(video.id)) {
        startLoading(video);
        return;
    }
    // A load asked before this one must not run meanwhile.
    beginLoad();
    m_loadOnDetails = video.id;
    m_library.askDetailsFirst(video.id);
}

void PlayerFollowing::detailsArrived(const QList<VideoDetailsArrival> &arrivals)
{
    if (!m_loadOnDetails || m_loadOnDetails != m_selection.videoID())
        return;
    const bool arrived = std::any_of(arrivals.cbegin(), arrivals.cend(), [this](const VideoDetailsArrival &arrival) {
        return arrival.videoId == *m_loadOnDetails;
    });
    if (!arrived)
        return;
    m_loadOnDetails.reset();
    if (const VideoItem *video = m_selection.video())
        startLoading(*video);
}

void PlayerFollowing::detailsFailed(const QList<QUuid> &videoIds)
{
    // The selected video waiting for them is played all the same: its file is known.
    if (m_loadOnDetails && videoIds.contains(*m_loadOnDetails) && m_loadOnDetails == m_selection.videoID()) {
        m_loadOnDetails.reset();
        if (const VideoItem *video = m_selection.video())
            startLoading(*video);
    }
}

void PlayerFollowing::leaveWorkFor(const std::optional<QUuid> &videoId, const std::optional<QUuid> &previous)
{
    // A video the selected project does not hold selects none.
    const Project *project = m_selection.project();
    const bool held = videoId && project
        && std::any_of(project->videos.cbegin(), project->videos.cend(),
                       [&](const VideoItem &video) { return video.id == *videoId; });
    if (!held)
        return;
    // What the job shows belongs to its run's video, or, with no run, to the video selected
    // when it last stopped.
    const std::optional<QUuid> running = m_job ? m_job->runningVideo() : std::nullopt;
    const std::optional<QUuid> work = running ? running : m_workVideo;
    if (videoId == work)
        return;
    if (work && m_job) {
        log(lcApp(),
            QStringLiteral("🔄 检测到视频切换 ") + shortOrNil(previous) + QStringLiteral(" -> ") + shortOrNil(videoId));
        stopJob();
    }
    m_workVideo = videoId;
}

void PlayerFollowing::follow(FollowOptions options)
{
    const VideoItem *video = m_selection.video();
    const std::optional<QUuid> now = video ? std::optional<QUuid>(video->id) : std::nullopt;
    const bool switched = now != m_followed;
    if (options.stopsWork)
        leaveWorkFor(now, m_followed);
    m_followed = now;
    if (video) {
        if ((switched || options.reload) && options.loads && m_player) {
            log(lcApp(), QStringLiteral("📹 AppState: 加载视频到播放器 -> ") + video->title);
            // At once, though the load may wait for the video's details: nothing of the video
            // before plays or is named meanwhile.
            m_player->awaitVideo(*video);
            loadWhenDetailed(*video);
        }
    } else if (switched && options.loads) {
        // Nothing plays, opens or fails under no video: a load asked for before is dropped.
        m_loadOnDetails.reset();
        beginLoad();
        if (m_player && (m_player->hasVideo() || m_player->isLoadingVideo() || m_player->canRetry()))
            m_player->unloadVideo();
    }
    if (switched)
        emit videoChanged();
}

bool PlayerFollowing::letGoOfProject(const QUuid &projectId)
{
    // The videos go with the project: the player must not keep showing one of them, the job
    // keep transcribing it, nor the selection name it (another project may be selected).
    const Project *doomed = m_library.find(projectId);
    if (!doomed)
        return false;
    const auto heldHere = [doomed](const std::optional<QUuid> &videoId) {
        return videoId && std::any_of(doomed->videos.cbegin(), doomed->videos.cend(), [&](const VideoItem &video) {
                   return video.id == *videoId;
               });
    };
    const std::optional<VideoItem> playing = m_player ? m_player->currentVideo() : std::nullopt;
    const bool playsHere = heldHere(playing ? std::optional<QUuid>(playing->id) : std::nullopt);
    const bool selectedHere = heldHere(m_selection.videoID());
    const std::optional<QUuid> running = m_job ? m_job->runningVideo() : std::nullopt;
    if (heldHere(running ? running : m_workVideo) || selectedHere) {
        stopJob();
        m_workVideo.reset();
    }
    if (playsHere)
        m_player->unloadVideo();
    return selectedHere;
}

void PlayerFollowing::stopJob()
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

void PlayerFollowing::handlePlayerReport(const VideoItem &video)
{
    // Queued, so the player may have moved on since: a later load failed and let the video
    // go, or a load of another video is about to run or under way. Either way the report no
    // longer says what the player holds and must not pull the selection back.
    const std::optional<VideoItem> &held = m_player->currentVideo();
    if (!held || held->id != video.id || loadPending() || m_player->isLoadingVideo())
        return;
    if (video.id == m_selection.videoID()) {
        log(lcApp(), QStringLiteral("🔄 播放器视频已同步，跳过状态更新"));
        return;
    }
    log(lcApp(), QStringLiteral("🔄 播放器视频变化，同步状态: ") + video.title);
    for (const Project &project : m_library.projects()) {
        for (const VideoItem &candidate : project.videos) {
            if (candidate.id == video.id) {
                m_selection.setProjectID(project.id);
                m_selection.setVideoID(candidate.id);
                // The player holds it already: only the views follow.
                m_followed = m_workVideo = candidate.id;
                emit videoChanged();
                return;
            }
        }
    }
}

} // namespace kv
