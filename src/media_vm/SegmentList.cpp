/*
 * Compares the sizes first, so one index fits both lists, then stops at the first differing
 * identifier or text.
 */
#include "media_vm/SegmentList.h"

namespace kv {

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
