#pragma once

#include <QString>

namespace kv {

// Seconds as the progress view shows them: "%.1f秒" below a minute, else "%d分%.1f秒".
QString formatDuration(double seconds);

} // namespace kv
