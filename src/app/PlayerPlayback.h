#pragma once

#include "app/VideoPlayerService.h"
#include "model/VideoItem.h"

#include <QFuture>
#include <QObject>
#include <memory>
#include <optional>

namespace kv {

// The playback side of the player: a mirror of the playback engine, the video it holds and the
// video it is opening, and the failures of loads, play/pause and seeks (with the retry of a
// failed load).
class PlayerPlayback : public QObject
{
    Q_OBJECT

public:
    explicit PlayerPlayback(std::unique_ptr<VideoPlayerService> playerService, QObject *parent = nullptr);
    ~PlayerPlayback() override;

    VideoPlayerService *playerService() const { return m_playerService.get(); }

    double currentTime() const { return m_currentTime; }
    double duration() const { return m_duration; }
    double progress() const { return m_duration > 0 ? m_currentTime / m_duration : 0; }
    bool isPlaying() const { return m_isPlaying; }
    QString videoTitle() const { return m_videoTitle; }
    // A load of a video is under way, or the engine is loading.
    bool isLoading() const { return m_opening || m_playerService->isLoading(); }
    // A load of a video is under way.
    bool isLoadingVideo() const { return m_opening.has_value(); }
    bool hasError() const { return m_error.has_value(); }
    QString errorMessage() const { return m_error.value_or(QString()); }
    // Publishes a failure of the player's area, for callers that act on its behalf.
    void setError(const std::optional<QString> &message);
    bool canRetry() const { return m_failedLoad.has_value() && m_retryHelps; }
    // The video the player holds: none while a load is under way (the engine has let go of
    // the previous file) and after a load failed.
    const std::optional<VideoItem> &currentVideo() const { return m_currentVideo; }
    const std::optional<VideoItem> &openingVideo() const { return m_opening; }

    // See PlayerViewModel.
    QFuture<void> loadVideo(const VideoItem &video);
    void awaitVideo(const VideoItem &video);
    void unloadVideo();
    void retryLoad();
    void togglePlayPause();
    void seek(double seconds);

signals:
    void videoLoaded(const kv::VideoItem &video);
    void currentTimeChanged();
    void durationChanged();
    void progressChanged();
    void isPlayingChanged();
    void videoTitleChanged();
    void isLoadingChanged();
    void errorChanged();
    void currentVideoChanged();
    void openingVideoChanged();

private:
    void syncFromPlayerService();
    void publishError(const std::optional<QString> &message, std::optional<VideoItem> failedLoad,
                      bool retryHelps = true);
    void refreshTitle();
    void refreshLoading();
    void setCurrentVideo(std::optional<VideoItem> video);
    void setOpening(std::optional<VideoItem> video);
    void setCurrentTime(double value);
    void setDuration(double value);

    std::unique_ptr<VideoPlayerService> m_playerService;
    double m_currentTime = 0;
    double m_duration = 0;
    bool m_isPlaying = false;
    QString m_videoTitle; // empty until a file is loaded: the view shows its empty state
    // The video of the load under way, which the title names until the load ends.
    std::optional<VideoItem> m_opening;
    quint64 m_loads = 0; // each load or unload takes the next number; an older load's end is dropped
    bool m_lastLoading = false;
    std::optional<QString> m_error;
    // The video of the failed load the error shows, for the retry.
    std::optional<VideoItem> m_failedLoad;
    // False when loading again cannot help (the media module could not be loaded).
    bool m_retryHelps = true;
    // Emptied on purpose: the engine's last title names a video that is gone.
    bool m_unloaded = false;
    std::optional<VideoItem> m_currentVideo;
};

} // namespace kv
