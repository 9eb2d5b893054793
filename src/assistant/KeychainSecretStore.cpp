/*
 * Reads, writes and deletes one secret in the system keyring through QtKeychain jobs. Each
 * operation makes a job for the service, sets the account as its key and hands it to `run` with a
 * small function that judges the finished job. That function turns the job's error code into a
 * value or, through `errorOf`, into a KeyringError, which reaches the caller in the future
 * returned at the start.
 */
#include "assistant/SecretStore.h"

#include <qt6keychain/keychain.h>

#include <QPromise>

#include <memory>

namespace kv {

// Only the failed kind shows `message`; the other two kinds have fixed sentences, so job text
// passed along with them does not appear here.
QString KeyringError::description() const
{
    switch (m_kind) {
    case Kind::unavailable:
        return QStringLiteral("系统钥匙串不可用（未找到密钥服务）");
    case Kind::accessDenied:
        return QStringLiteral("无法访问系统钥匙串（已锁定或被拒绝）");
    case Kind::failed:
        break;
    }
    return message.isEmpty() ? QStringLiteral("系统钥匙串操作失败") : QStringLiteral("系统钥匙串操作失败: ") + message;
}

namespace {

// EntryNotFound has no case of its own and would come out as failed, so a caller for which a
// missing entry is no error must test for it first.
KeyringError errorOf(const QKeychain::Job &job)
{
    switch (job.error()) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return {KeyringError::Kind::unavailable, job.errorString()};
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return {KeyringError::Kind::accessDenied, job.errorString()};
    case QKeychain::OtherError:
        // Without a session bus QtKeychain reports this, not NoBackendAvailable.
        if (job.errorString().contains(QLatin1String("bus"), Qt::CaseInsensitive))
            return {KeyringError::Kind::unavailable, job.errorString()};
        return {KeyringError::Kind::failed, job.errorString()};
    default:
        return {KeyringError::Kind::failed, job.errorString()};
    }
}

// Starts a job and turns its one `finished` into a future. The job deletes itself.
template <typename T, typename Job, typename Judge> QFuture<KeyringResult<T>> run(Job *job, Judge judge)
{
    // QPromise can be moved but not copied; the shared pointer lets the lambdas hold it and keeps
    // it alive after this function returns.
    auto promise = std::make_shared<QPromise<KeyringResult<T>>>();
    promise->start();
    QFuture<KeyringResult<T>> future = promise->future();
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, job, [promise, job, judge] {
        promise->addResult(judge(*job));
        promise->finish();
    });
    // Started last, once the slot is connected, so that `finished` cannot be missed.
    job->start();
    return future;
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service, QString account)
    : m_service(std::move(service))
    , m_account(std::move(account))
{ }

KeychainSecretStore::~KeychainSecretStore() = default;

QFuture<KeyringResult<std::optional<QString>>> KeychainSecretStore::read()
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(m_account);
    return run<std::optional<QString>>(
        job, [](const QKeychain::ReadPasswordJob &done) -> KeyringResult<std::optional<QString>> {
            if (done.error() == QKeychain::NoError)
                return std::optional<QString>(done.textData());
            // A missing entry is a success with an empty optional, which stays distinct from a
            // stored empty text.
            if (done.error() == QKeychain::EntryNotFound)
                return std::optional<QString>();
            return errorOf(done);
        });
}

QFuture<KeyringResult<std::monostate>> KeychainSecretStore::write(const QString &secret)
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(m_account);
    job->setTextData(secret);
    return run<std::monostate>(job, [](const QKeychain::WritePasswordJob &done) -> KeyringResult<std::monostate> {
        if (done.error() == QKeychain::NoError)
            return std::monostate{};
        return errorOf(done);
    });
}

QFuture<KeyringResult<std::monostate>> KeychainSecretStore::remove()
{
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(m_account);
    return run<std::monostate>(job, [](const QKeychain::DeletePasswordJob &done) -> KeyringResult<std::monostate> {
        // Tested before `errorOf`, so removing twice succeeds both times.
        if (done.error() == QKeychain::NoError || done.error() == QKeychain::EntryNotFound)
            return std::monostate{};
        return errorOf(done);
    });
}

} // namespace kv
