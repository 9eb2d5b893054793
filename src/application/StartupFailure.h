#pragma once

#include <QString>

namespace kv {

class DatabaseOpenError;

// What the message window says when the application cannot start, in the interface
// language: the title, then a sentence naming the file or folder, then the reason.
QString startupFailureTitle();
QString startupFailureText(const DatabaseOpenError &error);
// The data folder is in use by an instance that does not answer, or cannot be locked.
QString instanceFailureText(const QString &folder, const QString &reason);
// The instance running on the data folder holds the library but did not answer (its window
// is frozen): names its process id.
QString instanceNotRespondingText(const QString &folder, qint64 pid);

} // namespace kv
