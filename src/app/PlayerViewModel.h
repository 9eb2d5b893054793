#pragma once

#include "app/VideoImport.h"
#include "app/VideoPlayerService.h"
#include "model/Subtitle.h"
#include "model/SubtitleService.h"
#include "model/VideoItem.h"

#include <QFuture>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace kv {

class DatabaseQueue;
class LatestRequest;
class SubtitleRepositoryProtocol;

// The state behind the player: a mirror of the playback engine, the loaded video, the
// import action and the current video's subtitles with their style.
class PlayerViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(QString currentTimeText READ currentTimeText NOTIFY currentTimeChanged)
    Q_PROPERTY(QString durationText READ durationText NOTIFY durationChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(QString videoTitle READ videoTitle NOTIFY videoTitleChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorChanged)
    // The shown error is a failed load, which retryLoad tries again.
    Q_PROPERTY(bool canRetry READ canRetry NOTIFY errorChanged)
    Q_PROPERTY(bool hasVideo READ hasVideo NOTIFY currentVideoChanged)
    Q_PROPERTY(QString currentVideoId READ currentVideoId NOTIFY currentVideoChanged)
    // The video whose file is being opened; empty when no load is under way.
    Q_PROPERTY(QString openingVideoId READ openingVideoId NOTIFY openingVideoChanged)
    // Why the last import brought no video (not a cancel); shown with the import, never over
    // the video that plays. Empty once seen or when another import starts.
    Q_PROPERTY(QString importError READ importError NOTIFY importErrorChanged)
    Q_PROPERTY(bool subtitleEnabled READ subtitleEnabled WRITE setSubtitleEnabled NOTIFY subtitleEnabledChanged)
    Q_PROPERTY(bool hasSubtitleData READ hasSubtitleData NOTIFY currentSubtitleDataChanged)
    Q_PROPERTY(QString subtitleFontColor READ subtitleFontColor NOTIFY subtitleStyleChanged)
    Q_PROPERTY(QString subtitleBackgroundColor READ subtitleBackgroundColor NOTIFY subtitleStyleChanged)
    Q_PROPERTY(int subtitleFontSize READ subtitleFontSize NOTIFY subtitleStyleChanged)
    Q_PROPERTY(bool showSubtitlePanel READ showSubtitlePanel WRITE setShowSubtitlePanel NOTIFY showSubtitlePanelChanged)
    Q_PROPERTY(bool showSubtitleColorPanel READ showSubtitleColorPanel WRITE setShowSubtitleColorPanel NOTIFY
                   showSubtitleColorPanelChanged)
    Q_PROPERTY(kv::VideoPlayerService *playerService READ playerService CONSTANT)
    Q_PROPERTY(kv::FileImporterService *fileImporter READ fileImporter CONSTANT)

public:
    static constexpr const char *savedStyleKey = "SavedSubtitleStyle";

    // Asks for the stored global subtitle style at once, on the database's thread; it is
    // applied when it arrives unless the style was edited meanwhile. Every read and write of
    // the subtitles runs on `databaseQueue`, which outlives this view model's work.
    PlayerViewModel(std::unique_ptr<VideoPlayerService> playerService,
                    std::unique_ptr<VideoImportService> importService,
                    std::shared_ptr<SubtitleRepositoryProtocol> subtitleRepository, DatabaseQueue &databaseQueue,
                    std::unique_ptr<SubtitleService> subtitleService, QObject *parent = nullptr);
    ~PlayerViewModel() override;

    double currentTime() const { return m_currentTime; }
    double duration() const { return m_duration; }
    double progress() const { return m_duration > 0 ? m_currentTime / m_duration : 0; }
    // The two times as the player shows them (formatTime).
    QString currentTimeText() const;
    QString durationText() const;
    bool isPlaying() const { return m_isPlaying; }
    QString videoTitle() const { return m_videoTitle; }
    bool isLoading() const;
    bool hasError() const { return m_error.has_value(); }
    QString errorMessage() const { return m_error.value_or(QString()); }
    // Publishes a failure of the player's area, for callers that act on its behalf.
    void setError(const std::optional<QString> &message);
    bool canRetry() const { return m_failedLoad.has_value(); }

    // The video the player holds: none while a load is under way (the engine has let go of
    // the previous file) and after a load failed.
    bool hasVideo() const { return m_currentVideo.has_value(); }
    QString currentVideoId() const;
    const std::optional<VideoItem> &currentVideo() const { return m_currentVideo; }
    QString openingVideoId() const;
    QString importError() const { return m_importError; }
    Q_INVOKABLE void clearImportError();

    bool subtitleEnabled() const { return m_subtitleEnabled; }
    void setSubtitleEnabled(bool enabled);
    const std::optional<SubtitleData> &currentSubtitleData() const { return m_currentSubtitleData; }
    bool hasSubtitleData() const { return m_currentSubtitleData.has_value(); }
    const SubtitleStyle &subtitleStyle() const { return m_subtitleStyle; }
    void setSubtitleStyle(const SubtitleStyle &style);
    QString subtitleFontColor() const { return m_subtitleStyle.fontColor; }
    QString subtitleBackgroundColor() const { return m_subtitleStyle.backgroundColor; }
    int subtitleFontSize() const { return pointSize(m_subtitleStyle.fontSize); }
    bool showSubtitlePanel() const { return m_showSubtitlePanel; }
    void setShowSubtitlePanel(bool show);
    bool showSubtitleColorPanel() const { return m_showSubtitleColorPanel; }
    void setShowSubtitleColorPanel(bool show);

    VideoPlayerService *playerService() const { return m_playerService.get(); }
    // Builds the current video's subtitles and finds the cue at a playback time.
    const SubtitleService &subtitleService() const { return *m_subtitleService; }
    // The import action's service; the import flow runs it.
    VideoImportService &importService() const { return *m_importService; }
    FileImporterService *fileImporter() const { return m_importService->fileImporter(); }

    // Failures go to errorMessage. While the file opens no video is current and the title
    // names the video asked for; a failed load leaves no current video either (a video
    // without a file location never reaches the engine, which then keeps what it holds). A
    // successful load is announced with videoLoaded. The engine reads the file off the GUI
    // thread; the future finishes once the load has ended, and is cancelled when a later
    // load or an unload overtakes it (it then changes nothing).
    QFuture<void> loadVideo(const VideoItem &video);
    // The video the next load will open, announced as soon as it is selected (its load may
    // wait for its details): the engine lets go of what it holds, and the player counts as
    // opening this video from now on.
    void awaitVideo(const VideoItem &video);
    // A load of a video is under way (an import is not counted).
    bool isLoadingVideo() const { return m_opening.has_value(); }
    // Empties the player (its video is gone): no picture, no title, no subtitles, no error.
    void unloadVideo();
    // Runs the open dialog and checks the chosen file; the player counts as loading meanwhile.
    // The future gets exactly one result, even when this view model is gone first: the new
    // video, or none after a failure (published as importError) or a cancel. The video that
    // plays, and its error, are left as they are.
    QFuture<std::optional<VideoItem>> importVideo();

    Q_INVOKABLE void togglePlayPause();
    Q_INVOKABLE void seek(double seconds);
    Q_INVOKABLE void toggleSubtitles();
    // The one way a style edit is kept: publishes the style (which the overlay and the style
    // panels read), gives the current subtitles that style, and stores it as the global
    // style after every style stored before, so quick edits are kept in the order made.
    // The future gives the failure's description (also logged), or none once stored.
    QFuture<std::optional<QString>> updateSubtitleStyle(const SubtitleStyle &style);
    // updateSubtitleStyle with a point size and two colour texts.
    Q_INVOKABLE void updateSubtitleStyle(int fontPointSize, const QString &fontColor, const QString &backgroundColor);
    // The default style, applied and stored like any other.
    Q_INVOKABLE void resetSubtitleStyle() { updateSubtitleStyle(SubtitleStyle::defaultStyle()); }
    void saveSubtitleStyleToUserDefaults(const SubtitleStyle &style);
    Q_INVOKABLE void saveSubtitleStyleToUserDefaults();
    Q_INVOKABLE void clearError() { setError(std::nullopt); }
    // Loads the video whose load failed again (the error card's retry); nothing when the
    // shown error is not a failed load.
    Q_INVOKABLE void retryLoad();

signals:
    // After every successful load, with the video loaded.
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
    void importErrorChanged();
    void subtitleEnabledChanged();
    void currentSubtitleDataChanged();
    void subtitleStyleChanged();
    void showSubtitlePanelChanged();
    void showSubtitleColorPanelChanged();

private:
    void syncFromPlayerService();
    void loadSubtitles(const std::optional<VideoItem> &video);
    struct StoredSubtitles;
    void showSubtitles(quint64 generation, const VideoItem &video, quint64 styleEdits, const StoredSubtitles &read);
    void loadStoredStyle();
    void handleNotification(const QString &name, const QVariant &object);
    void setCurrentSubtitleData(std::optional<SubtitleData> data);
    void changeLoading(const std::function<void()> &change);
    void publishError(const std::optional<QString> &message, std::optional<VideoItem> failedLoad);
    void refreshTitle();
    void setCurrentVideo(std::optional<VideoItem> video);
    void setOpening(std::optional<VideoItem> video);
    void setImportError(const QString &error);
    void setCurrentTime(double value);
    void setDuration(double value);

    std::unique_ptr<VideoPlayerService> m_playerService;
    std::unique_ptr<VideoImportService> m_importService;
    std::shared_ptr<SubtitleRepositoryProtocol> m_subtitleRepository;
    std::unique_ptr<SubtitleService> m_subtitleService;

    double m_currentTime = 0;
    double m_duration = 0;
    bool m_isPlaying = false;
    QString m_videoTitle; // empty until a file is loaded: the view shows its empty state
    // The video of the load under way, which the title names until the load ends.
    std::optional<VideoItem> m_opening;
    QString m_importError;
    quint64 m_loads = 0; // each load or unload takes the next number; an older load's end is dropped
    bool m_importing = false;
    bool m_lastLoading = false;
    std::optional<QString> m_error;
    // The video of the failed load the error shows, for the retry.
    std::optional<VideoItem> m_failedLoad;
    // Emptied on purpose: the engine's last title names a video that is gone.
    bool m_unloaded = false;
    std::optional<VideoItem> m_currentVideo;
    bool m_subtitleEnabled = false;
    SubtitleStyle m_subtitleStyle;
    std::optional<SubtitleData> m_currentSubtitleData;
    bool m_showSubtitlePanel = false;
    bool m_showSubtitleColorPanel = false;
    // Each subtitle load or adopted notification supersedes a generation still running.
    quint64 m_subtitleGeneration = 0;
    // The stored subtitles of the video loaded last; an older read still queued is skipped.
    // Held by pointer so that the database's types stay out of this header.
    std::unique_ptr<LatestRequest> m_subtitleReads;
    // Counts the styles set here by an edit or a notification: a style read from the database
    // before the latest of them is older than what is shown and is not applied.
    quint64 m_styleEdits = 0;
    // Reads and style saves run here, one after another, in the order asked.
    DatabaseQueue &m_databaseQueue;
};

} // namespace kv
