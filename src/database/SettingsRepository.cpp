/*
 * Stores the AI settings, user preferences and analytics events. Each method hands a function to
 * the database's read or write and returns its result. Settings and preferences share one upsert
 * by key, while events are plainly inserted.
 */
#include "database/SettingsRepository.h"

#include "database/RecordIO.h"

namespace kv {

namespace {

const QString settingsKey = QStringLiteral("app_settings");

// Takes the record by value because its id may be replaced. Lookup and write share the caller's
// connection, so callers run it inside one database write.
template <typename Record> void upsertByKey(Connection &c, Record record)
{
    static const std::string selectByKey = rows::selectSql<Record>("WHERE key = ? LIMIT 1");
    if (auto existing = rows::fetchOne<Record>(c, selectByKey, record.key)) {
        // The update must address the stored row: a record built with a new id keeps its key and
        // value but takes over the old id.
        record.id = existing->id;
        rows::update(c, record);
    } else {
        rows::insert(c, record);
    }
}

} // namespace

void rows::upsertSetting(Connection &c, const AppSettingRecord &record)
{
    upsertByKey(c, record);
}

void rows::upsertPreference(Connection &c, const UserPreferenceRecord &record)
{
    upsertByKey(c, record);
}

RepositoryResult<std::optional<AppSettings>> SettingsRepository::loadAppSettings()
{
    return database().read([](Connection &c) -> std::optional<AppSettings> {
        static const std::string sql = rows::selectSql<AppSettingRecord>("WHERE key = ? LIMIT 1");
        const auto row = rows::fetchOne<AppSettingRecord>(c, sql, settingsKey);
        if (!row)
            return std::nullopt;
        // Outer none means no row; an undecodable value becomes the defaults, so callers can tell
        // the two apart.
        return row->appSettings().value_or(AppSettings::defaults());
    });
}

RepositoryResult<void> SettingsRepository::saveAppSettings(const AppSettings &settings)
{
    // Encoded before the write begins, which keeps that work out of it.
    const AppSettingRecord record = AppSettingRecord::fromAppSettings(settings);
    return database().write([&](Connection &c) { rows::upsertSetting(c, record); });
}

RepositoryResult<void> SettingsRepository::savePreference(const UserPreferenceRecord &preference)
{
    return database().write([&](Connection &c) { rows::upsertPreference(c, preference); });
}

RepositoryResult<void> LearningAnalyticsRepository::saveEvent(const LearningAnalyticsRecord &event)
{
    return database().write([&](Connection &c) { rows::insert(c, event); });
}

RepositoryResult<QList<LearningAnalyticsRecord>> LearningAnalyticsRepository::fetchEvents(const QUuid &videoID)
{
    return database().read([&](Connection &c) {
        static const std::string sql =
            rows::selectSql<LearningAnalyticsRecord>("WHERE video_id = ? ORDER BY timestamp ASC");
        return rows::fetch<LearningAnalyticsRecord>(c, sql, videoID);
    });
}

} // namespace kv
