/*
 * Runs SQL through the raw SQLite API: a Connection owns a map of compiled statements, and a Query
 * borrows one for its lifetime. The usual path is to construct a Query, bind its parameters, call
 * next or run, read the columns of the current row, and let the destructor hand the statement
 * back. SQLite errors leave as SQLite::Exception, while a column whose content cannot be decoded
 * leaves as DatabaseFailure. Since a Query points into the Connection's map, it must be destroyed
 * before the Connection.
 */
#include "database/Connection.h"

#include "database/DbValues.h"

#include <SQLiteCpp/Exception.h>

#include <cstring>

#include <sqlite3.h>

namespace kv {

// Statements go straight to SQLite: the start-up read runs tens of thousands of them, and
// each column read or bound through a wrapper cost a reference count and a copy.

Connection::~Connection()
{
    // The database is only referenced here, so it must still be open at this point. SQLite does
    // not fully close a connection while prepared statements remain on it.
    for (auto &[sql, cached] : m_statements)
        sqlite3_finalize(cached.statement);
}

bool Connection::inTransaction() const
{
    // SQLite's autocommit flag is off between BEGIN and the matching COMMIT or ROLLBACK, so 0
    // means a transaction is open.
    return sqlite3_get_autocommit(m_db.getHandle()) == 0;
}

sqlite3_stmt *Connection::prepare(const char *sql, bool keep)
{
    sqlite3_stmt *statement = nullptr;
    const int code =
        sqlite3_prepare_v3(m_db.getHandle(), sql, -1, keep ? SQLITE_PREPARE_PERSISTENT : 0, &statement, nullptr);
    if (code != SQLITE_OK) {
        // After a failed compile the pointer is null, and finalizing null does nothing.
        sqlite3_finalize(statement);
        throw SQLite::Exception(m_db.getHandle(), code);
    }
    return statement;
}

Query::Query(Connection &connection, const char *sql)
    : m_connection(connection)
{
    auto found = connection.m_statements.find(std::string_view(sql));
    if (found == connection.m_statements.end()) {
        // Compiled before the map is touched, so SQL that fails to compile throws without leaving
        // an entry behind.
        sqlite3_stmt *statement = connection.prepare(sql, true);
        found = connection.m_statements.emplace(std::string(sql), Connection::Cached{statement, false}).first;
    }
    Connection::Cached &cached = found->second;
    // A second Query on the same text while the first is still stepping needs a statement of its
    // own, because sharing one would rebind and move the outer loop's cursor.
    if (cached.inUse) {
        m_statement = connection.prepare(sql, false);
    } else {
        cached.inUse = true;
        // Elements of an unordered_map keep their address when it rehashes, so this pointer
        // survives later insertions by nested queries.
        m_cached = &cached;
        m_statement = cached.statement;
    }
}

Query::~Query()
{
    // No cache entry means the statement was compiled for this Query alone and ends with it.
    if (!m_cached) {
        sqlite3_finalize(m_statement);
        return;
    }
    // A reset statement holds no lock and keeps no stale parameters.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
    m_cached->inUse = false;
}

void Query::fail(int code) const
{
    throw SQLite::Exception(m_connection.m_db.getHandle(), code);
}

void Query::check(int code) const
{
    if (code != SQLITE_OK)
        fail(code);
}

Query &Query::bindText(int index, const char *utf8, qsizetype size)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call. The callers pass local buffers
    // that are gone before the statement is stepped.
    check(sqlite3_bind_text64(m_statement, index, utf8, sqlite3_uint64(size), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

Query &Query::bind(int index, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    return bindText(index, utf8.constData(), utf8.size());
}

Query &Query::bind(int index, const char *value)
{
    return bindText(index, value, qsizetype(std::strlen(value)));
}

Query &Query::bind(int index, const QUuid &value)
{
    char text[db::uuidTextLength];
    db::writeUuidText(value, text);
    return bindText(index, text, db::uuidTextLength);
}

Query &Query::bind(int index, const QDateTime &value)
{
    // An invalid date is stored as NULL, which optionalDate reads back as nullopt and date
    // rejects.
    if (!value.isValid())
        return bindNull(index);
    return bind(index, db::dateText(value));
}

Query &Query::bind(int index, double value)
{
    check(sqlite3_bind_double(m_statement, index, value));
    return *this;
}

Query &Query::bind(int index, qint64 value)
{
    check(sqlite3_bind_int64(m_statement, index, sqlite3_int64(value)));
    return *this;
}

Query &Query::bindBlob(int index, const QByteArray &value)
{
    check(sqlite3_bind_blob64(m_statement, index, value.constData(), sqlite3_uint64(value.size()), SQLITE_TRANSIENT));
    return *this;
}

Query &Query::bindNull(int index)
{
    check(sqlite3_bind_null(m_statement, index));
    return *this;
}

bool Query::next()
{
    const int code = sqlite3_step(m_statement);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    fail(code);
}

int Query::run()
{
    const int code = sqlite3_step(m_statement);
    if (code == SQLITE_ROW)
        throw SQLite::Exception("exec() does not expect results. Use executeStep.");
    if (code != SQLITE_DONE)
        fail(code);
    // Rows removed by cascading foreign keys are not counted: deleting one parent with ten
    // children gives 1, and a DELETE that matches nothing gives 0.
    return sqlite3_changes(m_connection.m_db.getHandle());
}

bool Query::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

void Query::decodingFailure(int column, const char *why) const
{
    const char *name = sqlite3_column_name(m_statement, column);
    throw DatabaseFailure(RepositoryError::unreadableRow(
        QStringLiteral("无法读取列 \"%1\": %2").arg(QString::fromUtf8(name ? name : "?"), QString::fromUtf8(why))));
}

int Query::required(int column) const
{
    if (column < 0 || column >= sqlite3_column_count(m_statement))
        throw SQLite::Exception("Column index out of range.");
    if (isNull(column))
        decodingFailure(column, "NULL");
    return column;
}

QString Query::text(int column) const
{
    required(column);
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    // The length is asked for after the text, since fetching the text may convert the value and so
    // change its byte count.
    return db::textFromUtf8(data, sqlite3_column_bytes(m_statement, column));
}

std::optional<QString> Query::optionalText(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return text(column);
}

double Query::real(int column) const
{
    return sqlite3_column_double(m_statement, required(column));
}

std::optional<double> Query::optionalReal(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return sqlite3_column_double(m_statement, column);
}

qint64 Query::integer(int column) const
{
    return sqlite3_column_int64(m_statement, required(column));
}

bool Query::boolean(int column) const
{
    return integer(column) != 0;
}

QUuid Query::uuid(int column) const
{
    required(column);
    // The stored type is read before any text access, which could convert the value. Both blob and
    // text ids are accepted, and parseUuid is told which form it gets.
    const bool blob = sqlite3_column_type(m_statement, column) == SQLITE_BLOB;
    const char *data = blob ? static_cast<const char *>(sqlite3_column_blob(m_statement, column))
                            : reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    const auto id = db::parseUuid(data, sqlite3_column_bytes(m_statement, column), blob);
    if (!id)
        decodingFailure(column, "not a UUID");
    return *id;
}

QDateTime Query::date(int column) const
{
    required(column);
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    const auto time = db::parseDate(data, sqlite3_column_bytes(m_statement, column));
    if (!time)
        decodingFailure(column, "not a date");
    return *time;
}

std::optional<QDateTime> Query::optionalDate(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return date(column);
}

} // namespace kv
