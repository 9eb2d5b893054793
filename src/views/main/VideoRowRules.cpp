/*
 * Turns a video's stored status, file presence and progress, together with the player's state,
 * into what its list row displays and permits. The functions are static and keep no state, so an
 * answer depends on the arguments alone. Status text goes through statusGroup first, and the badge
 * text, play permission and help key build on that group, which keeps them in agreement.
 */
#include "views/main/VideoRowRules.h"

#include "model/Enum.h"
#include "model/VideoItem.h"

#include <cmath>

namespace kv {

VideoRowRules::StatusGroup VideoRowRules::statusGroup(const QString &status)
{
    const auto parsed = fromRaw<TranscriptionStatus>(status);
    if (!parsed)
        return NotStarted;
    switch (*parsed) {
    case TranscriptionStatus::running:
    case TranscriptionStatus::inProgress:
        return Running;
    case TranscriptionStatus::done:
    case TranscriptionStatus::completed:
        return Finished;
    case TranscriptionStatus::error:
    case TranscriptionStatus::failed:
        return Failed;
    case TranscriptionStatus::idle:
    case TranscriptionStatus::notStarted:
        break;
    }
    return NotStarted;
}

QString VideoRowRules::statusText(const QString &status)
{
    switch (statusGroup(status)) {
    case Running:
        return QStringLiteral("转录中");
    case Finished:
        return QStringLiteral("已完成");
    case Failed:
        return QStringLiteral("失败");
    case NotStarted:
        break;
    }
    return QStringLiteral("未开始");
}

bool VideoRowRules::canPlay(bool hasFile, const QString &status)
{
    return hasFile && statusGroup(status) != Failed;
}

QString VideoRowRules::playHelpKey(bool hasFile, const QString &status)
{
    if (canPlay(hasFile, status))
        return QStringLiteral("video.play");
    // A missing file outranks a failed status; with a file present, canPlay can only have refused
    // because the status group is Failed.
    return hasFile ? QStringLiteral("video.status_error") : QStringLiteral("video.file_unavailable");
}

bool VideoRowRules::isPlayingThisVideo(const QString &videoId, const QString &currentVideoId, bool isPlaying)
{
    // Without the empty check, a row with no id would match a player that holds no video.
    return isPlaying && !videoId.isEmpty() && videoId == currentVideoId;
}

bool VideoRowRules::isLoadingThisVideo(const QString &videoId, const QString &openingVideoId, bool isLoading)
{
    return isLoading && !videoId.isEmpty() && videoId == openingVideoId;
}

VideoRowRules::PlayAction VideoRowRules::playAction(const QString &videoId, const QString &currentVideoId)
{
    return !videoId.isEmpty() && videoId == currentVideoId ? TogglePlayback : LoadVideo;
}

// A progress that is not a number is unknown: shown as none rather than as complete.
double VideoRowRules::clampedProgress(double progress)
{
    // NaN fails every ordered comparison, and std::max(NaN, 0.0) would hand it back.
    if (std::isnan(progress))
        return 0;
    if (progress >= 1)
        return 1;
    return std::max(progress, 0.0);
}

int VideoRowRules::percentage(double progress)
{
    // Converting NaN or a huge value to int is undefined, so both are settled before the cast;
    // 0.456 gives 45.
    if (std::isnan(progress))
        return 0;
    if (progress >= 1)
        return 100;
    return static_cast<int>(std::trunc(100 * std::max(progress, 0.0)));
}

} // namespace kv
