#pragma once

#include <QString>

namespace kv {

// What a reader sees as characters: an emoji with a skin tone counts once, not as
// the four UTF-16 units QString::size() reports.
qsizetype characterCount(const QString &text);

// Text from outside (SQLite's words, a name read from a file) as a sentence may quote it: one
// line of printable characters, at most `maxCharacters` of them (then "…"). Line breaks and
// other spaces become one space; each run of anything that is not printable (control and
// format characters, bytes that were not UTF-8, halves of a character) becomes one "?".
QString readableExcerpt(const QString &text, qsizetype maxCharacters);

} // namespace kv
