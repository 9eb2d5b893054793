#pragma once

#include "database/DataMigrationService.h"

#include <QFuture>
#include <QObject>

#include <memory>

namespace kv {

// The state of the start-up sequence. Two failed states are equal whatever their errors.
struct MigrationStatus
{
    Q_GADGET
public:
    enum class Kind { notStarted, inProgress, completed, failed };
    Q_ENUM(Kind)

    Kind kind = Kind::notStarted;
    std::optional<MigrationFailure> error; // set when failed

    bool operator==(const MigrationStatus &other) const { return kind == other.kind; }
};

// Runs the start-up data migration and an integrity check on the database's thread and
// publishes status, progress (0..1) and a message on its own thread, in the order the steps
// run. The service and the database's thread are handed in and must outlive its work.
class MigrationCoordinator : public QObject
{
    Q_OBJECT
    Q_PROPERTY(kv::MigrationStatus::Kind migrationStatus READ migrationStatusKind NOTIFY migrationStatusChanged)
    Q_PROPERTY(double migrationProgress READ migrationProgress NOTIFY migrationProgressChanged)
    Q_PROPERTY(QString migrationMessage READ migrationMessage NOTIFY migrationMessageChanged)

public:
    MigrationCoordinator(DataMigrationService &service, DatabaseQueue &databaseQueue, QObject *parent = nullptr);

    const MigrationStatus &migrationStatus() const { return m_status; }
    MigrationStatus::Kind migrationStatusKind() const { return m_status.kind; }
    double migrationProgress() const { return m_progress; }
    QString migrationMessage() const { return m_message; }

    // True when the migration and the integrity check succeeded. Never fails otherwise.
    QFuture<bool> performAppLaunchMigration();

signals:
    void migrationStatusChanged();
    void migrationProgressChanged();
    void migrationMessageChanged();

private:
    void updateProgress(const QString &message, double progress);
    void setStatus(MigrationStatus status);
    void setProgress(double progress);
    void setMessage(const QString &message);
    void validateDataIntegrity(const std::shared_ptr<QPromise<bool>> &promise);
    void fail(const MigrationFailure &failure, const std::shared_ptr<QPromise<bool>> &promise);
    void handleMigrationError(const MigrationFailure &failure, const std::function<void()> &then);

    DataMigrationService &m_service;
    DatabaseQueue &m_databaseQueue;
    MigrationStatus m_status;
    double m_progress = 0;
    QString m_message;
};

} // namespace kv
