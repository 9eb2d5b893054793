#pragma once

#include <QStringList>

namespace kv {
class Connection;
}

// The file's schema: named migrations applied once each and recorded in a
// bookkeeping table of the same file.
namespace kv::schema {

inline constexpr const char *migrationsTable = "schema_migrations";

// Creates the bookkeeping table when missing and applies every migration not yet
// recorded, each in one transaction together with its record.
void migrate(Connection &connection);
QStringList appliedMigrations(Connection &connection);
QStringList tableNames(Connection &connection);

// The twelve tables, children after their parents (the order they are created in).
const QStringList &tables();

} // namespace kv::schema
