/*
 * Splits seconds into whole minutes and a remainder: 125.5 becomes 2 and 5.5, shown as 2分5.5秒.
 */
#include "media_vm/DurationText.h"

#include <cmath>

namespace kv {

QString formatDuration(double seconds)
{
    if (seconds < 60)
        return QString::asprintf("%.1f秒", seconds);
    const qint64 minutes = qint64(seconds) / 60;
    return QString::asprintf("%lld分%.1f秒", static_cast<long long>(minutes), std::fmod(seconds, 60.0));
}

} // namespace kv
