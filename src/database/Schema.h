#pragma once

#include <QStringList>

namespace kv {
class Connection;
}

// The file's schema: named migrations applied once each and recorded in a
// bookkeeping table of the same file.
namespace kv::schema {

inline constexpr const char *migrationsTable = "schema_migrations";

// What a file holds, as far as this version can tell by reading it.
struct FileCheck
{
    enum class Verdict { fresh, ours, foreign, newer };
    Verdict verdict = Verdict::fresh;
    QString reason; // why the file is not ours; empty otherwise
};

// Reads (never writes) the file's schema: fresh when it has no schema object at all and
// neither a user_version nor an application_id, ours when it has neither mark, its migration
// table holds only identifiers this version knows, its tables and columns are the ones those
// migrations make and it holds no other object (a trigger, a view, an index of its own), newer
// when it names migrations this version does not know, and foreign otherwise. A reason quotes
// what it read from the file as one short printable line. Damage or an I/O failure is thrown
// as SQLite reports it.
FileCheck inspect(Connection &connection);

// In one write transaction: checks the file (see inspect), creates the bookkeeping table
// when missing, reads the applied migrations and applies the rest, each with its record.
// A file that is not ours is left untouched and returned; nothing is migrated then.
FileCheck migrate(Connection &connection);
QStringList appliedMigrations(Connection &connection);
QStringList tableNames(Connection &connection);

// The twelve tables, children after their parents (the order they are created in).
const QStringList &tables();

} // namespace kv::schema
