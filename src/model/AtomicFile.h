#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace kv {

// Replaces the file at `path` with `bytes` in one step: either the whole new content
// is in place, or the old file stays byte-identical. QSaveFile::commit() alone can
// report success after a short write (a file-size limit hit mid-write), so the bytes
// are flushed and checked first. Returns the reason on failure, nothing on success.
std::optional<QString> writeFileAtomically(const QString &path, const QByteArray &bytes);

} // namespace kv
