#pragma once

#include "media/MediaProbe.h"

#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace kv {

struct RecentProbesOptions
{
    // Reads a file's probe (FFmpeg's, through the media module); called off the GUI thread.
    std::function<MediaProbe(const QString &path)> read = &probeMedia;
    // How long a window action (a selection, a retry, an import) waits for a probe before it
    // says the file could not be opened; the read itself is left to end when it can.
    int answerBoundMs = 5000;
};

// The probe of a file, read once for the import's checks and the player's load that follows
// it: the last few results are kept, keyed by path, size and modification time, so a file
// that changed in between is read again. Every read, and the file-system look that keys it,
// runs on a thread of its own that nobody joins (a FIFO or a mount that went away blocks in
// open() for good); a read of a path still under way is shared rather than started again.
// Safe from any thread; copies share one set of results.
class RecentProbes
{
public:
    explicit RecentProbes(RecentProbesOptions options = {});

    // The probe, once read.
    QFuture<MediaProbe> probe(const QString &path) const;
    // The probe on the thread of `context`, or none when it has not come within the bound.
    QFuture<std::optional<MediaProbe>> probeWithinBound(const QString &path, QObject *context) const;
    // Waits for the probe on the calling thread, as long as the read takes: only for work that
    // already runs on a thread nobody joins.
    MediaProbe probeBlocking(const QString &path) const;

    int answerBoundMs() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace kv
