#pragma once

#include "app/PlaybackModule.h"
#include "model/ComponentFailure.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

namespace kv {

struct VideoPlayerError
{
    // componentUnavailable: the media module could not be loaded (component: why), so the file
    // was never looked at.
    enum class Kind { playbackFailed, invalidURL, assetNotFound, seekFailed, loadingTimeout, componentUnavailable };
    VideoPlayerError(Kind kind = Kind::playbackFailed, QString message = {})
        : message(std::move(message))
        , m_kind(kind)
    { }

    QString message; // payload of playbackFailed
    ComponentFailure component; // payload of componentUnavailable

    static VideoPlayerError playbackFailed(const QString &message) { return {Kind::playbackFailed, message}; }
    static VideoPlayerError invalidURL() { return {Kind::invalidURL, {}}; }
    static VideoPlayerError assetNotFound() { return {Kind::assetNotFound, {}}; }
    static VideoPlayerError seekFailed() { return {Kind::seekFailed, {}}; }
    static VideoPlayerError loadingTimeout() { return {Kind::loadingTimeout, {}}; }
    static VideoPlayerError componentUnavailable(ComponentFailure why)
    {
        VideoPlayerError error(Kind::componentUnavailable);
        error.component = std::move(why);
        return error;
    }

    Kind kind() const { return m_kind; }
    QString description() const;
    bool operator==(const VideoPlayerError &) const = default;

private:
    Kind m_kind;
};

using PlayerResult = std::optional<VideoPlayerError>; // none on success

// The playback engine behind the player view model. Published values carry change
// signals; `stateChanged` follows every one of them so a holder can mirror them all.
class VideoPlayerService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString videoTitle READ videoTitle NOTIFY videoTitleChanged)
    Q_PROPERTY(bool hasMedia READ hasMedia NOTIFY playerChanged)
    // A picture surface can be made now without stopping the window: the engine under it has
    // started (see MediaEngine).
    Q_PROPERTY(bool engineReady READ engineReady NOTIFY engineReadyChanged)

public:
    using QObject::QObject;

    virtual bool isPlaying() const = 0;
    virtual double currentTime() const = 0;
    virtual double duration() const = 0;
    virtual bool isLoading() const = 0;
    virtual std::optional<VideoPlayerError> error() const = 0;
    virtual QString videoTitle() const = 0;
    // The media player of the current file; none before the first load and after a cleanup.
    virtual playback::Player *player() const = 0;
    // A player holding a file: the view shows a picture only then. Virtual so that an engine
    // without a media player (a test double) can answer it.
    virtual bool hasMedia() const;
    // True unless the engine is still starting; a test double has none to wait for.
    virtual bool engineReady() const { return true; }

    // Opens the file and makes it the current media. The file is read off the GUI thread; a
    // file that does not answer within a bound fails the load with loadingTimeout. The future
    // gets the outcome on the GUI thread; a load overtaken by a later load or a cleanup is
    // cancelled (its future finishes without a result) and changes nothing.
    virtual QFuture<PlayerResult> loadVideo(const QUrl &url) = 0;
    virtual PlayerResult play() = 0;
    virtual void pause() = 0;
    virtual PlayerResult seek(double seconds) = 0;
    virtual PlayerResult togglePlayPause() = 0;
    virtual void cleanup() = 0;

    // Where pictures go: a QML VideoOutput or a QVideoSink. Kept across loads.
    Q_INVOKABLE virtual void setVideoOutput(QObject *output) = 0;

signals:
    void isPlayingChanged();
    void currentTimeChanged();
    void durationChanged();
    void isLoadingChanged();
    void errorChanged();
    void videoTitleChanged();
    void playerChanged();
    void stateChanged();
    void engineReadyChanged();
};

} // namespace kv
