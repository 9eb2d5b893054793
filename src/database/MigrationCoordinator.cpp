/*
 * Drives the start-up migration as a chain of asynchronous steps: the migration itself, then a
 * count of the projects, each run through the database queue with a handler that starts the next
 * step. Status, progress and message are members that change only through their setters, which
 * also emit the matching signal. One shared promise travels along the chain and is finished once,
 * at the end of either the success path or the failure path. A failure passes through fail(),
 * which may first restore default settings before the promise gets its false result.
 */
#include "database/MigrationCoordinator.h"

#include "database/RecordIO.h"
#include "model/Log.h"

#include <QPromise>
#include <QThread>

namespace kv {

namespace {

void finish(const std::shared_ptr<QPromise<bool>> &promise, bool ok)
{
    promise->addResult(ok);
    promise->finish();
}

} // namespace

MigrationCoordinator::MigrationCoordinator(DataMigrationService &service, DatabaseQueue &databaseQueue, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_databaseQueue(databaseQueue)
{ }

// The member is stored before the signal goes out, so a directly connected slot that calls the
// getter already sees the new value; the other two setters keep the same order.
void MigrationCoordinator::setStatus(MigrationStatus status)
{
    m_status = std::move(status);
    emit migrationStatusChanged();
}

void MigrationCoordinator::setProgress(double progress)
{
    m_progress = progress;
    emit migrationProgressChanged();
}

void MigrationCoordinator::setMessage(const QString &message)
{
    m_message = message;
    emit migrationMessageChanged();
}

void MigrationCoordinator::updateProgress(const QString &message, double progress)
{
    // Published in call order: every caller already runs on the coordinator's thread,
    // and queueing here let a later direct status change overtake an earlier update.
    auto apply = [this, message, progress] {
        setProgress(progress);
        setMessage(message);
    };
    if (QThread::currentThread() == thread())
        apply();
    else
        QMetaObject::invokeMethod(this, apply, Qt::QueuedConnection);
}

QFuture<bool> MigrationCoordinator::performAppLaunchMigration()
{
    log(lcDatabase(), QStringLiteral("🚀 应用启动：开始数据迁移检查"));
    setStatus({MigrationStatus::Kind::inProgress, std::nullopt});
    setProgress(0);
    setMessage(QStringLiteral("正在初始化数据库..."));
    // The schema exists already: the database opened when the application state was made.
    updateProgress(QStringLiteral("数据库初始化完成"), 0.2);
    updateProgress(QStringLiteral("正在检查数据迁移..."), 0.4);

    // Held by shared_ptr because QPromise can only be moved, while the continuation given to
    // handleMigrationError is a std::function and needs copyable captures.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    m_databaseQueue.deliver(
        this,
        [service = m_service]() { // a copy: the work may outlive this object at quit
            DataMigrationService own = service;
            return own.performMigration();
        },
        [this, promise](const std::optional<MigrationFailure> &failure) {
            // An empty optional means that the migration succeeded.
            if (failure)
                return fail(*failure, promise);
            updateProgress(QStringLiteral("数据迁移完成"), 0.8);
            updateProgress(QStringLiteral("正在验证数据完整性..."), 0.9);
            validateDataIntegrity(promise);
        });
    return promise->future();
}

// The check passes whenever the count query itself succeeds. A count of 0 is only logged, since a
// new library has no projects yet.
void MigrationCoordinator::validateDataIntegrity(const std::shared_ptr<QPromise<bool>> &promise)
{
    m_databaseQueue.deliver(
        this,
        [service = m_service] {
            return service.database().read(
                [](Connection &c) { return rows::count(c, "SELECT COUNT(*) FROM projects"); });
        },
        [this, promise](const RepositoryResult<qint64> &projects) {
            if (!projects)
                return fail(projects.error(), promise);
            if (*projects == 0)
                log(lcDatabase(),
                    QStringLiteral("ℹ️ 数据完整性检查：当前没有项目数据，等待用户创建"));
            log(lcDatabase(), QStringLiteral("✅ 数据完整性验证通过"));
            // The status changes before the final progress, so a slot connected directly to
            // migrationStatusChanged still reads 0.9 here; 1.0 follows with the next call.
            setStatus({MigrationStatus::Kind::completed, std::nullopt});
            updateProgress(QStringLiteral("应用启动完成"), 1.0);
            log(lcDatabase(), QStringLiteral("✅ 应用启动：数据迁移成功完成"));
            finish(promise, true);
        });
}

// The outcome stays failed and the future yields false even if the default settings are restored.
// The promise is finished only in the continuation, so whoever waits on the future resumes after
// the recovery attempt.
void MigrationCoordinator::fail(const MigrationFailure &failure, const std::shared_ptr<QPromise<bool>> &promise)
{
    setStatus({MigrationStatus::Kind::failed, failure});
    warn(lcDatabase(), QStringLiteral("❌ 应用启动：数据迁移失败: ") + debugText(failure));
    const QString failedMessage = QStringLiteral("迁移失败: ") + describe(failure);
    // The failure pair lands after the handler's message, as the last word.
    handleMigrationError(failure, [this, promise, failedMessage] {
        updateProgress(failedMessage, 0);
        finish(promise, false);
    });
}

// Must call `then` exactly once on every path, because the promise is finished inside it: at once
// for other kinds of failure, or after restoreDefaults() has reported back, whether that worked or
// not.
void MigrationCoordinator::handleMigrationError(const MigrationFailure &failure, const std::function<void()> &then)
{
    if (!std::holds_alternative<MigrationError>(failure)) {
        setMessage(QStringLiteral("应用启动遇到问题：") + describe(failure));
        then();
        return;
    }
    // The migration's own error means the settings rows are missing. Put the defaults
    // back; the user's projects, videos and everything under them stay untouched.
    log(lcDatabase(), QStringLiteral("🔧 检测到数据迁移错误，恢复默认设置"));
    m_databaseQueue.deliver(
        this,
        [service = m_service]() {
            DataMigrationService own = service;
            return own.restoreDefaults();
        },
        [this, then](const RepositoryResult<void> &restored) {
            setMessage(restored ? QStringLiteral("默认设置已恢复")
                                : QStringLiteral("严重错误：无法恢复默认设置，请联系技术支持"));
            then();
        });
}

} // namespace kv
