#pragma once

#include "app/RecentProbes.h"
#include "app/VideoPlayerService.h"

#include <QPointer>
#include <QTimer>

namespace kv {

// VideoPlayerService on Qt Multimedia (in the playback module, loaded with the first player).
// Every load gets a fresh media player, so nothing
// of a previous file (position, observers, errors) can leak into the next one. A load first
// reads the file's probe through `probes` (off the GUI thread, shared with the import) and
// waits for it at most the probes' bound.
class AVPlayerVideoService : public VideoPlayerService
{
    Q_OBJECT

public:
    // The engine (GStreamer) is started off the GUI thread once `engineAfter` has finished
    // (the application: after its window's first frame); loads wait for it.
    explicit AVPlayerVideoService(RecentProbes probes = RecentProbes(),
                                  QFuture<void> engineAfter = QtFuture::makeReadyFuture(), QObject *parent = nullptr);
    ~AVPlayerVideoService() override;

    bool isPlaying() const override { return m_isPlaying; }
    double currentTime() const override { return m_currentTime; }
    double duration() const override { return m_duration; }
    bool isLoading() const override { return m_isLoading; }
    std::optional<VideoPlayerError> error() const override { return m_error; }
    QString videoTitle() const override { return m_videoTitle; }
    playback::Player *player() const override { return m_player; }
    bool engineReady() const override { return m_engineReady; }

    QFuture<PlayerResult> loadVideo(const QUrl &url) override;
    PlayerResult play() override;
    void pause() override;
    PlayerResult seek(double seconds) override;
    PlayerResult togglePlayPause() override;
    void cleanup() override;
    void setVideoOutput(QObject *output) override;

    static constexpr int timeReportIntervalMs = 100;

private:
    // False when the playback module could not be loaded (`whyNot` says why).
    bool createPlayer(ComponentFailure *whyNot);
    void releasePlayer();
    PlayerResult finishLoad(const QUrl &url, const std::optional<MediaProbe> &probe);
    void setupObservers();
    void reportTime();

    template <typename T> void publish(T &field, T value, void (VideoPlayerService::*changed)());
    void setPlaying(bool value);
    void setCurrentTime(double value);
    void setDuration(double value);
    void setLoading(bool value);
    void setError(std::optional<VideoPlayerError> value);
    void setVideoTitle(const QString &value);

    bool m_isPlaying = false;
    double m_currentTime = 0;
    double m_duration = 0;
    bool m_isLoading = false;
    std::optional<VideoPlayerError> m_error;
    QString m_videoTitle;

    RecentProbes m_probes;
    quint64 m_loads = 0; // every load and cleanup takes the next number; older loads give up
    playback::Player *m_player = nullptr; // its object is a child of this service; none until the first load
    bool m_playerReleased = false; // a load failed or cleanup ran: no empty player to stand for
    QTimer m_timeObserver;
    QPointer<QObject> m_videoOutput;
    bool m_engineReady = false;
};

} // namespace kv
