#pragma once

#include "database/RepositoryError.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3_stmt;

namespace kv {

// Thrown inside database closures to end the access with a repository error;
// the database turns it back into a returned error at the edge.
class DatabaseFailure : public std::runtime_error
{
public:
    explicit DatabaseFailure(RepositoryError error)
        : std::runtime_error(error.description().toStdString())
        , m_error(std::move(error))
    { }
    const RepositoryError &error() const { return m_error; }

private:
    RepositoryError m_error;
};

// The open SQLite connection as closures see it. Statements are prepared once per
// SQL text and kept, so repeated reads skip the compile step.
class Connection
{
public:
    explicit Connection(SQLite::Database &db)
        : m_db(db)
    { }
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    SQLite::Database &raw() { return m_db; }
    // Runs statements without parameters (schema work, transaction control).
    void execute(const char *sql) { m_db.exec(sql); }
    bool inTransaction() const;

private:
    friend class Query;
    struct Cached
    {
        sqlite3_stmt *statement = nullptr;
        bool inUse = false;
    };
    // Looked up by the SQL text as it stands: a query costs no copy of its text.
    struct TextHash
    {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    // Compiles `sql`; throws SQLite's error.
    sqlite3_stmt *prepare(const char *sql, bool keep);
    SQLite::Database &m_db;
    std::unordered_map<std::string, Cached, TextHash, std::equal_to<>> m_statements;
};

// One use of a prepared statement: bind parameters by position (from 1), step
// through rows, read columns (from 0). Resets the statement when it goes away.
class Query
{
public:
    Query(Connection &connection, const char *sql);
    ~Query();
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    Query &bind(int index, const QString &value);
    Query &bind(int index, const char *value);
    Query &bind(int index, const QUuid &value); // lower-case text
    Query &bind(int index, const QDateTime &value);
    Query &bind(int index, double value);
    Query &bind(int index, qint64 value);
    Query &bind(int index, int value) { return bind(index, qint64(value)); }
    Query &bind(int index, bool value) { return bind(index, qint64(value ? 1 : 0)); }
    Query &bindBlob(int index, const QByteArray &value);
    Query &bindNull(int index);
    template <typename T> Query &bind(int index, const std::optional<T> &value)
    {
        return value ? bind(index, *value) : bindNull(index);
    }
    template <typename... Args> Query &bindAll(const Args &...args)
    {
        int index = 0;
        (bind(++index, args), ...);
        return *this;
    }

    // Steps to the next row; false when there is none.
    bool next();
    // Runs a statement that returns no rows; the number of rows it changed.
    int run();

    bool isNull(int column) const;
    // Required columns throw a decoding failure naming the column when NULL or malformed.
    QString text(int column) const;
    std::optional<QString> optionalText(int column) const;
    double real(int column) const;
    std::optional<double> optionalReal(int column) const;
    qint64 integer(int column) const;
    bool boolean(int column) const;
    QUuid uuid(int column) const;
    QDateTime date(int column) const;
    std::optional<QDateTime> optionalDate(int column) const;

private:
    // The column, which must not be NULL.
    int required(int column) const;
    [[noreturn]] void decodingFailure(int column, const char *why) const;
    [[noreturn]] void fail(int code) const;
    void check(int code) const;
    Query &bindText(int index, const char *utf8, qsizetype size);
    Connection &m_connection;
    Connection::Cached *m_cached = nullptr;
    sqlite3_stmt *m_statement = nullptr; // the cached one, or one of its own when that is busy (nested use)
};

} // namespace kv
