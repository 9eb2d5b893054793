/*
 * Computes the main window's opening size from the primary screen's free area, falling back to the
 * preferred size when no screen is known.
 */
#include "views/main/WindowRules.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace kv {

QSize WindowRules::openingSize(const QSize &available)
{
    if (available.isEmpty())
        return preferredSize;
    const auto fit = [](int preferred, int minimum, int space) {
        // The minimum is applied last and so wins: 1366x768 gives 1229x700, as 90 % of 768 is 691.
        return std::max(minimum, std::min(preferred, space * 9 / 10));
    };
    return {fit(preferredSize.width(), minimumSize.width(), available.width()),
            fit(preferredSize.height(), minimumSize.height(), available.height())};
}

QSize WindowRules::openingSize()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return openingSize(screen ? screen->availableGeometry().size() : QSize());
}

} // namespace kv
