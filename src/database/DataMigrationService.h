#pragma once

#include "database/AppDatabase.h"
#include "database/SettingsRepository.h"

#include <QString>

#include <optional>
#include <variant>

namespace kv {

// The start-up migration's own error.
struct MigrationError
{
    enum class Kind { validationFailed, migrationFailed, backupFailed, restoreFailed };
    MigrationError(Kind kind = Kind::validationFailed, QString message = {})
        : message(std::move(message))
        , m_kind(kind)
    { }

    QString message;

    Kind kind() const { return m_kind; }
    QString description() const;
    // The kind's name as the code spells it ("validationFailed", ...), for log lines.
    QString kindName() const;

private:
    Kind m_kind;
};

// What the start-up migration can fail with: its own error or a database error.
using MigrationFailure = std::variant<MigrationError, RepositoryError>;
QString describe(const MigrationFailure &failure);
// The failure as code shows it (its case and message), for log lines.
QString debugText(const MigrationFailure &failure);

// Prepares the rows the application expects beside the user's data: the AI settings
// row and the four default preferences, then checks the result by counting rows.
// It never creates projects or videos.
class DataMigrationService
{
public:
    explicit DataMigrationService(AppDatabase &database);

    std::optional<MigrationFailure> performMigration();
    // Makes sure the settings row exists (falling back to saving the defaults), and
    // writes the default preferences.
    std::optional<MigrationFailure> migrateSettings();
    RepositoryResult<void> migrateUserPreferences();
    std::optional<MigrationFailure> validateDatabase();
    // Writes the default settings and preference rows again; the user's library stays.
    RepositoryResult<void> restoreDefaults();

    AppDatabase &database() const { return *m_database; }

private:
    AppDatabase *m_database;
    SettingsRepository m_settingsRepository;
};

} // namespace kv
