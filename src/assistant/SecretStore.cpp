/*
 * Answers keyring calls in two layers. ModuleSecretStore loads the keyring module when first
 * called and forwards to the store that the module opens, or returns a failure that is already
 * finished. OffThreadSecretStore posts each call to an object on the keyring's thread, where a
 * gate runs it or holds it back, and the inner store's result then passes into the promise behind
 * the future the caller got. The gate has no lock, so once the constructor is done it must be used
 * on that thread alone.
 */
#include "assistant/SecretStore.h"

#include "assistant/KeyringModule.h"
#include "model/Deliver.h"
#include "model/Log.h"
#include "model/ModuleFile.h"
#include "model/ServiceThread.h"

#include <QCoreApplication>
#include <QPromise>

#include <functional>
#include <vector>

namespace kv {

// `message` shows only for the failed kind, so the reason for a module that did not load reaches
// the reader because `store` reports it as failed.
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

// The keyring module, loaded once, on the thread of the first call.
const LoadedModule<keyring::Module> &keyringModule()
{
    // Initialization of a local static runs once, and other threads wait for it. A failed load is
    // kept as well: later calls get the same reason without another try, and the warning is logged
    // once.
    static const LoadedModule<keyring::Module> loaded = [] {
        LoadedModule<keyring::Module> found;
        if (!QCoreApplication::instance())
            found.whyNot = QStringLiteral("no application to locate " KV_KEYRING_MODULE_NAME " from");
        else
            found = loadModuleTable<keyring::Module>(QStringLiteral(KV_KEYRING_MODULE_NAME),
                                                     QStringLiteral(KV_KEYRING_MODULE_INSTALLED_DIR),
                                                     keyring::moduleVersionSymbol, keyring::moduleInterfaceVersion,
                                                     keyring::moduleEntryPoint);
        if (!found.table)
            warn(lcAssistant(), QStringLiteral("❌ [Keyring] 无法加载钥匙串模块: ") + found.whyNot.logText());
        return found;
    }();
    return loaded;
}

template <typename T> QFuture<KeyringResult<T>> failed(const KeyringError &error)
{
    return QtFuture::makeReadyFuture(KeyringResult<T>(error));
}

} // namespace

ModuleSecretStore::ModuleSecretStore(QString service, QString account)
    : m_service(std::move(service))
    , m_account(std::move(account))
{ }

ModuleSecretStore::~ModuleSecretStore() = default;

// Writes `whyNot` only when the module has no table. The returned pointer stays owned by
// `m_store`, which is set here without a lock, so calls on one object must not overlap across
// threads.
SecretStore *ModuleSecretStore::store(KeyringError *whyNot)
{
    if (!m_store) {
        const LoadedModule<keyring::Module> &loaded = keyringModule();
        if (!loaded.table) {
            *whyNot = KeyringError(KeyringError::Kind::failed,
                                   QStringLiteral("钥匙串组件无法加载：") + loaded.whyNot.logText());
            return nullptr;
        }
        m_store.reset(loaded.table->openStore(m_service, m_account));
    }
    return m_store.get();
}

QFuture<KeyringResult<std::optional<QString>>> ModuleSecretStore::read()
{
    KeyringError whyNot;
    SecretStore *keyring = store(&whyNot);
    return keyring ? keyring->read() : failed<std::optional<QString>>(whyNot);
}

QFuture<KeyringResult<std::monostate>> ModuleSecretStore::write(const QString &secret)
{
    KeyringError whyNot;
    SecretStore *keyring = store(&whyNot);
    return keyring ? keyring->write(secret) : failed<std::monostate>(whyNot);
}

QFuture<KeyringResult<std::monostate>> ModuleSecretStore::remove()
{
    KeyringError whyNot;
    SecretStore *keyring = store(&whyNot);
    return keyring ? keyring->remove() : failed<std::monostate>(whyNot);
}

// The calls that wait until the keyring may be asked, in the order made.
struct OffThreadSecretStore::Gate
{
    bool open = false;
    std::vector<std::function<void()>> waiting;

    void run(std::function<void()> call)
    {
        if (open)
            call();
        else
            waiting.push_back(std::move(call));
    }
    void release()
    {
        // Opened before the loop, so a call that reaches `run` while the waiting ones are worked
        // off goes straight through. The list is moved out first, so nothing can change it while
        // it is walked.
        open = true;
        const std::vector<std::function<void()>> calls = std::move(waiting);
        for (const auto &call : calls)
            call();
    }
};

OffThreadSecretStore::OffThreadSecretStore(std::unique_ptr<SecretStore> store, QFuture<void> openAfter)
    : m_store(std::move(store))
    , m_context(new QObject)
    , m_gate(std::make_shared<Gate>())
{
    // One thread for every store: libsecret keeps its connection to the Secret Service
    // process-wide, bound to the thread that first made it.
    m_context->moveToThread(&serviceThread(QStringLiteral("kelvarion-keyring")));
    // A canceled future counts as finished too, hence the second test. It then takes the other
    // branch, where `then` skips its continuation and the gate stays closed. Otherwise the
    // continuation may run on whatever thread finishes `openAfter`, so it posts the release to the
    // context's thread.
    if (openAfter.isFinished() && !openAfter.isCanceled())
        m_gate->open = true; // not shared with the keyring's thread yet
    else
        openAfter.then([delivery = Delivery(m_context), gate = m_gate] { delivery.post([gate] { gate->release(); }); });
}

OffThreadSecretStore::~OffThreadSecretStore()
{
    // Calls still queued or waiting are dropped with it; their futures end canceled. (The gate
    // itself may outlive it, held by what was to open it.)
    QMetaObject::invokeMethod(
        m_context, [gate = m_gate] { gate->waiting.clear(); }, Qt::QueuedConnection);
    // The object belongs to the keyring's thread and must be deleted there; the deletion is posted
    // after the clearing above.
    m_context->deleteLater();
}

template <typename T, typename Call> QFuture<KeyringResult<T>> OffThreadSecretStore::onStoreThread(Call call)
{
    // The gate stores calls as std::function, which takes only copyable callables, and QPromise
    // can only be moved; hence the shared pointer. When the last holder drops it unfinished, the
    // future ends canceled.
    auto promise = std::make_shared<QPromise<KeyringResult<T>>>();
    promise->start();
    QFuture<KeyringResult<T>> future = promise->future();
    // Queued even when the caller is already on the keyring's thread, so calls keep their order
    // and the caller has its future before the store is asked.
    QMetaObject::invokeMethod(
        m_context,
        [store = m_store, gate = m_gate, call, promise] {
            gate->run([store, call, promise] {
                // Holding `store` here keeps the inner store alive until its result is in, even if
                // this object is gone by then. If the inner future is canceled, the continuation
                // is dropped with its promise, and the outer future is canceled as well.
                call(*store).then([promise, store](const KeyringResult<T> &result) {
                    promise->addResult(result);
                    promise->finish();
                });
            });
        },
        Qt::QueuedConnection);
    return future;
}

QFuture<KeyringResult<std::optional<QString>>> OffThreadSecretStore::read()
{
    return onStoreThread<std::optional<QString>>([](SecretStore &store) { return store.read(); });
}

QFuture<KeyringResult<std::monostate>> OffThreadSecretStore::write(const QString &secret)
{
    // The secret is captured by value because the call runs after `write` has returned, when the
    // caller's string may be gone.
    return onStoreThread<std::monostate>([secret](SecretStore &store) { return store.write(secret); });
}

QFuture<KeyringResult<std::monostate>> OffThreadSecretStore::remove()
{
    return onStoreThread<std::monostate>([](SecretStore &store) { return store.remove(); });
}

} // namespace kv
