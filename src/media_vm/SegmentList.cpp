#include "media_vm/SegmentList.h"

namespace kv {

QList<SegmentRow> segmentRows(const QList<TranscriptSegment> &segments)
{
    QList<SegmentRow> rows;
    rows.reserve(segments.size());
    for (const TranscriptSegment &s : segments) {
        SegmentRow row;
        row.id = s.id.toString(QUuid::WithoutBraces).toUpper();
        row.startTime = s.startTime;
        row.endTime = s.endTime;
        row.text = s.text;
        row.hasConfidence = s.confidence.has_value();
        row.confidence = s.confidence.value_or(0);
        row.formattedStartTime = s.formattedStartTime();
        rows.append(row);
    }
    return rows;
}

bool sameSegmentsShown(const QList<TranscriptSegment> &a, const QList<TranscriptSegment> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.at(i).id != b.at(i).id || a.at(i).text != b.at(i).text)
            return false;
    }
    return true;
}

} // namespace kv
