#pragma once

#include "model/Transcript.h"

namespace kv {

// Same count and, position by position, the same identifiers and texts (times are not
// compared): a re-published list that changes nothing a reader sees.
bool sameSegmentsShown(const QList<TranscriptSegment> &a, const QList<TranscriptSegment> &b);

} // namespace kv
