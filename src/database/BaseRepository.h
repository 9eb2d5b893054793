#pragma once

#include "database/AppDatabase.h"
#include "database/RecordIO.h"

#include <QList>
#include <QUuid>

#include <concepts>
#include <optional>
#include <string>

namespace kv {

// Root of every repository: holds the database all its reads and writes go through.
// Repositories add no locking and no state of their own.
class BaseRepositoryImpl
{
public:
    explicit BaseRepositoryImpl(AppDatabase &database)
        : m_database(&database)
    { }
    AppDatabase &database() const { return *m_database; }

private:
    AppDatabase *m_database;
};

// Anything that reaches the application's database through `database()`.
template <typename R>
concept BaseRepository = requires(const R &repository)
{
    {
        repository.database()
        } -> std::same_as<AppDatabase &>;
};

// The row type of one table, as RecordIO maps it: its table, its columns (id first), and
// binding and reading them in that order.
template <typename T>
concept RowRecord = requires(const T &record, Query &query, const Query &row)
{
    {
        T::table
        } -> std::convertible_to<const char *>;
    {
        T::columns
        } -> std::convertible_to<const char *>;
    record.bindColumns(query);
    {
        T::fromRow(row)
        } -> std::same_as<T>;
    {
        record.id
        } -> std::convertible_to<QUuid>;
};

// A repository of one kind of domain value (`Entity`) whose rows live in one main table
// (`Record`), with the generic create, read, update, delete, list and count over those rows.
template <typename R>
concept CRUDRepository = BaseRepository<R> && RowRecord<typename R::Record> && requires
{
    typename R::Entity;
} && requires(R &repository, const typename R::Record &record, const QUuid &id)
{
    {
        repository.insertRecord(record)
        } -> std::same_as<RepositoryResult<void>>;
    {
        repository.fetchRecordByID(id)
        } -> std::same_as<RepositoryResult<std::optional<typename R::Record>>>;
    {
        repository.fetchAllRows()
        } -> std::same_as<RepositoryResult<QList<typename R::Record>>>;
    {
        repository.updateRecord(record)
        } -> std::same_as<RepositoryResult<void>>;
    {
        repository.deleteRecord(id)
        } -> std::same_as<RepositoryResult<bool>>;
    {
        repository.countRecords()
        } -> std::same_as<RepositoryResult<qint64>>;
};

// The generic row operations of a repository `Derived` (a BaseRepositoryImpl) over its main
// table. Each is one read or one write on the shared connection; a row's children go with it
// through the schema's cascading keys.
template <typename Derived, typename EntityType, RowRecord RecordType> class RecordOperations
{
public:
    using Entity = EntityType;
    using Record = RecordType;

    // A plain insert: an existing id is an error.
    RepositoryResult<void> insertRecord(const Record &record)
    {
        return db().write([&](Connection &c) { rows::insert(c, record); });
    }
    RepositoryResult<std::optional<Record>> fetchRecordByID(const QUuid &id)
    {
        static const std::string sql = rows::selectSql<Record>("WHERE id = ? LIMIT 1");
        return db().read([&](Connection &c) { return rows::fetchOne<Record>(c, sql, id); });
    }
    // Every row, in insertion order.
    RepositoryResult<QList<Record>> fetchAllRows()
    {
        static const std::string sql = rows::selectSql<Record>("ORDER BY rowid");
        return db().read([&](Connection &c) { return rows::fetch<Record>(c, sql); });
    }
    // Writes every column of the row with the record's id; a missing row is `notFound`.
    RepositoryResult<void> updateRecord(const Record &record)
    {
        return db().write([&](Connection &c) { rows::update(c, record); });
    }
    // Whether a row was there to delete.
    RepositoryResult<bool> deleteRecord(const QUuid &id)
    {
        static const std::string sql = std::string("DELETE FROM ") + Record::table + " WHERE id = ?";
        return db().write([&](Connection &c) { return rows::execute(c, sql.c_str(), id) > 0; });
    }
    RepositoryResult<qint64> countRecords()
    {
        static const std::string sql = std::string("SELECT COUNT(*) FROM ") + Record::table;
        return db().read([&](Connection &c) { return rows::count(c, sql.c_str()); });
    }

private:
    AppDatabase &db() const { return static_cast<const Derived &>(*this).database(); }
};

} // namespace kv
