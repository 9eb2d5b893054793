/*
 * Turns a record's comma-separated column list into the pieces of INSERT and UPDATE statements,
 * and holds the helpers of the row templates that need no record type.
 */
#include "database/RecordIO.h"

#include "database/DbValues.h"

namespace kv::rows {

namespace {

std::vector<std::string> split(const char *columns)
{
    std::vector<std::string> names;
    for (const QString &name : QString::fromLatin1(columns).split(QLatin1Char(',')))
        names.push_back(name.trimmed().toStdString());
    return names;
}

} // namespace

std::string placeholders(const char *columns)
{
    std::string out;
    for (size_t i = 0; i < split(columns).size(); ++i)
        out += i ? ", ?" : "?";
    return out;
}

// Numbered parameters let the WHERE clause of update() reuse ?1, the identifier, without a second
// binding: the columns "id", "name" give "id" = ?1, "name" = ?2.
std::string assignments(const char *columns)
{
    std::string out;
    const auto names = split(columns);
    for (size_t i = 0; i < names.size(); ++i)
        out += (i ? ", " : "") + names[i] + " = ?" + std::to_string(i + 1);
    return out;
}

QList<QUuid> ids(Connection &c, const char *sql, const QUuid &parent)
{
    QList<QUuid> found;
    Query query(c, sql);
    query.bind(1, parent);
    while (query.next())
        found << query.uuid(0);
    return found;
}

// Reports by throwing, so it must run inside a database callback that handles DatabaseFailure.
void recordNotFound(const char *table, const QUuid &id)
{
    throw DatabaseFailure(RepositoryError::databaseError(
        QStringLiteral("表 %1 中没有 id 为 %2 的记录").arg(QLatin1StringView(table), db::uuidText(id))));
}

} // namespace kv::rows
