#pragma once

#include "app/LibraryListModels.h"
#include "app/LibraryRows.h"
#include "app/Selection.h"
#include "model/VideoItem.h"

#include <QObject>
#include <functional>
#include <optional>

namespace kv {

class LibraryStore;
struct LibraryChange;
struct VideoDetailsArrival;

// Which project and which video of the library are selected, the rules that move the
// selection (a pick, another project, a read of the library, a deletion), and the selected
// project's videos as the video list shows them. The ids may name nothing held (after a failed
// read or a deletion); the lookups then give nothing. Moves nothing else: the player and the job
// follow the selection elsewhere.
class LibrarySelection : public QObject
{
    Q_OBJECT

public:
    explicit LibrarySelection(const LibraryStore &library, QObject *parent = nullptr);

    std::optional<QUuid> projectID() const { return m_selection.projectID(); }
    std::optional<QUuid> videoID() const { return m_selection.videoID(); }
    const Project *project() const;
    // Only a video of the selected project: one of another project is never returned.
    const VideoItem *video() const;
    QList<VideoItem> currentProjectVideos() const;
    // The selected video's transcript, summary, bookmarks and chat are still being read.
    bool videoAwaitsDetails() const;
    // Empty rows when nothing is selected.
    ProjectRow projectRow() const;
    VideoRow videoRow() const;
    // The selected project's videos.
    LibraryListModel *videoListModel() const { return m_videoModel; }

    // Each announces a change; false when the id was selected already.
    bool setProjectID(const std::optional<QUuid> &id);
    bool setVideoID(const std::optional<QUuid> &id);
    // The project, and a video of it: the selected video when the project holds it, else its
    // first video, or none when it has none. No video is selected when none was.
    void selectProject(const std::optional<QUuid> &projectId);
    // After a read of the library: the selected project stays when it is still listed (its
    // video too, even when that is gone), else the first project and its first video.
    void settle();
    // After the project was taken out of the library: when it was the selected one, the
    // first project left is selected with no video; when `heldSelectedVideo`, no video is.
    void projectRemoved(const QUuid &projectId, bool heldSelectedVideo);
    // After the selected video was taken out of its project: the project's first video left.
    void videoRemoved(const QUuid &projectId);

    // Where the rows learn which video a transcription is running for: that video's row says
    // so while the run goes, without its stored status changing (a run cut short by a crash
    // must not stay "running"). runningVideoChanged() is to be called when its answer changes.
    void setRunningVideoSource(std::function<std::optional<QUuid>()> runningVideo);
    void runningVideoChanged();

signals:
    void projectIDChanged();
    void videoIDChanged();
    // Any change of the selection or of the selected project's content.
    void changed();
    // The selected video's details have arrived: views showing it take them now.
    void videoDetailsArrived();

private:
    void libraryEdited(const LibraryChange &change);
    void detailsArrived(const QList<VideoDetailsArrival> &arrivals);
    // A video's row as the lists show it: a running transcription shows as such.
    VideoRow rowOf(const VideoItem &video) const;
    void updateVideoRow(const QUuid &projectId, const QUuid &videoId);
    // The row of the video, when the selected project lists it.
    void updateRowOfVideo(const QUuid &videoId);

    const LibraryStore &m_library;
    Selection m_selection;
    VideoListModel *m_videoModel;
    std::function<std::optional<QUuid>()> m_runningVideo;
    // The running video the rows show now, so that a change redraws both rows concerned.
    std::optional<QUuid> m_shownRunning;
};

} // namespace kv
