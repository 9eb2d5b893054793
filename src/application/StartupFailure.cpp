/*
 * Builds the translated texts for start-up failures and for the notice of a locked library. Each
 * function picks a text id, lets qtTrId() look it up and fills in the path; those that have a
 * technical reason pass the sentence on to withReason(), which adds it as a second paragraph. The
 * translations must be installed before a call, since qtTrId() returns the bare id when it finds
 * none.
 */
#include "application/StartupFailure.h"

#include "database/AppDatabase.h"
#include "model/Text.h"

namespace kv {

namespace {

const char *sentenceKey(DatabaseOpenError::Kind kind)
{
    // There is no default case, so compilers that check enum switches can point out a kind added
    // without a sentence. The return below the switch covers a value outside the enum.
    switch (kind) {
    case DatabaseOpenError::Kind::cannotOpen:
        return "startup.database.cannotOpen";
    case DatabaseOpenError::Kind::readOnly:
        return "startup.database.readOnly";
    case DatabaseOpenError::Kind::locked:
        return "startup.database.locked";
    case DatabaseOpenError::Kind::unreadable:
        return "startup.database.unreadable";
    case DatabaseOpenError::Kind::foreign:
        return "startup.database.foreign";
    case DatabaseOpenError::Kind::newer:
        return "startup.database.newer";
    case DatabaseOpenError::Kind::strayJournal:
        return "startup.database.strayJournal";
    case DatabaseOpenError::Kind::diskFull:
        return "startup.database.diskFull";
    }
    return "startup.database.cannotOpen";
}

// The reason's technical words come from outside (SQLite, the system, names read from a file):
// printable, and a line or two at most.
QString withReason(const QString &sentence, const QString &reason)
{
    // The reason is filled into its own text before the two are joined. A "%1" in a path already
    // placed in the sentence therefore stays as it is and is not replaced by the reason.
    return sentence + QStringLiteral("\n\n") + qtTrId("startup.reason").arg(readableExcerpt(reason, 300));
}

} // namespace

QString startupFailureTitle()
{
    return qtTrId("startup.failure.title");
}

QString startupFailureText(const DatabaseOpenError &error)
{
    return withReason(qtTrId(sentenceKey(error.kind())).arg(error.filePath()), error.message());
}

QString instanceFailureText(const QString &folder, const QString &reason)
{
    return withReason(qtTrId("startup.instance.failed").arg(folder), reason);
}

QString instanceDiskFullText(const QString &folder, const QString &reason)
{
    return withReason(qtTrId("startup.instance.diskFull").arg(folder), reason);
}

QString instanceLockObstacleText(const QString &lockFile, FolderLock::Obstacle obstacle)
{
    // Every obstacle but a directory gets the special-file text, Obstacle::none included, so
    // callers rule out none first.
    return qtTrId(obstacle == FolderLock::Obstacle::directory ? "startup.instance.lockIsFolder"
                                                              : "startup.instance.lockIsSpecial")
        .arg(lockFile);
}

QString lockedLibraryTitle()
{
    return qtTrId("startup.waiting.title");
}

QString lockedLibraryText(const QString &file)
{
    return qtTrId("startup.waiting.locked").arg(file);
}

QString instanceNotRespondingText(const QString &folder, qint64 pid)
{
    // Both values go in with one arg() call, which does not search inserted text again: a folder
    // named "a%2" keeps its name, where chained calls would put the process id into it. A pid of 0
    // or less shows as "?".
    return qtTrId("startup.instance.notResponding").arg(folder, pid > 0 ? QString::number(pid) : QStringLiteral("?"));
}

} // namespace kv
