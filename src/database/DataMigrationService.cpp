/*
 * Brings a database to the point where it has app settings and default preferences, then checks it
 * by counting rows. performMigration runs in a fixed order: probe the projects table, ensure
 * settings and preferences, validate. Validation comes last because it requires the settings row
 * that the step before it creates. The steps return an optional failure, where nullopt means
 * success, and a failure holds either a MigrationError or the RepositoryError passed up from the
 * database layer.
 */
#include "database/DataMigrationService.h"

#include "database/RecordIO.h"
#include "model/Log.h"

namespace kv {

QString MigrationError::description() const
{
    switch (m_kind) {
    case Kind::validationFailed:
        return QStringLiteral("迁移验证失败: ") + message;
    case Kind::migrationFailed:
        return QStringLiteral("数据迁移失败: ") + message;
    case Kind::backupFailed:
        return QStringLiteral("数据备份失败: ") + message;
    case Kind::restoreFailed:
        // Leaves the switch for the shared return below, which also ensures that a value is
        // returned on every path.
        break;
    }
    return QStringLiteral("数据恢复失败: ") + message;
}

QString MigrationError::kindName() const
{
    // Indexed by the enumerator's number, so the order here must follow the declaration of Kind,
    // and a new kind needs a name at the same position.
    static const char *const names[] = {"validationFailed", "migrationFailed", "backupFailed", "restoreFailed"};
    return QLatin1StringView(names[int(m_kind)]);
}

QString describe(const MigrationFailure &failure)
{
    // In Chinese, as the log and the coordinator's messages are.
    if (const auto *own = std::get_if<MigrationError>(&failure))
        return own->description();
    return std::get<RepositoryError>(failure).logText();
}

// Keeps the kind and the raw message apart from the translated wording: a migrationFailed error
// with message x becomes MigrationError.migrationFailed("x").
QString debugText(const MigrationFailure &failure)
{
    if (const auto *own = std::get_if<MigrationError>(&failure))
        return QStringLiteral("MigrationError.%1(\"%2\")").arg(own->kindName(), own->message);
    return QStringLiteral("RepositoryError(\"%1\")").arg(std::get<RepositoryError>(failure).message());
}

DataMigrationService::DataMigrationService(AppDatabase &database)
    : m_database(&database)
    , m_settingsRepository(database)
{ }

std::optional<MigrationFailure> DataMigrationService::performMigration()
{
    log(lcDatabase(), QStringLiteral("🔄 开始数据迁移..."));
    // Logs the failure and wraps it for returning, so each early exit below is reported once,
    // here.
    auto fail = [](MigrationFailure failure) {
        warn(lcDatabase(), QStringLiteral("❌ 数据迁移失败: ") + describe(failure));
        return std::optional<MigrationFailure>(std::move(failure));
    };
    // The count only picks the log line, and no project is created either way. Its failure does
    // end the migration, before anything has been written.
    const auto projects =
        database().read([](Connection &c) { return rows::count(c, "SELECT COUNT(*) FROM projects"); });
    if (!projects)
        return fail(projects.error());
    log(lcDatabase(),
        *projects == 0 ? QStringLiteral("📦 检测到首次运行，跳过默认项目创建，等待用户自行创建项目")
                       : QStringLiteral("📦 已有项目数据，跳过默认项目创建"));
    if (auto failure = migrateSettings())
        return fail(*failure);
    if (auto failure = validateDatabase())
        return fail(*failure);
    log(lcDatabase(), QStringLiteral("✅ 数据迁移完成"));
    return std::nullopt;
}

std::optional<MigrationFailure> DataMigrationService::migrateSettings()
{
    // Grouping the steps in a lambda lets any of them stop early with its error while the fallback
    // below is written once.
    auto steps = [this]() -> RepositoryResult<void> {
        const auto existing = m_settingsRepository.loadAppSettings();
        if (!existing)
            return existing.error();
        // Two layers are checked: the outer result says whether the read worked, the inner
        // optional whether settings are stored. Existing settings are left as they are on this
        // path.
        if (existing->has_value()) {
            log(lcDatabase(), QStringLiteral("✅ 已有设置，跳过设置迁移"));
        } else {
            if (auto saved = m_settingsRepository.saveAppSettings(AppSettings::defaults()); !saved)
                return saved;
            log(lcDatabase(), QStringLiteral("✅ 创建默认设置完成"));
        }
        return migrateUserPreferences();
    };
    const auto done = steps();
    if (done)
        return std::nullopt;
    // A failed step is only a warning as long as the defaults can then be saved. Just the error of
    // that second save reaches performMigration, and the preferences are not tried again.
    warn(lcDatabase(), QStringLiteral("⚠️ 设置迁移失败，使用默认设置: ") + done.error().logText());
    if (auto saved = m_settingsRepository.saveAppSettings(AppSettings::defaults()); !saved)
        return saved.error();
    return std::nullopt;
}

RepositoryResult<void> DataMigrationService::migrateUserPreferences()
{
    const UserPreferenceRecord defaults[] = {
        UserPreferenceRecord::make(QStringLiteral("showLeftPanels"), true),
        UserPreferenceRecord::make(QStringLiteral("showRightPanel"), true),
        UserPreferenceRecord::make(QStringLiteral("selectedTheme"), QStringLiteral("system")),
        UserPreferenceRecord::make(QStringLiteral("autoSaveInterval"), 30),
    };
    // Stops at the first preference that cannot be saved and returns its error, so the ones after
    // it are not attempted.
    for (const UserPreferenceRecord &preference : defaults) {
        if (auto saved = m_settingsRepository.savePreference(preference); !saved)
            return saved;
    }
    log(lcDatabase(), QStringLiteral("✅ 用户偏好迁移完成"));
    return {};
}

std::optional<MigrationFailure> DataMigrationService::validateDatabase()
{
    // Positions matter: the checks below use entry 0 as projects and entry 5 as app_settings, so
    // add new tables at the end or adjust those indexes.
    static const std::pair<const char *, const char *> counted[] = {
        {"SELECT COUNT(*) FROM projects", "  - 项目: "},
        {"SELECT COUNT(*) FROM videos", "  - 视频: "},
        {"SELECT COUNT(*) FROM transcripts", "  - 转录: "},
        {"SELECT COUNT(*) FROM summaries", "  - 摘要: "},
        {"SELECT COUNT(*) FROM chat_messages", "  - 聊天消息: "},
        {"SELECT COUNT(*) FROM app_settings", "  - 应用设置: "},
        {"SELECT COUNT(*) FROM user_preferences", "  - 用户偏好: "},
    };
    // The counts are taken inside one read access, and they come out in the order of the table
    // above, which lets the log loop pair them with labels by index.
    const auto counts = database().read([](Connection &c) {
        QList<qint64> values;
        for (const auto &[sql, label] : counted)
            values << rows::count(c, sql);
        return values;
    });
    if (!counts)
        return counts.error();
    log(lcDatabase(), QStringLiteral("📊 数据库验证结果:"));
    for (int i = 0; i < counts->size(); ++i)
        log(lcDatabase(), QString::fromUtf8(counted[i].second) + QString::number(counts->at(i)));
    if (counts->at(0) == 0)
        log(lcDatabase(), QStringLiteral("ℹ️ 尚无项目数据，等待用户创建"));
    // No projects is a normal state and is only logged, but no settings row is a failure. Counts
    // of 0 projects and 1 settings row therefore pass.
    if (counts->at(5) < 1)
        return MigrationError{MigrationError::Kind::validationFailed, QStringLiteral("数据库中没有应用设置")};
    log(lcDatabase(), QStringLiteral("✅ 数据库验证通过"));
    return std::nullopt;
}

RepositoryResult<void> DataMigrationService::restoreDefaults()
{
    // Unlike migrateSettings, this replaces the settings without looking for existing ones. If
    // that save fails, the preferences are left untouched and the error is returned with no
    // fallback.
    if (auto saved = m_settingsRepository.saveAppSettings(AppSettings::defaults()); !saved)
        return saved;
    return migrateUserPreferences();
}

} // namespace kv
