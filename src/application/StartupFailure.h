#pragma once

#include "app/FolderLock.h"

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
// The data folder's disk is full, so not even the lock file could be written.
QString instanceDiskFullText(const QString &folder, const QString &reason);
// A folder or a special file stands where the data folder's lock file belongs: what it is and
// what the user can do about it.
QString instanceLockObstacleText(const QString &lockFile, FolderLock::Obstacle obstacle);

// The notice shown while another program holds the library's lock: its title, and a sentence
// naming the file that says the library opens once the lock goes.
QString lockedLibraryTitle();
QString lockedLibraryText(const QString &file);

} // namespace kv
