/*
 * Builds the data layer's errors and turns them into text. Named factories choose the kind, and
 * the predicates and text functions then branch on it. Both public texts go through one
 * description overload and differ only in the lookup passed in, which matters for a full disk
 * alone; the other wording is fixed Chinese.
 */
#include "database/RepositoryError.h"

#include "model/ComponentFailure.h"

#include <sqlite3.h>

namespace kv {

RepositoryError RepositoryError::databaseError(const QString &underlying, int sqliteCode)
{
    return RepositoryError(Kind::databaseError, underlying, sqliteCode);
}

RepositoryError RepositoryError::notFound(const QString &what)
{
    return RepositoryError(Kind::notFound, what, 0);
}

RepositoryError RepositoryError::validationError(const QString &message)
{
    return RepositoryError(Kind::validationError, message, 0);
}

RepositoryError RepositoryError::unknown(const QString &message)
{
    return RepositoryError(Kind::unknown, message, 0);
}

RepositoryError RepositoryError::unreadableRow(const QString &message)
{
    // Stays a database error, so its text and kind name match the others; code 0 keeps the SQLite
    // predicates below false, and the flag tells it apart.
    RepositoryError error(Kind::databaseError, message, 0);
    error.m_unreadableRow = true;
    return error;
}

bool RepositoryError::isConstraintViolation() const
{
    // An extended code keeps the primary code in its low byte: a unique violation is 2067 = 8 *
    // 256 + 19, and 2067 & 0xff gives 19, SQLITE_CONSTRAINT.
    return m_kind == Kind::databaseError && (m_sqliteCode & 0xff) == SQLITE_CONSTRAINT;
}

bool RepositoryError::isForeignKeyViolation() const
{
    // Compared unmasked, because the foreign key detail sits above the low byte: 787 matches, a
    // plain 19 does not.
    return m_kind == Kind::databaseError && m_sqliteCode == SQLITE_CONSTRAINT_FOREIGNKEY;
}

bool RepositoryError::isDiskFull() const
{
    return m_kind == Kind::databaseError && (m_sqliteCode & 0xff) == SQLITE_FULL;
}

QString RepositoryError::description() const
{
    return description(&interfaceText);
}

QString RepositoryError::logText() const
{
    // Built on the first call and kept, so log wording does not follow the interface language.
    static const TextTable chinese(QStringLiteral("zh_CN"));
    return description([](const char *key) { return chinese.text(key); });
}

QString RepositoryError::description(const TextLookup &text) const
{
    switch (m_kind) {
    case Kind::databaseError:
        // SQLite's "database or disk is full" is English whatever the language, and says
        // nothing of what to do.
        return QStringLiteral("数据库错误: ") + (isDiskFull() ? text("database.disk_full") : m_message);
    case Kind::notFound:
        return QStringLiteral("未找到") + m_message;
    case Kind::validationError:
        return QStringLiteral("验证错误: ") + m_message;
    case Kind::unknown:
        break;
    }
    return QStringLiteral("未知错误: ") + m_message;
}

QString RepositoryError::kindName() const
{
    switch (m_kind) {
    case Kind::databaseError:
        return QStringLiteral("databaseError");
    case Kind::notFound:
        return QStringLiteral("notFound");
    case Kind::validationError:
        return QStringLiteral("validationError");
    case Kind::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

} // namespace kv
