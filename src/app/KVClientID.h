#pragma once

#include <QMutex>
#include <QString>

#include <optional>

namespace kv {

// The anonymous identifier of this installation, made once and kept in the user defaults.
class KVClientID
{
public:
    static constexpr char key[] = "com.kelvarion.clientID";

    static KVClientID &shared();

    KVClientID() = default;
    KVClientID(const KVClientID &) = delete;
    KVClientID &operator=(const KVClientID &) = delete;

    // Safe from any thread: two first calls still make only one identifier.
    QString value();

private:
    QMutex lock;
    std::optional<QString> cachedValue;
};

} // namespace kv
