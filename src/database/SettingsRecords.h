#pragma once

#include "model/AISettings.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace kv {

class Query;

// One row of "app_settings": a keyed JSON value.
struct AppSettingRecord
{
    QUuid id;
    QString key;
    QString value;
    QDateTime updatedAt;

    static constexpr const char *table = "app_settings";
    static constexpr const char *columns = R"("id", "key", "value", "updated_at")";
    void bindColumns(Query &query) const;
    static AppSettingRecord fromRow(const Query &row);

    // The "app_settings" row for the settings: their JSON text, "{}" when that cannot be made.
    static AppSettingRecord fromAppSettings(const AppSettings &settings);
    // The settings in the value, or none when it does not decode.
    std::optional<AppSettings> appSettings() const;
};

// One row of "user_preferences"; its id is stored as 16 raw bytes.
struct UserPreferenceRecord
{
    QUuid id;
    QString key;
    QString value;
    QDateTime updatedAt;

    static constexpr const char *table = "user_preferences";
    static constexpr const char *columns = R"("id", "key", "value", "updated_at")";
    void bindColumns(Query &query) const;
    static UserPreferenceRecord fromRow(const Query &row);

    // A new row whose value is the JSON text of `value` (true, 30, "system").
    static UserPreferenceRecord make(const QString &key, bool value);
    static UserPreferenceRecord make(const QString &key, int value);
    static UserPreferenceRecord make(const QString &key, const QString &value);
};

// One row of "learning_analytics".
struct LearningAnalyticsRecord
{
    QUuid id;
    QUuid videoID;
    QString eventType;
    QDateTime timestamp;
    std::optional<QString> data;

    static constexpr const char *table = "learning_analytics";
    static constexpr const char *columns = R"("id", "video_id", "event_type", "timestamp", "data")";
    void bindColumns(Query &query) const;
    static LearningAnalyticsRecord fromRow(const Query &row);
};

} // namespace kv
