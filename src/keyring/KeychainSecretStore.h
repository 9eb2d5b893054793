#pragma once

#include "assistant/SecretStore.h"

namespace kv {

// The system keyring (Secret Service) through QtKeychain, never its plain-text fallback.
// A read of an item that is there but locked (a locked keyring, a wrong password, a refused
// prompt) fails as access denied, never as "no item".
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
