#pragma once

#include <QColor>
#include <QString>

namespace kv {

// The one parser of colour texts, used by the subtitle model and every view.
// Non-alphanumeric characters are trimmed from both ends, then the hex number is read by
// the count of characters: 8 = "#RRGGBBAA" (alpha LAST, unlike QColor's own "#AARRGGBB"),
// 6 = "#RRGGBB" opaque, 3 = "#RGB" with each digit doubled. Anything else is opaque white.
QColor colorFromHex(const QString &hex);

} // namespace kv
