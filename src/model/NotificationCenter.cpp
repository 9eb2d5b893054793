/*
 * Hands each posted event on as a signal of one shared object, created at first use.
 */
#include "model/NotificationCenter.h"

namespace kv {

NotificationCenter &NotificationCenter::instance()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::post(const QString &name, const QVariant &object, const QVariantMap &userInfo)
{
    emit posted(name, object, userInfo);
}

} // namespace kv
