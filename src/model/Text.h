#pragma once

#include <QString>

namespace kv {

// What a reader sees as characters: an emoji with a skin tone counts once, not as
// the four UTF-16 units QString::size() reports.
qsizetype characterCount(const QString &text);

} // namespace kv
