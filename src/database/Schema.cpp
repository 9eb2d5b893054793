/*
 * Creates the database schema and decides whether a file may be used at all. The migration list is
 * the single source: migrate applies it to the file, and inspect replays the recorded part of it
 * in a scratch database to learn what the file should contain. Inspection goes from marks to
 * tables, migration records, columns and finally other objects, and the first mismatch settles the
 * verdict. Migration runs that inspection inside its own write transaction and goes on only for a
 * fresh file or one of ours.
 */
#include "database/Schema.h"

#include "database/Connection.h"
#include "model/Log.h"
#include "model/Text.h"

#include <QMap>

#include <SQLiteCpp/Exception.h>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace kv::schema {

namespace {

// Column clauses follow one order: name, type, PRIMARY KEY, NOT NULL, UNIQUE,
// DEFAULT, REFERENCES ... ON DELETE CASCADE.
const char *const createTables[] = {
    R"(CREATE TABLE "projects" ("id" TEXT PRIMARY KEY, "name" TEXT NOT NULL, "description" TEXT, )"
    R"("created_at" DATE NOT NULL, "updated_at" DATE NOT NULL, "deleted_at" DATE))",

    R"(CREATE TABLE "videos" ("id" TEXT PRIMARY KEY, )"
    R"("project_id" TEXT NOT NULL REFERENCES "projects"("id") ON DELETE CASCADE, )"
    R"("title" TEXT NOT NULL, "duration" DOUBLE NOT NULL, "progress" DOUBLE NOT NULL DEFAULT 0.0, )"
    R"("learning_progress" DOUBLE NOT NULL DEFAULT 0.0, "status" TEXT NOT NULL, "file_url" TEXT, )"
    R"("audio_file_url" TEXT, "audio_extraction_status" TEXT NOT NULL, "created_at" DATE NOT NULL, )"
    R"("updated_at" DATE NOT NULL, "last_watched_at" DATE, "watch_time" DOUBLE NOT NULL DEFAULT 0.0, )"
    R"("current_position" DOUBLE NOT NULL DEFAULT 0.0))",

    R"(CREATE TABLE "transcripts" ("id" TEXT PRIMARY KEY, )"
    R"("video_id" TEXT NOT NULL REFERENCES "videos"("id") ON DELETE CASCADE, )"
    R"("full_text" TEXT NOT NULL, "language" TEXT NOT NULL, "confidence" DOUBLE, )"
    R"("created_at" DATE NOT NULL, "updated_at" DATE NOT NULL))",

    R"(CREATE TABLE "transcript_segments" ("id" TEXT PRIMARY KEY, )"
    R"("transcript_id" TEXT NOT NULL REFERENCES "transcripts"("id") ON DELETE CASCADE, )"
    R"("start_time" DOUBLE NOT NULL, "end_time" DOUBLE NOT NULL, "text" TEXT NOT NULL, )"
    R"("confidence" DOUBLE, "segment_index" INTEGER NOT NULL))",

    R"(CREATE TABLE "summaries" ("id" TEXT PRIMARY KEY, )"
    R"("video_id" TEXT NOT NULL REFERENCES "videos"("id") ON DELETE CASCADE, )"
    R"("type" TEXT NOT NULL, "content" TEXT NOT NULL, "status" TEXT NOT NULL, )"
    R"("created_at" DATE NOT NULL, "updated_at" DATE NOT NULL))",

    R"(CREATE TABLE "chat_messages" ("id" TEXT PRIMARY KEY, )"
    R"("video_id" TEXT NOT NULL REFERENCES "videos"("id") ON DELETE CASCADE, )"
    R"("content" TEXT NOT NULL, "is_user" BOOLEAN NOT NULL, "timestamp" DATE NOT NULL, )"
    R"("message_index" INTEGER NOT NULL, "video_context" TEXT))",

    R"(CREATE TABLE "subtitles" ("id" TEXT PRIMARY KEY, )"
    R"("video_id" TEXT NOT NULL REFERENCES "videos"("id") ON DELETE CASCADE, )"
    R"("format" TEXT NOT NULL, "language" TEXT NOT NULL, "is_enabled" BOOLEAN NOT NULL DEFAULT 1, )"
    R"("style" TEXT, "created_at" DATE NOT NULL, "updated_at" DATE NOT NULL))",

    R"(CREATE TABLE "subtitle_cues" ("id" TEXT PRIMARY KEY, )"
    R"("subtitle_id" TEXT NOT NULL REFERENCES "subtitles"("id") ON DELETE CASCADE, )"
    R"("start_time" DOUBLE NOT NULL, "end_time" DOUBLE NOT NULL, "text" TEXT NOT NULL, )"
    R"("cue_index" INTEGER NOT NULL))",

    R"(CREATE TABLE "video_timestamps" ("id" TEXT PRIMARY KEY, )"
    R"("video_id" TEXT NOT NULL REFERENCES "videos"("id") ON DELETE CASCADE, )"
    R"("time" DOUBLE NOT NULL, "title" TEXT NOT NULL, "description" TEXT, "created_at" DATE NOT NULL))",

    R"(CREATE TABLE "app_settings" ("id" TEXT PRIMARY KEY, "key" TEXT NOT NULL UNIQUE, )"
    R"("value" TEXT NOT NULL, "updated_at" DATE NOT NULL))",

    R"(CREATE TABLE "user_preferences" ("id" TEXT PRIMARY KEY, "key" TEXT NOT NULL UNIQUE, )"
    R"("value" TEXT NOT NULL, "updated_at" DATE NOT NULL))",

    R"(CREATE TABLE "learning_analytics" ("id" TEXT PRIMARY KEY, )"
    R"("video_id" TEXT NOT NULL REFERENCES "videos"("id") ON DELETE CASCADE, )"
    R"("event_type" TEXT NOT NULL, "timestamp" DATE NOT NULL, "data" TEXT))",
};

// One index for each foreign key column. SQLite does not create these by itself, and without them
// a cascading delete would scan the whole child table for every parent row removed.
const char *const createIndexes =
    "CREATE INDEX idx_videos_project_id ON videos(project_id);"
    "CREATE INDEX idx_transcripts_video_id ON transcripts(video_id);"
    "CREATE INDEX idx_transcript_segments_transcript_id ON transcript_segments(transcript_id);"
    "CREATE INDEX idx_summaries_video_id ON summaries(video_id);"
    "CREATE INDEX idx_chat_messages_video_id ON chat_messages(video_id);"
    "CREATE INDEX idx_subtitles_video_id ON subtitles(video_id);"
    "CREATE INDEX idx_subtitle_cues_subtitle_id ON subtitle_cues(subtitle_id);"
    "CREATE INDEX idx_video_timestamps_video_id ON video_timestamps(video_id);"
    "CREATE INDEX idx_learning_analytics_video_id ON learning_analytics(video_id);";

// IF NOT EXISTS lets migrate run this on every call: it creates the table in a fresh file and does
// nothing in one of ours.
const char *const createMigrationsTable =
    "CREATE TABLE IF NOT EXISTS schema_migrations (identifier TEXT NOT NULL PRIMARY KEY)";

// The statements have no IF NOT EXISTS, so a second run on the same file fails; the record in
// schema_migrations is what prevents that. Tables come first because the indexes name them.
void initialSetup(Connection &c)
{
    for (const char *sql : createTables)
        c.execute(sql);
    c.execute(createIndexes);
}

struct Migration
{
    // Stored in the user's file and compared by text. Renaming one would make existing files look
    // as if they held an unknown migration, which inspect reports as newer.
    const char *identifier;
    std::function<void(Connection &)> apply;
    const char *doneLine; // logged once the migration ran on the user's file
};

const std::vector<Migration> &migrations()
{
    // List order is the order of application, so a new migration belongs at the end. Changing the
    // tables of an entry that files already record would make inspect find different columns there
    // and call those files foreign.
    static const std::vector<Migration> list = {
        {"initial_setup", initialSetup, "✅ 数据库表结构初始化完成（snake_case 标准）"}};
    return list;
}

// Each table's column names in their order, SQLite's own tables left out.
using Shape = QMap<QString, QStringList>;

Shape shapeOf(Connection &c)
{
    Shape shape;
    QStringList names;
    {
        // In LIKE a bare underscore matches any character, so it is escaped with '!':
        // sqlite_sequence is left out, while a table named sqlitex1 would still be listed. The
        // names are collected first, so this query is finished before the column queries start.
        Query query(c, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite!_%' ESCAPE '!'");
        while (query.next())
            names << query.text(0);
    }
    for (const QString &name : names) {
        Query columns(c, "SELECT name FROM pragma_table_info(?) ORDER BY cid");
        columns.bind(1, name);
        QStringList &list = shape[name];
        while (columns.next())
            list << columns.text(0);
    }
    return shape;
}

// Every schema object but SQLite's own, as "type name ON table" (a trigger, a view and an
// index name the table they belong to).
QStringList objectsOf(Connection &c)
{
    // Gives entries such as "index idx_videos_project_id ON videos". The name filter also drops
    // the sqlite_autoindex entries that SQLite makes for the TEXT primary keys and UNIQUE columns.
    QStringList objects;
    Query query(c,
                "SELECT type || ' ' || name || ' ON ' || tbl_name FROM sqlite_master "
                "WHERE name NOT LIKE 'sqlite!_%' ESCAPE '!' ORDER BY type, name");
    while (query.next())
        objects << query.text(0);
    return objects;
}

// What the given migrations make, built in a scratch database in memory.
struct Expected
{
    Shape shape;
    QStringList objects;
};

Expected expectedFor(const QStringList &applied)
{
    // Lives only in memory and vanishes on return, so the user's file is not touched. It is
    // declared before the connection that uses it and therefore outlives it.
    SQLite::Database scratch(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    Connection c(scratch);
    // The bookkeeping table belongs to the expected shape too; without it every migrated file
    // would seem to have one table too many.
    c.execute(createMigrationsTable);
    // Replays in list order, whatever the order of the records. With no records the result is the
    // bookkeeping table alone.
    for (const Migration &migration : migrations()) {
        if (applied.contains(QLatin1StringView(migration.identifier)))
            migration.apply(c);
    }
    return {shapeOf(c), objectsOf(c)};
}

// A name or a text read from the file, as a reason quotes it: one short printable line.
QString quoted(const QString &text)
{
    return readableExcerpt(text, 80);
}

// How another program marked the file as its own (this application sets neither
// user_version nor application_id); empty when it did not.
QString markOfAnotherProgram(Connection &c)
{
    // SQLite leaves both values at 0 in a new database, so any other number was set by someone.
    const std::pair<const char *, const char *> marks[] = {{"user_version", "PRAGMA user_version"},
                                                           {"application_id", "PRAGMA application_id"}};
    for (const auto &[name, sql] : marks) {
        Query query(c, sql);
        if (query.next() && query.integer(0) != 0)
            return QStringLiteral("文件的 %1 为 %2").arg(QLatin1StringView(name)).arg(query.integer(0));
    }
    return {};
}

} // namespace

const QStringList &tables()
{
    // Kept by hand beside createTables, so a table added there needs its name here as well. The
    // bookkeeping table is not listed.
    static const QStringList names = {
        QStringLiteral("projects"),         QStringLiteral("videos"),
        QStringLiteral("transcripts"),      QStringLiteral("transcript_segments"),
        QStringLiteral("summaries"),        QStringLiteral("chat_messages"),
        QStringLiteral("subtitles"),        QStringLiteral("subtitle_cues"),
        QStringLiteral("video_timestamps"), QStringLiteral("app_settings"),
        QStringLiteral("user_preferences"), QStringLiteral("learning_analytics"),
    };
    return names;
}

QStringList appliedMigrations(Connection &c)
{
    QStringList applied;
    // Rowid order is normally the order in which the records were inserted. The query fails when
    // the table is missing, so inspect first checks for it and migrate first creates it.
    Query query(c, "SELECT identifier FROM schema_migrations ORDER BY rowid");
    while (query.next())
        applied << query.text(0);
    return applied;
}

FileCheck inspect(Connection &c)
{
    using Verdict = FileCheck::Verdict;
    // Comes before any look at the tables, so a marked file is foreign even when it is otherwise
    // empty.
    if (const QString mark = markOfAnotherProgram(c); !mark.isEmpty())
        return {Verdict::foreign, mark};
    const Shape actual = shapeOf(c);
    if (actual.isEmpty()) {
        // Without a table, still another program's when it left any other schema object (a view).
        if (const QStringList objects = objectsOf(c); !objects.isEmpty())
            return {Verdict::foreign,
                    QStringLiteral("文件中已有其他架构对象: ") + quoted(objects.join(QStringLiteral(", ")))};
        return {Verdict::fresh, {}};
    }
    if (!actual.contains(QLatin1StringView(migrationsTable)))
        return {Verdict::foreign, QStringLiteral("文件中没有 schema_migrations 表")};
    QStringList applied;
    try {
        applied = appliedMigrations(c);
    } catch (const DatabaseFailure &e) {
        return {Verdict::foreign, QStringLiteral("schema_migrations 表的内容无法读取: ") + quoted(e.error().message())};
    } catch (const SQLite::Exception &e) {
        // A missing identifier column gives the generic SQLITE_ERROR and means another program's
        // table. The mask reduces extended codes to their primary one, so every variant of
        // corruption or I/O failure is rethrown.
        if ((e.getExtendedErrorCode() & 0xff) != SQLITE_ERROR)
            throw; // damage or I/O, not a different table
        return {Verdict::foreign,
                QStringLiteral("schema_migrations 表的结构不同: ") + quoted(QString::fromUtf8(e.what()))};
    }
    // Must come before the comparison of tables: a newer file may have tables that this version
    // cannot predict, and would otherwise be called foreign instead of newer.
    QStringList unknown;
    for (const QString &identifier : applied) {
        const bool known = std::any_of(migrations().cbegin(), migrations().cend(), [&](const Migration &m) {
            return identifier == QLatin1StringView(m.identifier);
        });
        if (!known)
            unknown << identifier;
    }
    if (!unknown.isEmpty())
        return {Verdict::newer, QStringLiteral("未知的迁移: ") + quoted(unknown.join(QStringLiteral(", ")))};
    // Compared with what the recorded migrations make, not with the full list, so a file that
    // lacks later migrations still counts as ours and can be brought up to date. A file with an
    // empty record table may hold no other table.
    const Expected expected = expectedFor(applied);
    // This pass finds extra and differing tables, the next one missing tables. Lists are equal
    // only with the same names in the same order, so swapped columns are enough for a foreign
    // verdict.
    for (auto table = actual.cbegin(); table != actual.cend(); ++table) {
        if (!expected.shape.contains(table.key()))
            return {Verdict::foreign, QStringLiteral("多出的表: ") + quoted(table.key())};
        if (expected.shape.value(table.key()) != table.value())
            return {Verdict::foreign, QStringLiteral("表 %1 的列不同").arg(quoted(table.key()))};
    }
    for (auto table = expected.shape.cbegin(); table != expected.shape.cend(); ++table) {
        if (!actual.contains(table.key()))
            return {Verdict::foreign, QStringLiteral("缺少表: ") + table.key()};
    }
    // A trigger would run inside our writes, a view or an index of someone else's is theirs:
    // any object these migrations never make means the file is not ours. (One of ours that is
    // missing, an index dropped, does no harm.)
    QStringList strangers;
    for (const QString &object : objectsOf(c)) {
        if (!expected.objects.contains(object))
            strangers << object;
    }
    if (!strangers.isEmpty())
        return {Verdict::foreign,
                QStringLiteral("文件中有本应用从不创建的对象: ") + quoted(strangers.join(QStringLiteral(", ")))};
    return {Verdict::ours, {}};
}

FileCheck migrate(Connection &c)
{
    // Checked and migrated under the write lock: another process migrating the same new file
    // is either done (its records are read here) or waits until this one is.
    c.execute("BEGIN IMMEDIATE TRANSACTION");
    // The transaction is opened before the try block: if BEGIN itself fails, there is nothing to
    // roll back and the error goes straight to the caller.
    try {
        const FileCheck check = inspect(c);
        if (check.verdict == FileCheck::Verdict::foreign || check.verdict == FileCheck::Verdict::newer) {
            // Nothing has been written yet; this ends the transaction and gives up the write lock.
            c.execute("ROLLBACK TRANSACTION");
            return check;
        }
        c.execute(createMigrationsTable);
        // Read under the same lock as the inspection, so no other process can have added a record
        // in between. A fresh file yields an empty list and gets every migration.
        const QStringList applied = appliedMigrations(c);
        for (const Migration &migration : migrations()) {
            if (applied.contains(QLatin1StringView(migration.identifier)))
                continue;
            migration.apply(c);
            // Shares the transaction with the tables it vouches for. SQLite rolls back schema
            // changes too, so a failure leaves neither a half-built schema nor a record without
            // its tables.
            Query(c, "INSERT INTO schema_migrations (identifier) VALUES (?)").bind(1, migration.identifier).run();
            log(lcDatabase(), QString::fromUtf8(migration.doneLine));
        }
        c.execute("COMMIT TRANSACTION");
        // The verdict describes the file as it was before migrating: a file just set up is still
        // returned as fresh.
        return check;
    } catch (...) {
        // SQLite may already have rolled back by itself, for example on a full disk, and this
        // statement then fails. tryExec returns a code instead of throwing, so the original
        // exception is the one passed on.
        c.raw().tryExec("ROLLBACK TRANSACTION");
        throw;
    }
}

QStringList tableNames(Connection &c)
{
    QStringList names;
    // Unlike shapeOf, this keeps SQLite's own tables and the bookkeeping table, in no promised
    // order.
    Query query(c, "SELECT name FROM sqlite_master WHERE type='table'");
    while (query.next())
        names << query.text(0);
    return names;
}

} // namespace kv::schema
