#pragma once

#include "database/BaseRepository.h"
#include "database/SettingsRecords.h"

#include <QList>

namespace kv {

// What callers rely on of SettingsRepository; the one implementation follows.
class SettingsRepositoryProtocol
{
public:
    virtual ~SettingsRepositoryProtocol() = default;

    // None when there is no row; the defaults when the row's value does not decode.
    virtual RepositoryResult<std::optional<AppSettings>> loadAppSettings() = 0;
    // Inserts the row, or replaces the value of the existing one (keeping its id).
    virtual RepositoryResult<void> saveAppSettings(const AppSettings &settings) = 0;
    // Inserts the preference, or replaces value and time of the row with its key.
    virtual RepositoryResult<void> savePreference(const UserPreferenceRecord &preference) = 0;
};

// The AI settings row of "app_settings" and the keyed rows of "user_preferences".
class SettingsRepository : public BaseRepositoryImpl, public SettingsRepositoryProtocol
{
public:
    using BaseRepositoryImpl::BaseRepositoryImpl;

    RepositoryResult<std::optional<AppSettings>> loadAppSettings() override;
    RepositoryResult<void> saveAppSettings(const AppSettings &settings) override;
    RepositoryResult<void> savePreference(const UserPreferenceRecord &preference) override;
};
static_assert(BaseRepository<SettingsRepository>);

// What callers rely on of LearningAnalyticsRepository; the one implementation follows.
class LearningAnalyticsRepositoryProtocol
{
public:
    virtual ~LearningAnalyticsRepositoryProtocol() = default;

    virtual RepositoryResult<void> saveEvent(const LearningAnalyticsRecord &event) = 0;
    // The video's events in time order.
    virtual RepositoryResult<QList<LearningAnalyticsRecord>> fetchEvents(const QUuid &videoID) = 0;
};

// Events of "learning_analytics". Nothing in the application records any yet; the
// table is emptied with its videos.
class LearningAnalyticsRepository : public BaseRepositoryImpl, public LearningAnalyticsRepositoryProtocol
{
public:
    using BaseRepositoryImpl::BaseRepositoryImpl;

    RepositoryResult<void> saveEvent(const LearningAnalyticsRecord &event) override;
    RepositoryResult<QList<LearningAnalyticsRecord>> fetchEvents(const QUuid &videoID) override;
};
static_assert(BaseRepository<LearningAnalyticsRepository>);

// Keyed upserts shared by the settings and preference rows: insert, or keep the row's
// id and write the new value and time.
namespace rows {
void upsertSetting(Connection &c, const AppSettingRecord &record);
void upsertPreference(Connection &c, const UserPreferenceRecord &record);
} // namespace rows

} // namespace kv
