#pragma once

#include "media/MediaProbe.h"

namespace kv {

// The probe of a file, read once for the import's checks and the player's load that follows
// it: the last few results are kept, keyed by path, size and modification time, so a file
// that changed in between is read again. Safe from any thread.
MediaProbe probeRecent(const QString &path);

// How many times a file was actually opened for probing (for tests).
int recentProbeReads();

} // namespace kv
