#include "app/PlayerPlayback.h"

#include "app/Assign.h"
#include "model/Deliver.h"

namespace kv {

PlayerPlayback::PlayerPlayback(std::unique_ptr<VideoPlayerService> playerService, QObject *parent)
    : QObject(parent)
    , m_playerService(std::move(playerService))
{
    connect(m_playerService.get(), &VideoPlayerService::stateChanged, this, &PlayerPlayback::syncFromPlayerService);
    syncFromPlayerService();
}

PlayerPlayback::~PlayerPlayback()
{
    m_playerService->cleanup();
}

void PlayerPlayback::refreshLoading()
{
    if (assign(m_lastLoading, isLoading()))
        emit isLoadingChanged();
}

void PlayerPlayback::setError(const std::optional<QString> &message)
{
    // Any other failure replaces the failed load's: the retry would not answer it.
    publishError(message, std::nullopt);
}

void PlayerPlayback::publishError(const std::optional<QString> &message, std::optional<VideoItem> failedLoad,
                                  bool retryHelps)
{
    const bool retryChanged = m_failedLoad.has_value() != failedLoad.has_value()
        || (m_failedLoad && m_failedLoad->id != failedLoad->id) || m_retryHelps != retryHelps;
    m_failedLoad = std::move(failedLoad);
    m_retryHelps = retryHelps;
    if (assign(m_error, message) || retryChanged)
        emit errorChanged();
    refreshTitle();
}

void PlayerPlayback::refreshTitle()
{
    // A load under way, or one that failed, is about the video the user asked for, not the
    // file the engine had before; an emptied player names nothing, though the engine keeps
    // its last title.
    const QString title = m_opening ? m_opening->title
        : m_failedLoad              ? m_failedLoad->title
        : m_unloaded                ? QString()
                                    : m_playerService->videoTitle();
    if (assign(m_videoTitle, title))
        emit videoTitleChanged();
}

void PlayerPlayback::setCurrentVideo(std::optional<VideoItem> video)
{
    m_currentVideo = std::move(video);
    emit currentVideoChanged();
}

void PlayerPlayback::setOpening(std::optional<VideoItem> video)
{
    const bool changed = m_opening.has_value() != video.has_value() || (m_opening && m_opening->id != video->id);
    m_opening = std::move(video);
    refreshLoading();
    if (changed)
        emit openingVideoChanged();
    refreshTitle();
}

void PlayerPlayback::setCurrentTime(double value)
{
    if (!assign(m_currentTime, value))
        return;
    emit currentTimeChanged();
    emit progressChanged();
}

void PlayerPlayback::setDuration(double value)
{
    if (!assign(m_duration, value))
        return;
    emit durationChanged();
    emit progressChanged();
}

void PlayerPlayback::syncFromPlayerService()
{
    const VideoPlayerService &service = *m_playerService;
    setCurrentTime(service.currentTime());
    setDuration(service.duration());
    if (assign(m_isPlaying, service.isPlaying()))
        emit isPlayingChanged();
    refreshTitle();
    refreshLoading();
    // The engine only ever clears its own error; copying that would erase ours.
    if (const auto error = service.error())
        setError(error->description());
}

QFuture<void> PlayerPlayback::loadVideo(const VideoItem &video)
{
    const quint64 load = ++m_loads;
    if (!video.fileURL) {
        // Nothing to open. What the engine holds or is opening belongs to another video, which
        // must neither land nor go on playing under this one's title.
        if (m_currentVideo || m_playerService->isLoading() || m_playerService->hasMedia())
            m_playerService->cleanup();
        publishError(VideoPlayerError::invalidURL().description(), video);
        setOpening(std::nullopt);
        if (m_currentVideo)
            setCurrentVideo(std::nullopt);
        return QtFuture::makeReadyFuture();
    }
    setError(std::nullopt);
    m_unloaded = false;
    // The engine lets go of the previous file first: until this one is open no video is
    // current, so Space, the seek bar and the subtitles act on none, and the title names the
    // video asked for.
    setOpening(video);
    if (m_currentVideo)
        setCurrentVideo(std::nullopt);
    return onResult(this, m_playerService->loadVideo(*video.fileURL), [this, load, video](const PlayerResult &result) {
        if (load != m_loads)
            return;
        if (result) {
            // The media module is loaded once per process: a retry would fail the same way.
            publishError(result->description(), video, result->kind() != VideoPlayerError::Kind::componentUnavailable);
            setOpening(std::nullopt);
            return;
        }
        setCurrentVideo(video);
        emit videoLoaded(video);
        setOpening(std::nullopt);
    });
}

void PlayerPlayback::awaitVideo(const VideoItem &video)
{
    ++m_loads; // a load still under way was for another video
    if (m_currentVideo || m_playerService->isLoading() || m_playerService->hasMedia())
        m_playerService->cleanup();
    setError(std::nullopt);
    m_unloaded = false;
    setOpening(video);
    if (m_currentVideo)
        setCurrentVideo(std::nullopt);
}

void PlayerPlayback::unloadVideo()
{
    ++m_loads;
    setOpening(std::nullopt);
    m_unloaded = true;
    m_playerService->cleanup();
    syncFromPlayerService();
    setError(std::nullopt);
    if (m_currentVideo)
        setCurrentVideo(std::nullopt);
}

void PlayerPlayback::retryLoad()
{
    if (!m_failedLoad)
        return;
    const VideoItem video = *m_failedLoad;
    loadVideo(video);
}

void PlayerPlayback::togglePlayPause()
{
    if (const PlayerResult result = m_playerService->togglePlayPause())
        setError(result->description());
}

void PlayerPlayback::seek(double seconds)
{
    if (const PlayerResult result = m_playerService->seek(seconds))
        setError(result->description());
}

} // namespace kv
