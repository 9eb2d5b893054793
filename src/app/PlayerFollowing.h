#pragma once

#include "model/VideoItem.h"

#include <QObject>
#include <optional>

namespace kv {

class AudioProcessingControl;

// How the player and the job follow a change of the selection.
struct FollowOptions
{
    bool reload = false; // the same video is loaded again
    bool stopsWork = true; // the job stops when another video than its own is selected
    bool loads = true; // the player loads the selected video (or lets go when none is)
};
class LibrarySelection;
class LibraryStore;
class PlayerViewModel;
struct VideoDetailsArrival;

// Makes the player and the window's extraction and transcription job follow the selected
// video: the player opens the selected video (once its details are in) and lets go of a video
// that is no longer selected; the job stops when another video is selected; and the video the
// player reports loaded is the one the selection names.
class PlayerFollowing : public QObject
{
    Q_OBJECT

public:
    // Without a player nothing is loaded until one is given (setPlayer).
    PlayerFollowing(LibraryStore &library, LibrarySelection &selection, PlayerViewModel *player,
                    QObject *parent = nullptr);

    PlayerViewModel *player() const { return m_player; }
    // The player from now on; it opens the selected video at once.
    void setPlayer(PlayerViewModel *player);
    // The window's job, stopped on a switch of video; may stay unset.
    void setJob(AudioProcessingControl *job) { m_job = job; }
    AudioProcessingControl *job() const { return m_job; }

    // Follows the selection after it changed: the player loads the new video, or lets go of
    // its video when none is selected; the job stops once another video is selected; the
    // views are told (videoChanged) when the selected video is another one.
    void follow(FollowOptions options = {});
    // Before a pick moves the selection from `previous` to `videoId`: the job stops when it
    // works for another video than the one picked (a run goes on while no video is selected,
    // and under its own video). Says so in the log.
    void leaveWorkFor(const std::optional<QUuid> &videoId, const std::optional<QUuid> &previous);
    // Before the project is taken out of the library: the job stops when it works on one of its
    // videos or one of them is selected, and the player lets go of one of them. True when the
    // selected video is one of them.
    bool letGoOfProject(const QUuid &projectId);

signals:
    // Another video (or none) is now the selected video, by whatever path: a pick in the
    // list, another project, a new project, a deletion, a re-read, the player's report. The
    // player, the job and the panels follow it.
    void videoChanged();

private:
    // Stops whatever the job is doing and readies it for another video.
    void stopJob();
    // Loads the video in the player once its details are in (at once when they are).
    void loadWhenDetailed(const VideoItem &video);
    void startLoading(const VideoItem &video);
    // A new load supersedes one that was requested but has not run yet.
    quint64 beginLoad();
    // A load was requested and has not run yet.
    bool loadPending() const { return m_currentLoad.value_or(m_ranLoad) != m_ranLoad; }
    void detailsArrived(const QList<VideoDetailsArrival> &arrivals);
    void detailsFailed(const QList<QUuid> &videoIds);
    void handlePlayerReport(const VideoItem &video);

    LibraryStore &m_library;
    LibrarySelection &m_selection;
    PlayerViewModel *m_player = nullptr;
    AudioProcessingControl *m_job = nullptr;
    std::optional<quint64> m_currentLoad;
    quint64 m_loads = 0;
    quint64 m_ranLoad = 0; // the last load that reached the player
    // The selected video that goes to the player once its details are in.
    std::optional<QUuid> m_loadOnDetails;
    // The selected video the player last followed (none when none was selected).
    std::optional<QUuid> m_followed;
    // What the job shows belongs to this video while no run goes on: the video selected when
    // it last stopped (or first followed).
    std::optional<QUuid> m_workVideo;
};

} // namespace kv
