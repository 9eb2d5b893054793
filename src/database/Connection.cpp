#include "database/Connection.h"

#include "database/DbValues.h"

#include <sqlite3.h>

namespace kv {

bool Connection::inTransaction() const
{
    return sqlite3_get_autocommit(m_db.getHandle()) == 0;
}

Query::Query(Connection &connection, const char *sql)
{
    auto &cached = connection.m_statements[sql];
    if (!cached.statement)
        cached.statement = std::make_unique<SQLite::Statement>(connection.m_db, sql);
    if (cached.inUse) {
        m_own = std::make_unique<SQLite::Statement>(connection.m_db, sql);
        m_statement = m_own.get();
    } else {
        cached.inUse = true;
        m_cached = &cached;
        m_statement = cached.statement.get();
    }
}

Query::~Query()
{
    if (m_cached) {
        // A reset statement holds no lock and keeps no stale parameters.
        m_statement->tryReset();
        try {
            m_statement->clearBindings();
        } catch (const SQLite::Exception &) {
            // Nothing to do from a destructor; the next use binds every parameter anyway.
        }
        m_cached->inUse = false;
    }
}

Query &Query::bind(int index, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    m_statement->bind(index, std::string(utf8.constData(), size_t(utf8.size())));
    return *this;
}

Query &Query::bind(int index, const char *value)
{
    m_statement->bind(index, value);
    return *this;
}

Query &Query::bind(int index, const QUuid &value)
{
    return bind(index, db::uuidText(value));
}

Query &Query::bind(int index, const QDateTime &value)
{
    if (!value.isValid())
        return bindNull(index);
    return bind(index, db::dateText(value));
}

Query &Query::bind(int index, double value)
{
    m_statement->bind(index, value);
    return *this;
}

Query &Query::bind(int index, qint64 value)
{
    m_statement->bind(index, int64_t(value));
    return *this;
}

Query &Query::bindBlob(int index, const QByteArray &value)
{
    m_statement->bind(index, value.constData(), int(value.size()));
    return *this;
}

Query &Query::bindNull(int index)
{
    m_statement->bind(index);
    return *this;
}

bool Query::next()
{
    return m_statement->executeStep();
}

int Query::run()
{
    return m_statement->exec();
}

bool Query::isNull(int column) const
{
    return m_statement->isColumnNull(column);
}

void Query::decodingFailure(int column, const char *why) const
{
    throw DatabaseFailure(RepositoryError::unreadableRow(
        QStringLiteral("无法读取列 \"%1\": %2")
            .arg(QString::fromUtf8(m_statement->getColumnName(column)), QString::fromUtf8(why))));
}

SQLite::Column Query::required(int column) const
{
    SQLite::Column value = m_statement->getColumn(column);
    if (value.isNull())
        decodingFailure(column, "NULL");
    return value;
}

QString Query::text(int column) const
{
    const SQLite::Column value = required(column);
    return QString::fromUtf8(value.getText(), value.getBytes());
}

std::optional<QString> Query::optionalText(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return text(column);
}

double Query::real(int column) const
{
    const SQLite::Column value = required(column);
    return value.getDouble();
}

std::optional<double> Query::optionalReal(int column) const
{
    const SQLite::Column value = m_statement->getColumn(column);
    if (value.isNull())
        return std::nullopt;
    return value.getDouble();
}

qint64 Query::integer(int column) const
{
    const SQLite::Column value = required(column);
    return value.getInt64();
}

bool Query::boolean(int column) const
{
    return integer(column) != 0;
}

QUuid Query::uuid(int column) const
{
    const SQLite::Column value = required(column);
    const bool blob = value.isBlob();
    const char *data = blob ? static_cast<const char *>(value.getBlob()) : value.getText();
    const auto id = db::parseUuid(data, value.getBytes(), blob);
    if (!id)
        decodingFailure(column, "not a UUID");
    return *id;
}

QDateTime Query::date(int column) const
{
    const SQLite::Column value = required(column);
    const auto time = db::parseDate(value.getText(), value.getBytes());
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
