/*
 * Reads, writes and deletes one secret, named by service and account, as asynchronous QtKeychain
 * jobs whose outcome arrives through a future. Writing and removing share run(), which takes a
 * small function that judges the finished job. Reading has its own path, because "not found" needs
 * a second question over D-Bus before it can be answered; the promise is then passed on, and
 * whichever step ends the read finishes it.
 */
#include "keyring/KeychainSecretStore.h"

#include <qt6keychain/keychain.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPromise>

#include <memory>

namespace kv {

namespace {

// Meant for jobs that failed: NoError has no case and would come out as a plain failure.
// Unavailable means there is no keyring to talk to, accessDenied that it refused.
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
    // Shared with the lambda below, since the job finishes after this function has returned.
    auto promise = std::make_shared<QPromise<KeyringResult<T>>>();
    promise->start();
    QFuture<KeyringResult<T>> future = promise->future();
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    // Connected before start(), so the signal cannot be missed. With the job as context, the
    // connection goes when the job does.
    QObject::connect(job, &QKeychain::Job::finished, job, [promise, job, judge] {
        promise->addResult(judge(*job));
        promise->finish();
    });
    job->start();
    return future;
}

using ReadResult = KeyringResult<std::optional<QString>>;

// QtKeychain reports an item it could not unlock as not found. The Secret Service's own
// search lists locked items apart: one there means the key is stored but out of reach.
// Any failure of the search leaves the answer "no item" as QtKeychain gave it.
void tellLockedFromAbsent(const QString &service, const QString &account, std::shared_ptr<QPromise<ReadResult>> promise)
{
    // QtDBus cannot marshal this map type until it is registered; the static does that once.
    static const QMetaType registered = qDBusRegisterMetaType<QMap<QString, QString>>();
    Q_UNUSED(registered);
    QDBusMessage search =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
                                       QStringLiteral("/org/freedesktop/secrets"),
                                       QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    // The attributes QtKeychain gives the items it stores.
    const QMap<QString, QString> attributes{{QStringLiteral("server"), service}, {QStringLiteral("user"), account}};
    search << QVariant::fromValue(attributes);
    // Waits at most 10 seconds. A timeout arrives as an error reply, and so ends as "no item".
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(search, 10000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, promise] {
        // Deleted later rather than here, because this code runs inside the watcher's own signal.
        watcher->deleteLater();
        const QDBusPendingReply<QList<QDBusObjectPath>, QList<QDBusObjectPath>> reply = *watcher;
        // Argument 0 lists the unlocked matches and argument 1 the locked ones. One locked match
        // is enough to answer access denied.
        if (!reply.isError() && !reply.argumentAt<1>().isEmpty())
            promise->addResult(
                ReadResult(KeyringError{KeyringError::Kind::accessDenied, QStringLiteral("the item is locked")}));
        else
            promise->addResult(ReadResult(std::optional<QString>()));
        promise->finish();
    });
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service, QString account)
    : m_service(std::move(service))
    , m_account(std::move(account))
{ }

KeychainSecretStore::~KeychainSecretStore() = default;

QFuture<KeyringResult<std::optional<QString>>> KeychainSecretStore::read()
{
    auto promise = std::make_shared<QPromise<ReadResult>>();
    promise->start();
    QFuture<ReadResult> future = promise->future();
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(m_account);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    // Service and account are captured as copies, so the store may be destroyed while the read is
    // still running.
    QObject::connect(job, &QKeychain::Job::finished, job, [promise, job, service = m_service, account = m_account] {
        // The promise stays unfinished here; the search's reply finishes it. Adding a result as
        // well would answer the read too early.
        if (job->error() == QKeychain::EntryNotFound)
            return tellLockedFromAbsent(service, account, promise);
        // A stored empty string comes back as a value; the empty optional is left to mean that no
        // item exists.
        promise->addResult(job->error() == QKeychain::NoError ? ReadResult(std::optional<QString>(job->textData()))
                                                              : ReadResult(errorOf(*job)));
        promise->finish();
    });
    job->start();
    return future;
}

QFuture<KeyringResult<std::monostate>> KeychainSecretStore::write(const QString &secret)
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(m_account);
    job->setTextData(secret);
    // The judge runs once the job has finished and sees only the job, so it does not depend on
    // this object still being there.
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
        // An item that is already gone counts as removed, so calling this twice succeeds both
        // times.
        if (done.error() == QKeychain::NoError || done.error() == QKeychain::EntryNotFound)
            return std::monostate{};
        return errorOf(done);
    });
}

} // namespace kv
