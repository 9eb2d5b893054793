#include "app/AVPlayerVideoService.h"

#include "app/Assign.h"
#include "app/MediaEngine.h"
#include "media/MediaProbe.h"
#include "model/Deliver.h"
#include "model/Log.h"

#include "model/ModuleFile.h"

#include <QPromise>
#include <cmath>

namespace kv {

namespace {

// The playback module, loaded once, with the first player. The media engine's start has mapped
// Qt Multimedia and what it links by then, off the GUI thread, so only the module itself is
// mapped here.
const LoadedModule<playback::Module> &playbackModule()
{
    static const LoadedModule<playback::Module> loaded = [] {
        auto found = loadModuleTable<playback::Module>(QStringLiteral(KV_PLAYBACK_MODULE_NAME),
                                                       QStringLiteral(KV_PLAYBACK_MODULE_INSTALLED_DIR),
                                                       playback::moduleVersionSymbol, playback::moduleInterfaceVersion,
                                                       playback::moduleEntryPoint);
        if (!found.table)
            warn(lcApp(), QStringLiteral("❌ [AVPlayerVideoService] 无法加载播放模块: ") + found.whyNot.logText());
        return found;
    }();
    return loaded;
}

} // namespace

AVPlayerVideoService::AVPlayerVideoService(RecentProbes probes, QFuture<void> engineAfter, QObject *parent)
    : VideoPlayerService(parent)
    , m_probes(std::move(probes))
{
    m_timeObserver.setInterval(timeReportIntervalMs);
    connect(&m_timeObserver, &QTimer::timeout, this, &AVPlayerVideoService::reportTime);
    // The player is created by the first load, once GStreamer has started on a thread of its
    // own (its registry scan takes half a second or more on a first start): neither the first
    // frame of the window nor the window afterwards waits for it. Until then the service acts
    // as an empty player, as before any file is chosen.
    MediaEngine::startAfter(std::move(engineAfter));
    m_engineReady = MediaEngine::isReady();
    if (!m_engineReady)
        onResult(this, MediaEngine::whenReady(), [this] {
            m_engineReady = true;
            emit engineReadyChanged();
        });
}

AVPlayerVideoService::~AVPlayerVideoService()
{
    m_timeObserver.stop();
    if (m_player)
        m_player->stop();
}

bool AVPlayerVideoService::createPlayer(ComponentFailure *whyNot)
{
    const LoadedModule<playback::Module> &loaded = playbackModule();
    if (!loaded.table) {
        *whyNot = loaded.whyNot;
        return false;
    }
    m_playerReleased = false;
    m_player = loaded.table->makePlayer(this);
    if (m_videoOutput)
        m_player->setVideoOutput(m_videoOutput.data());
    return true;
}

void AVPlayerVideoService::releasePlayer()
{
    m_playerReleased = true;
    m_timeObserver.stop();
    if (!m_player)
        return;
    m_player->setEventHandler({});
    m_player->stop();
    // Deferred: cleanup may run inside one of the player's own signals.
    m_player->object()->deleteLater();
    m_player = nullptr;
    emit playerChanged();
    emit stateChanged();
}

QFuture<PlayerResult> AVPlayerVideoService::loadVideo(const QUrl &url)
{
    cleanup();
    const quint64 load = ++m_loads;
    setLoading(true);
    setError(std::nullopt);

    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    if (path.isEmpty())
        return QtFuture::makeReadyFuture(finishLoad(url, MediaProbe{}));
    // Given up, not finished, when a later load or a cleanup comes first, or this service goes.
    auto answer = std::make_shared<QPromise<PlayerResult>>();
    answer->start();
    onResult(this, m_probes.probeWithinBound(path, this),
             [this, load, url, answer](const std::optional<MediaProbe> &probe) {
                 const auto finish = [this, load, url, answer, probe] {
                     if (load != m_loads) {
                         answer->future().cancel();
                     } else {
                         answer->addResult(finishLoad(url, probe));
                     }
                     answer->finish();
                 };
                 // A file the player will take waits for the engine to have started; a refusal
                 // (no file, not a video, no media component) is said at once.
                 const bool playable = probe && probe->componentFailure.isEmpty() && probe->duration > 0;
                 if (load != m_loads || !playable || m_engineReady)
                     finish();
                 else
                     onResult(this, MediaEngine::whenReady(), finish);
             });
    return answer->future();
}

PlayerResult AVPlayerVideoService::finishLoad(const QUrl &url, const std::optional<MediaProbe> &probe)
{
    const QString path = url.toLocalFile();
    if (!probe) {
        // The read goes on where it is blocked; a retry shares it rather than starting another.
        warn(lcApp(), QStringLiteral("⚠️ [AVPlayerVideoService] 视频加载超时: ") + path);
        setLoading(false);
        return VideoPlayerError::loadingTimeout();
    }
    if (!probe->componentFailure.isEmpty()) {
        setLoading(false);
        return VideoPlayerError::componentUnavailable(probe->componentFailure);
    }
    if (!(probe->duration > 0)) {
        setLoading(false);
        return VideoPlayerError::playbackFailed(VideoPlayerError::invalidURL().description());
    }

    if (ComponentFailure whyNot; !createPlayer(&whyNot)) {
        setLoading(false);
        return VideoPlayerError::componentUnavailable(whyNot);
    }
    m_player->setSource(url);
    // Paused rather than stopped, so the first picture is decoded and shown before play.
    m_player->pause();
    emit playerChanged();
    setDuration(probe->duration);
    setupObservers();
    setVideoTitle(videoTitleFromPath(path));
    setLoading(false);
    return std::nullopt;
}

PlayerResult AVPlayerVideoService::play()
{
    if (!m_player && m_playerReleased)
        return VideoPlayerError::playbackFailed(QStringLiteral("播放器未初始化"));
    if (!m_player || m_player->source().isEmpty())
        return VideoPlayerError::assetNotFound();
    m_player->play();
    setPlaying(true);
    return std::nullopt;
}

void AVPlayerVideoService::pause()
{
    if (m_player)
        m_player->pause();
    setPlaying(false);
}

PlayerResult AVPlayerVideoService::seek(double seconds)
{
    if (!m_player && m_playerReleased)
        return VideoPlayerError::seekFailed();
    // Times are not clamped: the ends themselves are valid targets, anything outside is refused.
    if (std::isnan(seconds) || seconds < 0 || seconds > m_duration)
        return VideoPlayerError::seekFailed();
    if (m_player)
        m_player->setPosition(static_cast<qint64>(std::llround(seconds * 1000.0)));
    setCurrentTime(seconds);
    return std::nullopt;
}

PlayerResult AVPlayerVideoService::togglePlayPause()
{
    if (m_isPlaying) {
        pause();
        return std::nullopt;
    }
    return play();
}

void AVPlayerVideoService::cleanup()
{
    // A load still waiting for its file gives up: what it would open is no longer wanted.
    ++m_loads;
    setLoading(false);
    releasePlayer();
    setPlaying(false);
    setCurrentTime(0);
    setDuration(0);
    // The title stays: a load that fails after this still shows which file was last open.
    setError(std::nullopt);
}

void AVPlayerVideoService::setVideoOutput(QObject *output)
{
    m_videoOutput = output;
    if (m_player)
        m_player->setVideoOutput(output);
}

void AVPlayerVideoService::setupObservers()
{
    if (!m_player)
        return;
    m_timeObserver.start();
    m_player->setEventHandler([this](playback::Player::Event event) {
        switch (event) {
        case playback::Player::Event::endOfMedia:
            // Rewind so that the next play starts at the beginning.
            setPlaying(false);
            setCurrentTime(0);
            if (m_player)
                m_player->setPosition(0);
            break;
        case playback::Player::Event::stalled:
        // A decoding failure stops the picture; the playing flag must not claim otherwise.
        case playback::Player::Event::failed:
            setPlaying(false);
            break;
        }
    });
}

void AVPlayerVideoService::reportTime()
{
    // Only while playing: a paused or just-sought player keeps the position we set.
    if (m_player && m_player->isPlaying())
        setCurrentTime(static_cast<double>(m_player->position()) / 1000.0);
}

template <typename T> void AVPlayerVideoService::publish(T &field, T value, void (VideoPlayerService::*changed)())
{
    if (!assign(field, value))
        return;
    emit(this->*changed)();
    emit stateChanged();
}

void AVPlayerVideoService::setPlaying(bool value)
{
    publish(m_isPlaying, value, &VideoPlayerService::isPlayingChanged);
}

void AVPlayerVideoService::setCurrentTime(double value)
{
    publish(m_currentTime, value, &VideoPlayerService::currentTimeChanged);
}

void AVPlayerVideoService::setDuration(double value)
{
    publish(m_duration, value, &VideoPlayerService::durationChanged);
}

void AVPlayerVideoService::setLoading(bool value)
{
    publish(m_isLoading, value, &VideoPlayerService::isLoadingChanged);
}

void AVPlayerVideoService::setError(std::optional<VideoPlayerError> value)
{
    publish(m_error, std::move(value), &VideoPlayerService::errorChanged);
}

void AVPlayerVideoService::setVideoTitle(const QString &value)
{
    publish(m_videoTitle, value, &VideoPlayerService::videoTitleChanged);
}

} // namespace kv
