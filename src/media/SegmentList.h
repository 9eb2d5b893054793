#pragma once

#include "model/Transcript.h"
#include "model/VideoItem.h"

#include <QVariantList>
#include <QVariantMap>

namespace kv {

// Transcript segments as QML reads them: id, startTime, endTime, text, confidence
// (undefined when absent) and formattedStartTime.
QVariantList segmentVariantList(const QList<TranscriptSegment> &segments);

// Same count and, position by position, the same identifiers and texts (times are not
// compared): a re-published list that changes nothing a reader sees.
bool sameSegmentsShown(const QList<TranscriptSegment> &a, const QList<TranscriptSegment> &b);

} // namespace kv
