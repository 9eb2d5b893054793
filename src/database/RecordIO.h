#pragma once

#include "database/Connection.h"

#include <QList>
#include <QStringList>

#include <string>
#include <vector>

// Row mapping shared by every record type. A record names its table and its
// columns (id first) and binds/reads them in that order:
//   static constexpr const char *table, *columns;
//   void bindColumns(Query &) const;          // parameters 1..n
//   static Record fromRow(const Query &);     // columns 0..n-1
namespace kv::rows {

std::string placeholders(const char *columns);
std::string assignments(const char *columns);

template <typename Record> std::string selectSql(const char *rest)
{
    return std::string("SELECT ") + Record::columns + " FROM " + Record::table + " " + rest;
}

// A plain INSERT of every column; an existing primary key is an error.
template <typename Record> void insert(Connection &c, const Record &record)
{
    static const std::string sql = std::string("INSERT INTO ") + Record::table + " (" + Record::columns + ") VALUES ("
        + placeholders(Record::columns) + ")";
    Query query(c, sql.c_str());
    record.bindColumns(query);
    query.run();
}

[[noreturn]] void recordNotFound(const char *table, const QUuid &id);

// Writes every column of the row with the record's id; a missing row is an error.
template <typename Record> void update(Connection &c, const Record &record)
{
    static const std::string sql =
        std::string("UPDATE ") + Record::table + " SET " + assignments(Record::columns) + " WHERE id = ?1";
    Query query(c, sql.c_str());
    record.bindColumns(query);
    if (query.run() == 0)
        recordNotFound(Record::table, record.id);
}

// Rows of the record's table; `rest` holds the WHERE/ORDER BY clauses with ? parameters.
template <typename Record, typename... Args>
QList<Record> fetch(Connection &c, const std::string &sql, const Args &...args)
{
    Query query(c, sql.c_str());
    query.bindAll(args...);
    QList<Record> rows;
    while (query.next())
        rows.append(Record::fromRow(query));
    return rows;
}

template <typename Record, typename... Args>
std::optional<Record> fetchOne(Connection &c, const std::string &sql, const Args &...args)
{
    Query query(c, sql.c_str());
    query.bindAll(args...);
    if (!query.next())
        return std::nullopt;
    return Record::fromRow(query);
}

// Inserts a parent row, then one child row per item, numbered from 0 in list order.
template <typename Parent, typename Items, typename MakeChild>
void insertWithChildren(Connection &c, const Parent &parent, const Items &items, MakeChild makeChild)
{
    insert(c, parent);
    qint64 index = 0;
    for (const auto &item : items)
        insert(c, makeChild(item, parent.id, index++));
}

// The identifiers the query yields for one parent identifier.
QList<QUuid> ids(Connection &c, const char *sql, const QUuid &parent);

// Runs one statement without result rows; the number of rows changed.
template <typename... Args> int execute(Connection &c, const char *sql, const Args &...args)
{
    Query query(c, sql);
    query.bindAll(args...);
    return query.run();
}

template <typename... Args> qint64 count(Connection &c, const char *sql, const Args &...args)
{
    Query query(c, sql);
    query.bindAll(args...);
    query.next();
    return query.integer(0);
}

} // namespace kv::rows
