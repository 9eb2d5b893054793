// The playback module: Qt Multimedia's player behind the player service's interface. Only its
// two entry points are exported.
#include "app/PlaybackModule.h"

#include <QAudioOutput>
#include <QMediaPlayer>

namespace {

using kv::playback::Player;

// Owned by its QMediaPlayer (a child of it), so it goes with the player however that goes.
class MediaPlayer final : public QObject, public Player
{
public:
    explicit MediaPlayer(QObject *parent)
        : m_player(new QMediaPlayer(parent))
    {
        // The wrapper has no destructor that deletes the player: ownership runs only from player
        // to wrapper.
        setParent(m_player);
        // A QMediaPlayer is silent without an audio output and does not take ownership of the one
        // it is given, hence the parent.
        m_player->setAudioOutput(new QAudioOutput(m_player));
        // Passing this as context ends the connection with the wrapper, so the lambda cannot run
        // on a destroyed one. Other statuses are dropped.
        connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::EndOfMedia)
                tell(Event::endOfMedia);
            else if (status == QMediaPlayer::StalledMedia)
                tell(Event::stalled);
        });
        connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error) {
            if (error != QMediaPlayer::NoError)
                tell(Event::failed);
        });
    }

    QObject *object() override { return m_player; }
    void setSource(const QUrl &url) override { m_player->setSource(url); }
    QUrl source() const override { return m_player->source(); }
    void play() override { m_player->play(); }
    void pause() override { m_player->pause(); }
    void stop() override { m_player->stop(); }
    void setPosition(qint64 milliseconds) override { m_player->setPosition(milliseconds); }
    qint64 position() const override { return m_player->position(); }
    // Paused and stopped both answer false.
    bool isPlaying() const override { return m_player->playbackState() == QMediaPlayer::PlayingState; }
    void setVideoOutput(QObject *output) override { m_player->setVideoOutput(output); }
    // Replaces the earlier handler; an empty one silences the events.
    void setEventHandler(std::function<void(Event)> handler) override { m_handler = std::move(handler); }

private:
    void tell(Event event)
    {
        // Events can come before a handler is set, and calling an empty std::function throws.
        if (m_handler)
            m_handler(event);
    }

    QMediaPlayer *m_player;
    std::function<void(Event)> m_handler;
};

Player *makePlayer(QObject *parent)
{
    // The result belongs to parent through its player. With a null parent, deleting object() frees
    // both.
    return new MediaPlayer(parent);
}

// Static storage keeps the address handed out below valid while the module stays loaded.
const kv::playback::Module table{&makePlayer};

} // namespace

// C linkage keeps the name unmangled for lookup by string, and default visibility exports it even
// where the build hides symbols.
extern "C" __attribute__((visibility("default"))) int kelvarion_playback_interface_version()
{
    return kv::playback::moduleInterfaceVersion;
}

extern "C" __attribute__((visibility("default"))) const kv::playback::Module *kelvarion_playback_module()
{
    return &table;
}
