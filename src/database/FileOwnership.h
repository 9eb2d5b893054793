#pragma once

#include "database/AppDatabase.h"
#include "database/Schema.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kv {

// A database file that passed the ownership check: it may now be opened read-write.
struct AcceptedFile
{
    // The file itself, symbolic links resolved: what SQLite opens and where its journal lies.
    QString realPath;
    // It did not exist and was made here, empty and private.
    bool created = false;
    // The privacy step may close it to others: a regular file reached directly or through a
    // link within its own folder, never a file elsewhere that a link points to.
    bool mayTighten = false;
};

using FileCheckResult = Result<AcceptedFile, DatabaseOpenError>;

// Decides whether the file at `path` may be opened read-write, without any chance of writing
// it or the files beside it: the file is read through an immutable read-only connection (or,
// when a rollback journal lies beside it, through a copy of both in a private folder, where
// SQLite may roll the copy back). A missing file is created empty and private. Refused: a
// path that is no regular file, a file that is not this application's, and a `-wal` or a
// `-journal` beside it that cannot be this application's; the refusal names them and nothing
// is changed.
FileCheckResult checkDatabaseFile(const QString &path);

// The files SQLite would read beside `realPath` (its write-ahead log, its rollback journal)
// that exist now.
QStringList journalsBeside(const QString &realPath);

// The refusal a verdict of the schema check stands for; none for a new file or ours.
std::optional<DatabaseOpenError> refusalFor(const QString &path, const schema::FileCheck &check);

// Failures that say the file itself cannot be read: damaged, not a database, or I/O.
bool isDamageCode(int sqliteCode);
// What kind of refusal a failure of SQLite's to open or read the file is.
DatabaseOpenError::Kind openFailureKind(int sqliteCode);
// SQLite's words as a refusal quotes them: one short printable line (a damaged file's schema
// names can be any bytes).
QString sqliteWords(const char *message);

// The privacy step, for an accepted file only: takes group and other bits away, keeping a
// read-only choice of the owner. Never follows a link and never touches a directory.
void tightenAcceptedFile(const AcceptedFile &file);

} // namespace kv
