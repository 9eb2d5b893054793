#include "database/Schema.h"

#include "database/Connection.h"
#include "model/Log.h"

#include <functional>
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

void initialSetup(Connection &c)
{
    for (const char *sql : createTables)
        c.execute(sql);
    c.execute(createIndexes);
    log(lcDatabase(), QStringLiteral("✅ 数据库表结构初始化完成（snake_case 标准）"));
}

struct Migration
{
    const char *identifier;
    std::function<void(Connection &)> apply;
};

const std::vector<Migration> &migrations()
{
    static const std::vector<Migration> list = {{"initial_setup", initialSetup}};
    return list;
}

} // namespace

const QStringList &tables()
{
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
    Query query(c, "SELECT identifier FROM schema_migrations ORDER BY rowid");
    while (query.next())
        applied << query.text(0);
    return applied;
}

void migrate(Connection &c)
{
    c.execute("CREATE TABLE IF NOT EXISTS schema_migrations (identifier TEXT NOT NULL PRIMARY KEY)");
    const QStringList applied = appliedMigrations(c);
    for (const Migration &migration : migrations()) {
        if (applied.contains(QLatin1StringView(migration.identifier)))
            continue;
        c.execute("BEGIN IMMEDIATE TRANSACTION");
        try {
            migration.apply(c);
            Query(c, "INSERT INTO schema_migrations (identifier) VALUES (?)").bind(1, migration.identifier).run();
            c.execute("COMMIT TRANSACTION");
        } catch (...) {
            c.raw().tryExec("ROLLBACK TRANSACTION");
            throw;
        }
    }
}

QStringList tableNames(Connection &c)
{
    QStringList names;
    Query query(c, "SELECT name FROM sqlite_master WHERE type='table'");
    while (query.next())
        names << query.text(0);
    return names;
}

} // namespace kv::schema
