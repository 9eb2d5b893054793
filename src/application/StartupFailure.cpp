#include "application/StartupFailure.h"

#include "database/AppDatabase.h"

namespace kv {

namespace {

const char *sentenceKey(DatabaseOpenError::Kind kind)
{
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
    }
    return "startup.database.cannotOpen";
}

QString withReason(const QString &sentence, const QString &reason)
{
    return sentence + QStringLiteral("\n\n") + qtTrId("startup.reason").arg(reason);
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

QString instanceNotRespondingText(const QString &folder, qint64 pid)
{
    return qtTrId("startup.instance.notResponding").arg(folder, pid > 0 ? QString::number(pid) : QStringLiteral("?"));
}

} // namespace kv
