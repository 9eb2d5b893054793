#pragma once

#include "model/Result.h"

#include <QFuture>
#include <QString>

#include <variant>
#include <optional>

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

// The one place the API key lives outside memory. Operations finish on the thread
// that started them (the GUI thread): the keyring answers over D-Bus asynchronously.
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

// The system keyring (Secret Service) through QtKeychain, never its plain-text fallback.
class KeychainSecretStore : public SecretStore
{
public:
    KeychainSecretStore(QString service, QString account);
    ~KeychainSecretStore() override;

    QFuture<KeyringResult<std::optional<QString>>> read() override;
    QFuture<KeyringResult<std::monostate>> write(const QString &secret) override;
    QFuture<KeyringResult<std::monostate>> remove() override;

private:
    QString m_service;
    QString m_account;
};

} // namespace kv
