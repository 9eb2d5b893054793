#pragma once

#include "model/Subtitle.h"
#include "model/SubtitleService.h"
#include "model/VideoItem.h"

#include <QFuture>
#include <QObject>
#include <memory>
#include <optional>

namespace kv {

class DatabaseQueue;
class LatestRequest;
class SubtitleRepositoryProtocol;

// The subtitles of the player's video and the one global subtitle style: the stored subtitles
// (or those built from the transcript), whether they show, the style they show in (read from
// the database at start, changed by the style editors and stored in the order made), those
// announced by a finished transcription, and the two subtitle panels.
class PlayerSubtitles : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *savedStyleKey = "SavedSubtitleStyle";

    // Asks for the stored global style at once, on the database's thread; it is applied when it
    // arrives unless the style was edited meanwhile. A style that cannot be read (another
    // program holds the file) is asked for again, after `styleRetryMs` and then ever less
    // often, until it is read or edited; the style shown meanwhile stays as it is.
    PlayerSubtitles(std::shared_ptr<SubtitleRepositoryProtocol> subtitleRepository, DatabaseQueue &databaseQueue,
                    std::unique_ptr<SubtitleService> subtitleService, int styleRetryMs = 1000,
                    QObject *parent = nullptr);
    ~PlayerSubtitles() override;

    bool subtitleEnabled() const { return m_subtitleEnabled; }
    void setSubtitleEnabled(bool enabled);
    const std::optional<SubtitleData> &currentSubtitleData() const { return m_currentSubtitleData; }
    const SubtitleStyle &subtitleStyle() const { return m_subtitleStyle; }
    void setSubtitleStyle(const SubtitleStyle &style);
    bool showSubtitlePanel() const { return m_showSubtitlePanel; }
    void setShowSubtitlePanel(bool show);
    bool showSubtitleColorPanel() const { return m_showSubtitleColorPanel; }
    void setShowSubtitleColorPanel(bool show);
    const SubtitleService &subtitleService() const { return *m_subtitleService; }

    // The player now holds this video (or none): its subtitles are read, or built.
    void follow(const std::optional<VideoItem> &video);
    void toggleSubtitles();
    // See PlayerViewModel.
    QFuture<std::optional<QString>> updateSubtitleStyle(const SubtitleStyle &style);
    void saveSubtitleStyleToSettings(const SubtitleStyle &style);

signals:
    // A style edit could not be stored: `reason` says why.
    void styleSaveFailed(const QString &reason);
    void subtitleEnabledChanged();
    void currentSubtitleDataChanged();
    void subtitleStyleChanged();
    void showSubtitlePanelChanged();
    void showSubtitleColorPanelChanged();

private:
    struct StoredSubtitles;
    void showSubtitles(quint64 generation, const VideoItem &video, quint64 styleEdits, const StoredSubtitles &read);
    void loadStoredStyle();
    // The stored style could not be read: it is read again later, once.
    void readStyleAgain();
    // Takes the stored style, as the shown subtitles' style too.
    void takeStoredStyle(const SubtitleStyle &stored);
    void handleNotification(const QString &name, const QVariant &object);
    void setCurrentSubtitleData(std::optional<SubtitleData> data);
    bool holds(const QUuid &videoId) const { return m_video && m_video->id == videoId; }

    std::shared_ptr<SubtitleRepositoryProtocol> m_subtitleRepository;
    std::unique_ptr<SubtitleService> m_subtitleService;
    // The video the player holds, whose subtitles these are.
    std::optional<VideoItem> m_video;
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
    int m_styleRetryMs;
    int m_nextStyleRetryMs;
    bool m_styleRetryQueued = false;
    // Reads and style saves run here, one after another, in the order asked.
    DatabaseQueue &m_databaseQueue;
};

} // namespace kv
