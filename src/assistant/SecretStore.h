#pragma once

#include "model/Result.h"

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

class QObject;

namespace kv {

// Why the keyring could not do what was asked. Never carries the secret.
struct KeyringError
{
    enum class Kind {
        unavailable, // no Secret Service (no session bus, no keyring daemon)
        accessDenied, // locked, or the user refused
        failed, // anything else the keyring reported
    };
    KeyringError(Kind kind = Kind::failed, QString message = {})
        : message(std::move(message))
        , m_kind(kind)
    { }

    QString message;

    Kind kind() const { return m_kind; }
    QString description() const;

private:
    Kind m_kind;
};

template <typename T> using KeyringResult = Result<T, KeyringError>;

// The one place the API key lives outside memory. A future may finish on another thread:
// callers continue with `onResult(context, future, ...)` to be back on their own.
class SecretStore
{
public:
    virtual ~SecretStore() = default;

    // The stored text, none when there is no item. A failure is not "no item".
    virtual QFuture<KeyringResult<std::optional<QString>>> read() = 0;
    // Replaces the item's text in one write; on failure the old item stays as it was.
    virtual QFuture<KeyringResult<std::monostate>> write(const QString &secret) = 0;
    // Removes the item; an absent item counts as removed.
    virtual QFuture<KeyringResult<std::monostate>> remove() = 0;
};

// The system keyring (Secret Service), through the keyring module (QtKeychain, never its
// plain-text fallback), which is loaded with the first call on the thread that makes it. A
// read of an item that is there but locked fails as access denied, never as "no item". A
// module that cannot be loaded fails every call, saying why.
class ModuleSecretStore : public SecretStore
{
public:
    ModuleSecretStore(QString service, QString account);
    ~ModuleSecretStore() override;

    QFuture<KeyringResult<std::optional<QString>>> read() override;
    QFuture<KeyringResult<std::monostate>> write(const QString &secret) override;
    QFuture<KeyringResult<std::monostate>> remove() override;

private:
    // The module's store, made with the first call; null with the reason when the module
    // cannot be loaded.
    SecretStore *store(KeyringError *whyNot);

    QString m_service;
    QString m_account;
    std::unique_ptr<SecretStore> m_store;
};

// Asks another store on the keyring's thread, so that nothing the keyring does (a D-Bus
// call that waits for an answer, a daemon being started, a prompt) holds up the thread
// that asked. The store lives until its last call is done; a call that never returns is
// left to the process's end, never waited for. Calls made before `openAfter` finishes wait
// for it, in the order made (the application holds the keyring until its window has drawn
// its first frame); a canceled `openAfter` holds them for good.
class OffThreadSecretStore : public SecretStore
{
public:
    explicit OffThreadSecretStore(std::unique_ptr<SecretStore> store,
                                  QFuture<void> openAfter = QtFuture::makeReadyFuture());
    ~OffThreadSecretStore() override;
    OffThreadSecretStore(const OffThreadSecretStore &) = delete;
    OffThreadSecretStore &operator=(const OffThreadSecretStore &) = delete;

    QFuture<KeyringResult<std::optional<QString>>> read() override;
    QFuture<KeyringResult<std::monostate>> write(const QString &secret) override;
    QFuture<KeyringResult<std::monostate>> remove() override;

private:
    template <typename T, typename Call> QFuture<KeyringResult<T>> onStoreThread(Call call);

    struct Gate;
    std::shared_ptr<SecretStore> m_store;
    QObject *m_context; // lives on the keyring's thread
    std::shared_ptr<Gate> m_gate; // used on the keyring's thread only
};

} // namespace kv
