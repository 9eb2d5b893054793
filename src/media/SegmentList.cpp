/*
 * Turns transcript segments into a list of maps for QML, and tells whether two segment lists would
 * look the same to a reader.
 */
#include "media/SegmentList.h"

namespace kv {

QVariantList segmentVariantList(const QList<TranscriptSegment> &segments)
{
    QVariantList list;
    list.reserve(segments.size());
    for (const TranscriptSegment &s : segments) {
        // An absent confidence becomes an invalid QVariant, which keeps it distinct from a real 0.
        list.append(QVariantMap{
            {QStringLiteral("id"), s.id.toString(QUuid::WithoutBraces).toUpper()},
            {QStringLiteral("startTime"), s.startTime},
            {QStringLiteral("endTime"), s.endTime},
            {QStringLiteral("text"), s.text},
            {QStringLiteral("confidence"), s.confidence ? QVariant(*s.confidence) : QVariant()},
            {QStringLiteral("formattedStartTime"), s.formattedStartTime()},
        });
    }
    return list;
}

bool sameSegmentsShown(const QList<TranscriptSegment> &a, const QList<TranscriptSegment> &b)
{
    // Equal sizes make every index in the loop valid for both lists.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.at(i).id != b.at(i).id || a.at(i).text != b.at(i).text)
            return false;
    }
    return true;
}

} // namespace kv
