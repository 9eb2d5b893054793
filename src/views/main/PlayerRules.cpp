/*
 * Stateless arithmetic for the player; widths and durations are tested with negated comparisons,
 * so NaN gives 0 like zero or a negative.
 */
#include "views/main/PlayerRules.h"

#include <algorithm>
#include <cmath>

namespace kv {

double PlayerRules::seekFraction(double x, double width)
{
    if (!(width > 0) || std::isnan(x))
        return 0;
    return std::max(std::min(x / width, 1.0), 0.0);
}

double PlayerRules::seekTime(double x, double width, double duration)
{
    if (!(duration > 0))
        return 0;
    return seekFraction(x, width) * duration;
}

double PlayerRules::filledWidth(double progress, double width)
{
    if (!(width > 0) || std::isnan(progress))
        return 0;
    return std::clamp(width * progress, 0.0, width);
}

double PlayerRules::subtitleHorizontalInset(double videoWidth)
{
    if (!(videoWidth > 0))
        return 0;
    // The cap takes over at a width of 400: 300 gives 24, 1000 gives 32.
    return std::min(videoWidth * 0.08, 32.0);
}

} // namespace kv
