#pragma once

#include "model/Result.h"
#include "model/TextTable.h"

#include <QString>

#include <type_traits>
#include <utility>
#include <variant>

namespace kv {

// The one error of the data-access layer. Database failures keep SQLite's own
// message (and result code) so that callers and logs can tell what happened; a full disk is
// said in the application's own words instead, in the interface language where the user reads
// it and in Chinese in the log.
class RepositoryError
{
public:
    enum class Kind { databaseError, notFound, validationError, unknown };

    static RepositoryError databaseError(const QString &underlying, int sqliteCode = 0);
    static RepositoryError notFound(const QString &what);
    static RepositoryError validationError(const QString &message);
    static RepositoryError unknown(const QString &message);
    // A database error for a stored row that cannot be read back (NULL or malformed value).
    static RepositoryError unreadableRow(const QString &message);

    Kind kind() const { return m_kind; }
    // The payload: the underlying description, the missing thing or the message.
    const QString &message() const { return m_message; }
    // SQLite's extended result code for database errors, 0 otherwise.
    int sqliteCode() const { return m_sqliteCode; }
    bool isConstraintViolation() const;
    bool isForeignKeyViolation() const;
    bool isUnreadableRow() const { return m_unreadableRow; }
    // No room left on the disk (or in the quota) for what was to be written.
    bool isDiskFull() const;

    // The user-facing text.
    QString description() const;
    // The text with `text` as the table of its own words: the user-facing text with the
    // interface's tables, the log's with the Chinese ones.
    QString description(const TextLookup &text) const;
    // As the log shows it (the log is in Chinese).
    QString logText() const;
    // The kind's name as the code spells it ("databaseError", ...), for log lines.
    QString kindName() const;

private:
    RepositoryError(Kind kind, QString message, int code)
        : m_kind(kind)
        , m_message(std::move(message))
        , m_sqliteCode(code)
    { }
    Kind m_kind;
    QString m_message;
    int m_sqliteCode = 0;
    bool m_unreadableRow = false;
};

// Either a value or the error that prevented it; repositories return these instead
// of throwing across the library boundary. RepositoryResult<void> carries no value.
template <typename T>
using RepositoryResult = Result<std::conditional_t<std::is_void_v<T>, std::monostate, T>, RepositoryError>;

} // namespace kv
