#pragma once

#include <QUuid>

#include <functional>
#include <optional>

namespace kv {

// What the application state needs of the window's extraction and transcription job:
// stopping it when the user switches to another video, and which video its run is for. The media view model implements it.
class AudioProcessingControl
{
public:
    virtual ~AudioProcessingControl() = default;

    // Both return at once and never fail.
    virtual void cancelExtraction() = 0;
    virtual void cancelTranscription() = 0;
    // Switches the job's flags off and forgets its task, so a run still waiting gives up.
    virtual void cancelCurrentOperation() = 0;
    // Queues its own clean-up on the event loop; queued after a cancellation, it runs after it.
    virtual void resetForNewVideo() = 0;
    // The video a run is going on for (extracting its audio or recognizing it), or none.
    virtual std::optional<QUuid> runningVideo() const = 0;
    // Calls `observer` on the job's thread whenever runningVideo() changes.
    virtual void setRunObserver(std::function<void()> observer) = 0;
};

} // namespace kv
