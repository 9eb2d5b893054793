#pragma once

#include "app/PlayerImport.h"
#include "app/PlayerPlayback.h"
#include "app/PlayerSubtitles.h"
#include "app/VideoImport.h"
#include "app/VideoPlayerService.h"
#include "model/Subtitle.h"
#include "model/SubtitleService.h"
#include "model/VideoItem.h"

#include <QFuture>
#include <QObject>
#include <memory>
#include <optional>

namespace kv {

class DatabaseQueue;
class SubtitleRepositoryProtocol;

// The state behind the player, made of its parts: playback (a mirror of the playback engine,
// the loaded video and its failures), the current video's subtitles with the global style,
// and the import action. The names the views and the state know the player by lead to the
// part that holds them.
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
    // Why the last import brought no video (a cancel too); shown with the import, never over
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
    static constexpr const char *savedStyleKey = PlayerSubtitles::savedStyleKey;

    // Asks for the stored global subtitle style at once, on the database's thread; it is
    // applied when it arrives unless the style was edited meanwhile. Every read and write of
    // the subtitles runs on `databaseQueue`, which outlives this view model's work.
    PlayerViewModel(std::unique_ptr<VideoPlayerService> playerService,
                    std::unique_ptr<VideoImportService> importService,
                    std::shared_ptr<SubtitleRepositoryProtocol> subtitleRepository, DatabaseQueue &databaseQueue,
                    std::unique_ptr<SubtitleService> subtitleService, QObject *parent = nullptr);
    ~PlayerViewModel() override;

    PlayerPlayback &playback() { return m_playback; }
    PlayerSubtitles &subtitles() { return m_subtitles; }
    PlayerImport &importer() { return m_import; }

    double currentTime() const { return m_playback.currentTime(); }
    double duration() const { return m_playback.duration(); }
    double progress() const { return m_playback.progress(); }
    // The two times as the player shows them (formatTime).
    QString currentTimeText() const;
    QString durationText() const;
    bool isPlaying() const { return m_playback.isPlaying(); }
    QString videoTitle() const { return m_playback.videoTitle(); }
    // A load, or an import, is under way.
    bool isLoading() const { return m_playback.isLoading() || m_import.isImporting(); }
    bool hasError() const { return m_playback.hasError(); }
    QString errorMessage() const { return m_playback.errorMessage(); }
    // Publishes a failure of the player's area, for callers that act on its behalf.
    void setError(const std::optional<QString> &message) { m_playback.setError(message); }
    bool canRetry() const { return m_playback.canRetry(); }

    // The video the player holds: none while a load is under way (the engine has let go of
    // the previous file) and after a load failed.
    bool hasVideo() const { return currentVideo().has_value(); }
    QString currentVideoId() const;
    const std::optional<VideoItem> &currentVideo() const { return m_playback.currentVideo(); }
    QString openingVideoId() const;
    QString importError() const { return m_import.importError(); }
    Q_INVOKABLE void clearImportError() { m_import.clearImportError(); }

    bool subtitleEnabled() const { return m_subtitles.subtitleEnabled(); }
    void setSubtitleEnabled(bool enabled) { m_subtitles.setSubtitleEnabled(enabled); }
    const std::optional<SubtitleData> &currentSubtitleData() const { return m_subtitles.currentSubtitleData(); }
    bool hasSubtitleData() const { return currentSubtitleData().has_value(); }
    const SubtitleStyle &subtitleStyle() const { return m_subtitles.subtitleStyle(); }
    void setSubtitleStyle(const SubtitleStyle &style) { m_subtitles.setSubtitleStyle(style); }
    QString subtitleFontColor() const { return subtitleStyle().fontColor; }
    QString subtitleBackgroundColor() const { return subtitleStyle().backgroundColor; }
    int subtitleFontSize() const { return pointSize(subtitleStyle().fontSize); }
    bool showSubtitlePanel() const { return m_subtitles.showSubtitlePanel(); }
    void setShowSubtitlePanel(bool show) { m_subtitles.setShowSubtitlePanel(show); }
    bool showSubtitleColorPanel() const { return m_subtitles.showSubtitleColorPanel(); }
    void setShowSubtitleColorPanel(bool show) { m_subtitles.setShowSubtitleColorPanel(show); }

    VideoPlayerService *playerService() const { return m_playback.playerService(); }
    // Builds the current video's subtitles and finds the cue at a playback time.
    const SubtitleService &subtitleService() const { return m_subtitles.subtitleService(); }
    // The import action's service; the import flow runs it.
    VideoImportService &importService() const { return m_import.importService(); }
    FileImporterService *fileImporter() const { return m_import.fileImporter(); }

    // Failures go to errorMessage. While the file opens no video is current and the title
    // names the video asked for; a failed load leaves no current video either (a video
    // without a file location never reaches the engine, which then keeps what it holds). A
    // successful load is announced with videoLoaded. The engine reads the file off the GUI
    // thread; the future finishes once the load has ended, and is cancelled when a later
    // load or an unload overtakes it (it then changes nothing).
    QFuture<void> loadVideo(const VideoItem &video) { return m_playback.loadVideo(video); }
    // The video the next load will open, announced as soon as it is selected (its load may
    // wait for its details): the engine lets go of what it holds, and the player counts as
    // opening this video from now on.
    void awaitVideo(const VideoItem &video) { m_playback.awaitVideo(video); }
    // A load of a video is under way (an import is not counted).
    bool isLoadingVideo() const { return m_playback.isLoadingVideo(); }
    // Empties the player (its video is gone): no picture, no title, no subtitles, no error.
    void unloadVideo() { m_playback.unloadVideo(); }
    // Runs the open dialog and checks the chosen file; the player counts as loading meanwhile.
    // The future gets exactly one result, even when this view model is gone first: the new
    // video, or none after a failure or a cancel (published as importError). The video that
    // plays, and its error, are left as they are.
    QFuture<std::optional<VideoItem>> importVideo() { return m_import.importVideo(); }

    Q_INVOKABLE void togglePlayPause() { m_playback.togglePlayPause(); }
    Q_INVOKABLE void seek(double seconds) { m_playback.seek(seconds); }
    Q_INVOKABLE void toggleSubtitles() { m_subtitles.toggleSubtitles(); }
    // The one way a style edit is kept: publishes the style (which the overlay and the style
    // panels read), gives the current subtitles that style, and stores it as the global
    // style after every style stored before, so quick edits are kept in the order made.
    // The future gives the failure's description (also logged), or none once stored.
    QFuture<std::optional<QString>> updateSubtitleStyle(const SubtitleStyle &style)
    {
        return m_subtitles.updateSubtitleStyle(style);
    }
    // updateSubtitleStyle with a point size and two colour texts.
    Q_INVOKABLE void updateSubtitleStyle(int fontPointSize, const QString &fontColor, const QString &backgroundColor);
    // Writes the style into Qt's settings ("SavedSubtitleStyle"), which nothing reads back:
    // the global style is the database's.
    void saveSubtitleStyleToSettings(const SubtitleStyle &style) { m_subtitles.saveSubtitleStyleToSettings(style); }
    Q_INVOKABLE void saveSubtitleStyleToSettings() { saveSubtitleStyleToSettings(subtitleStyle()); }
    Q_INVOKABLE void clearError() { setError(std::nullopt); }
    // Loads the video whose load failed again (the error card's retry); nothing when the
    // shown error is not a failed load.
    Q_INVOKABLE void retryLoad() { m_playback.retryLoad(); }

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
    // A style edit could not be stored: `reason` says why.
    void subtitleStyleSaveFailed(const QString &reason);

private:
    void refreshLoading();

    PlayerPlayback m_playback;
    PlayerSubtitles m_subtitles;
    PlayerImport m_import;
    bool m_lastLoading = false;
};

} // namespace kv
