#pragma once

#include "model/Transcript.h"
#include "model/VideoItem.h"

#include <QObject>
#include <QVariantMap>

namespace kv {

// A transcript segment as QML reads it. `id` is the upper-case identifier; `confidence`
// means something only when `hasConfidence` is true (the recognizer may give none).
struct SegmentRow
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(double startTime MEMBER startTime)
    Q_PROPERTY(double endTime MEMBER endTime)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(bool hasConfidence MEMBER hasConfidence)
    Q_PROPERTY(double confidence MEMBER confidence)
    Q_PROPERTY(QString formattedStartTime MEMBER formattedStartTime)

public:
    QString id;
    double startTime = 0;
    double endTime = 0;
    QString text;
    bool hasConfidence = false;
    double confidence = 0;
    QString formattedStartTime;

    bool operator==(const SegmentRow &) const = default;
};

QList<SegmentRow> segmentRows(const QList<TranscriptSegment> &segments);

// Same count and, position by position, the same identifiers and texts (times are not
// compared): a re-published list that changes nothing a reader sees.
bool sameSegmentsShown(const QList<TranscriptSegment> &a, const QList<TranscriptSegment> &b);

} // namespace kv
