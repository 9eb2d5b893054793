/*
 * Turns a transcript into a checked list of subtitle cues on a pool thread, and finds the cue for
 * a playback time by bisection. Segments become cues with trimmed text, repeated lines are merged,
 * then the cues and the video id are checked before the result is put together. The first failure
 * ends the build with an error, so a caller gets a full result or none. The service holds no state
 * of its own.
 */
#include "model/SubtitleService.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace kv {

namespace {

// In the unit of the cue times. With a line ending at 3.0, the same line starting at 3.4 is joined
// to it, while one starting at 3.6 stays a cue of its own.
const double mergeGap = 0.5;

std::optional<SubtitleError> checkCue(const SubtitleCue &cue)
{
    // Written so that NaN fails each check, as an invalid time must.
    if (!(cue.startTime >= 0))
        return SubtitleError::invalidTimestamp(QStringLiteral("开始时间不能为负数"));
    if (!(cue.endTime > cue.startTime))
        return SubtitleError::invalidTimestamp(QStringLiteral("结束时间必须大于开始时间"));
    if (cue.text.trimmed().isEmpty())
        return SubtitleError::emptyText();
    return std::nullopt;
}

// Equal consecutive lines no more than mergeGap apart become one cue that keeps the first
// cue's id and start and reaches the later of the two ends.
QList<SubtitleCue> mergeRepeats(const QList<SubtitleCue> &cues)
{
    QList<SubtitleCue> merged;
    merged.reserve(cues.size());
    for (const SubtitleCue &cue : cues) {
        if (!merged.isEmpty()) {
            SubtitleCue &last = merged.last();
            // Compared with the end as already extended, so a chain of repeats collapses into one
            // cue even when its last start lies far from the first end.
            if (last.text == cue.text && cue.startTime <= last.endTime + mergeGap) {
                last.endTime = std::max(last.endTime, cue.endTime);
                continue;
            }
        }
        merged.append(cue);
    }
    return merged;
}

} // namespace

QFuture<SubtitleResult> DefaultSubtitleService::generateSubtitles(const Transcript &transcript, const QUuid &videoId)
{
    return generateSubtitles(transcript, videoId, SubtitleStyle::defaultStyle());
}

QFuture<SubtitleResult> DefaultSubtitleService::generateSubtitles(const Transcript &transcript, const QUuid &videoId,
                                                                  const SubtitleStyle &style)
{
    // The static function runs on copies of the arguments that QtConcurrent::run stores, so the
    // caller's objects and this service may go before the work ends.
    return QtConcurrent::run(&DefaultSubtitleService::buildSubtitles, transcript, videoId, style);
}

std::optional<SubtitleCue> DefaultSubtitleService::cue(double time, const SubtitleData &data) const
{
    const std::optional<qsizetype> index = findCueIndex(time, data.cues);
    if (!index)
        return std::nullopt;
    return data.cues.at(*index);
}

SubtitleResult DefaultSubtitleService::buildSubtitles(const Transcript &transcript, const QUuid &videoId,
                                                      const SubtitleStyle &style)
{
    if (transcript.segments.isEmpty() && transcript.fullText.value_or(QString()).isEmpty())
        return SubtitleError::generationFailed(QStringLiteral("转录内容为空"));

    QList<SubtitleCue> cues;
    cues.reserve(transcript.segments.size());
    for (const TranscriptSegment &segment : transcript.segments)
        cues.append({QUuid::createUuid(), segment.startTime, segment.endTime, segment.text.trimmed(), std::nullopt});
    // Runs after the trimming above, so lines that differ only in outer blanks count as equal.
    cues = mergeRepeats(cues);

    // Cue errors come before the video id check.
    for (const SubtitleCue &cue : std::as_const(cues)) {
        if (auto error = checkCue(cue))
            return *error;
    }
    if (videoId.isNull())
        return SubtitleError::invalidVideoId();

    return SubtitleData{videoId, cues, style, QDateTime::currentDateTimeUtc(), true};
}

std::optional<qsizetype> DefaultSubtitleService::findCueIndex(double time, const QList<SubtitleCue> &cues)
{
    qsizetype low = 0;
    // Signed on purpose: an empty list gives -1, the loop is skipped and nothing is found.
    qsizetype high = cues.size() - 1;
    while (low <= high) {
        const qsizetype middle = (low + high) / 2;
        const SubtitleCue &cue = cues.at(middle);
        // Where two cues share a boundary, the one probed first wins: with 0-2, 2-4 and 4-6, time
        // 2 gives the middle cue.
        if (cue.startTime <= time && time <= cue.endTime)
            return middle;
        if (time < cue.startTime)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return std::nullopt;
}

SubtitleServiceFactory &SubtitleServiceFactory::shared()
{
    static SubtitleServiceFactory factory;
    return factory;
}

std::unique_ptr<SubtitleService> SubtitleServiceFactory::createSubtitleService() const
{
    return std::make_unique<DefaultSubtitleService>();
}

} // namespace kv
