/*
 * Joins playback, subtitles and import into the one object the views bind to. Signals of the parts
 * are passed on under this object's own names, except where two parts feed one value: loading is
 * worked out again from playback and import together. A change of the held video goes to the
 * subtitles first and is announced afterwards. The remaining methods turn the parts' values into
 * text for the views, or a view's plain values into a subtitle style.
 */
#include "app/PlayerViewModel.h"

#include "app/Assign.h"
#include "model/Log.h"
#include "model/Transcript.h"

namespace kv {

// m_lastLoading starts from isLoading(), which asks both m_playback and m_import, so it must stay
// declared after them in the class.
PlayerViewModel::PlayerViewModel(std::unique_ptr<VideoPlayerService> playerService,
                                 std::unique_ptr<VideoImportService> importService,
                                 std::shared_ptr<SubtitleRepositoryProtocol> subtitleRepository,
                                 DatabaseQueue &databaseQueue, std::unique_ptr<SubtitleService> subtitleService,
                                 QObject *parent)
    : QObject(parent)
    , m_playback(std::move(playerService))
    , m_subtitles(std::move(subtitleRepository), databaseQueue, std::move(subtitleService))
    , m_import(std::move(importService))
    , m_lastLoading(isLoading())
{
    log(lcApp(), QStringLiteral("🚀 [PlayerViewModel] 初始化完成:"));

    connect(&m_playback, &PlayerPlayback::videoLoaded, this, &PlayerViewModel::videoLoaded);
    connect(&m_playback, &PlayerPlayback::currentTimeChanged, this, &PlayerViewModel::currentTimeChanged);
    connect(&m_playback, &PlayerPlayback::durationChanged, this, &PlayerViewModel::durationChanged);
    connect(&m_playback, &PlayerPlayback::progressChanged, this, &PlayerViewModel::progressChanged);
    connect(&m_playback, &PlayerPlayback::isPlayingChanged, this, &PlayerViewModel::isPlayingChanged);
    connect(&m_playback, &PlayerPlayback::videoTitleChanged, this, &PlayerViewModel::videoTitleChanged);
    connect(&m_playback, &PlayerPlayback::errorChanged, this, &PlayerViewModel::errorChanged);
    connect(&m_playback, &PlayerPlayback::openingVideoChanged, this, &PlayerViewModel::openingVideoChanged);
    // Not passed straight on: playback or import can change while the combined state stays the
    // same.
    connect(&m_playback, &PlayerPlayback::isLoadingChanged, this, &PlayerViewModel::refreshLoading);
    connect(&m_import, &PlayerImport::importingChanged, this, &PlayerViewModel::refreshLoading);
    connect(&m_import, &PlayerImport::importErrorChanged, this, &PlayerViewModel::importErrorChanged);
    connect(&m_subtitles, &PlayerSubtitles::styleSaveFailed, this, &PlayerViewModel::subtitleStyleSaveFailed);
    connect(&m_subtitles, &PlayerSubtitles::subtitleEnabledChanged, this, &PlayerViewModel::subtitleEnabledChanged);
    connect(&m_subtitles, &PlayerSubtitles::currentSubtitleDataChanged, this,
            &PlayerViewModel::currentSubtitleDataChanged);
    connect(&m_subtitles, &PlayerSubtitles::subtitleStyleChanged, this, &PlayerViewModel::subtitleStyleChanged);
    connect(&m_subtitles, &PlayerSubtitles::showSubtitlePanelChanged, this, &PlayerViewModel::showSubtitlePanelChanged);
    connect(&m_subtitles, &PlayerSubtitles::showSubtitleColorPanelChanged, this,
            &PlayerViewModel::showSubtitleColorPanelChanged);
    // The subtitles are those of the video the player holds.
    connect(&m_playback, &PlayerPlayback::currentVideoChanged, this, [this] {
        // Runs before the signal: when the player holds no video, follow clears the subtitles at
        // once, so listeners already find them gone. For a new video it only queues the read, and
        // the subtitles arrive later with their own signal.
        m_subtitles.follow(m_playback.currentVideo());
        emit currentVideoChanged();
    });
}

PlayerViewModel::~PlayerViewModel() = default;

void PlayerViewModel::refreshLoading()
{
    // Signals only a change of the combined value. If an import ends while a video is still
    // loading, true stays true and nothing is emitted.
    if (assign(m_lastLoading, isLoading()))
        emit isLoadingChanged();
}

QString PlayerViewModel::currentTimeText() const
{
    return formatTime(currentTime());
}

QString PlayerViewModel::durationText() const
{
    return formatTime(duration());
}

QString PlayerViewModel::currentVideoId() const
{
    return hasVideo() ? currentVideo()->id.toString(QUuid::WithoutBraces) : QString();
}

QString PlayerViewModel::openingVideoId() const
{
    const std::optional<VideoItem> &opening = m_playback.openingVideo();
    return opening ? opening->id.toString(QUuid::WithoutBraces) : QString();
}

void PlayerViewModel::updateSubtitleStyle(int fontPointSize, const QString &fontColor, const QString &backgroundColor)
{
    // Starts from the style in use, so a point size that matches no FontSize case keeps the
    // present size while both colours are still taken.
    SubtitleStyle style = subtitleStyle();
    for (const auto size : allCases<SubtitleStyle::FontSize>()) {
        if (pointSize(size) == fontPointSize)
            style.fontSize = size;
    }
    style.fontColor = fontColor;
    style.backgroundColor = backgroundColor;
    // The returned future is dropped here; a failed save still reaches the views through
    // subtitleStyleSaveFailed.
    updateSubtitleStyle(style);
}

} // namespace kv
