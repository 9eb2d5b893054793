// The keyring module's two exported symbols; everything else stays hidden.
#include "assistant/KeyringModule.h"
#include "keyring/KeychainSecretStore.h"

namespace {

// Hands over a new store as a raw pointer; nothing here keeps or deletes it.
kv::SecretStore *openStore(const QString &service, const QString &account)
{
    return new kv::KeychainSecretStore(service, account);
}

// Has static storage, so the address given out below stays valid while the module is loaded.
const kv::keyring::Module table{&openStore};

} // namespace

extern "C" __attribute__((visibility("default"))) int kelvarion_keyring_interface_version()
{
    return kv::keyring::moduleInterfaceVersion;
}

extern "C" __attribute__((visibility("default"))) const kv::keyring::Module *kelvarion_keyring_module()
{
    return &table;
}
