#pragma once

// What the playback module offers the player service. Qt Multimedia, and the sound libraries
// under it, live in a library of their own, loaded once the media engine has started after the
// window's first frame: linked into the executable, they would be mapped and relocated before
// the window could open.
#include <QUrl>
#include <QtGlobal>

#include <functional>

class QObject;

namespace kv::playback {

// One media player (a QMediaPlayer with its audio output). Used on the GUI thread only.
class Player
{
public:
    enum class Event { endOfMedia, stalled, failed };

    virtual ~Player() = default;

    // The player object itself, a child of the parent it was made with; it owns this interface
    // and takes it along when it is destroyed.
    virtual QObject *object() = 0;
    virtual void setSource(const QUrl &url) = 0;
    virtual QUrl source() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void setPosition(qint64 milliseconds) = 0;
    virtual qint64 position() const = 0;
    virtual bool isPlaying() const = 0;
    // A QML VideoOutput or a QVideoSink.
    virtual void setVideoOutput(QObject *output) = 0;
    // Told of the end of the file, a stalled one and a playback error; an empty handler hears nothing.
    virtual void setEventHandler(std::function<void(Event)> handler) = 0;
};

struct Module
{
    // A new player, a child of `parent`.
    Player *(*makePlayer)(QObject *parent);
};

// Raise the version whenever `Module`, `Player` or a type they pass changes.
inline constexpr int moduleInterfaceVersion = 1;
inline constexpr char moduleVersionSymbol[] = "kelvarion_playback_interface_version";
inline constexpr char moduleEntryPoint[] = "kelvarion_playback_module";

} // namespace kv::playback
