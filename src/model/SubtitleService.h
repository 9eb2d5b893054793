#pragma once

#include "model/Result.h"
#include "model/Subtitle.h"
#include "model/Transcript.h"

#include <QFuture>

#include <memory>
#include <optional>

namespace kv {

using SubtitleResult = Result<SubtitleData, SubtitleError>;

// Builds subtitles from a transcript and finds the cue shown at a playback time.
// Holders keep the contract, not the concrete class.
class SubtitleService
{
public:
    virtual ~SubtitleService() = default;

    // Built on a pool thread; attach a continuation with QFuture::then(context, ...) to
    // come back to the GUI thread. The default style is used by the first overload.
    virtual QFuture<SubtitleResult> generateSubtitles(const Transcript &transcript, const QUuid &videoId) = 0;
    virtual QFuture<SubtitleResult> generateSubtitles(const Transcript &transcript, const QUuid &videoId,
                                                      const SubtitleStyle &style) = 0;

    // The cue shown at `time` (both ends included), or none. Cheap: called at every
    // playback time change.
    virtual std::optional<SubtitleCue> cue(double time, const SubtitleData &data) const = 0;
};

class DefaultSubtitleService : public SubtitleService
{
public:
    QFuture<SubtitleResult> generateSubtitles(const Transcript &transcript, const QUuid &videoId) override;
    QFuture<SubtitleResult> generateSubtitles(const Transcript &transcript, const QUuid &videoId,
                                              const SubtitleStyle &style) override;
    std::optional<SubtitleCue> cue(double time, const SubtitleData &data) const override;

    // The synchronous building blocks behind the operations above.
    static SubtitleResult buildSubtitles(const Transcript &transcript, const QUuid &videoId,
                                         const SubtitleStyle &style);
    // Bisection over cues in ascending start order; the index of the match, or none.
    static std::optional<qsizetype> findCueIndex(double time, const QList<SubtitleCue> &cues);
};

// Hands out subtitle services; one shared instance, created on first use.
class SubtitleServiceFactory
{
public:
    static SubtitleServiceFactory &shared();

    // A new DefaultSubtitleService on every call.
    std::unique_ptr<SubtitleService> createSubtitleService() const;
};

} // namespace kv
