#pragma once

// What the keyring module offers the assistant. The system keyring (QtKeychain over the Secret
// Service) lives in a library of its own, loaded on the keyring's thread with the first call:
// nothing of it is mapped, relocated or connected before the window's first frame.
#include "assistant/SecretStore.h"

namespace kv::keyring {

struct Module
{
    // A store of the item `account` of `service`; the caller owns it. Used on one thread only.
    SecretStore *(*openStore)(const QString &service, const QString &account);
};

// Raise the version whenever `Module` or a type it passes changes.
inline constexpr int moduleInterfaceVersion = 1;
inline constexpr char moduleVersionSymbol[] = "kelvarion_keyring_interface_version";
inline constexpr char moduleEntryPoint[] = "kelvarion_keyring_module";

} // namespace kv::keyring
