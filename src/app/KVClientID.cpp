/*
 * Hands out one installation identifier: the first call reads it from the settings or makes and
 * saves a new one, and later calls answer from memory.
 */
#include "app/KVClientID.h"

#include <QSettings>
#include <QUuid>

namespace kv {

KVClientID &KVClientID::shared()
{
    static KVClientID instance;
    return instance;
}

QString KVClientID::value()
{
    // Held across the settings access, so a concurrent first call waits and then finds the cached
    // value.
    QMutexLocker locker(&lock);
    if (cachedValue)
        return *cachedValue;

    QSettings settings;
    QString id = settings.value(QLatin1String(key)).toString();
    if (id.isEmpty()) {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        settings.setValue(QLatin1String(key), id);
        settings.sync();
    }
    cachedValue = id;
    return id;
}

} // namespace kv
