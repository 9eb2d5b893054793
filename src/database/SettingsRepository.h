#pragma once

#include "database/BaseRepository.h"
#include "database/SettingsRecords.h"

#include <QList>

namespace kv {

// The AI settings row of "app_settings" and the keyed rows of "user_preferences".
class SettingsRepository : public BaseRepositoryImpl
{
public:
    using BaseRepositoryImpl::BaseRepositoryImpl;

    // None when there is no row; the defaults when the row's value does not decode.
    RepositoryResult<std::optional<AppSettings>> loadAppSettings();
    // Inserts the row, or replaces the value of the existing one (keeping its id).
    RepositoryResult<void> saveAppSettings(const AppSettings &settings);
    // Inserts the preference, or replaces value and time of the row with its key.
    RepositoryResult<void> savePreference(const UserPreferenceRecord &preference);
    RepositoryResult<std::optional<UserPreferenceRecord>> fetchPreference(const QString &key);
};

// Events of "learning_analytics". Nothing in the application records any yet; the
// table is emptied with its videos.
class LearningAnalyticsRepository : public BaseRepositoryImpl
{
public:
    using BaseRepositoryImpl::BaseRepositoryImpl;

    RepositoryResult<void> saveEvent(const LearningAnalyticsRecord &event);
    // The video's events in time order.
    RepositoryResult<QList<LearningAnalyticsRecord>> fetchEvents(const QUuid &videoID);
};

// Keyed upserts shared by the settings and preference rows: insert, or keep the row's
// id and write the new value and time.
namespace rows {
void upsertSetting(Connection &c, const AppSettingRecord &record);
void upsertPreference(Connection &c, const UserPreferenceRecord &record);
} // namespace rows

} // namespace kv
