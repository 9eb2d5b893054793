/*
 * Relays posts of the process-wide notification center to a view, passing on those whose name
 * equals the listener's current one.
 */
#include "views/panels/NotificationListener.h"

#include "app/Assign.h"
#include "model/NotificationCenter.h"

namespace kv {

NotificationListener::NotificationListener(QObject *parent)
    : QObject(parent)
{
    connect(&NotificationCenter::instance(), &NotificationCenter::posted, this,
            [this](const QString &name, const QVariant &, const QVariantMap &userInfo) {
                // The name is read at delivery, so renaming needs no reconnect; an unnamed
                // listener stays silent.
                if (!m_name.isEmpty() && name == m_name)
                    emit posted(userInfo);
            });
}

void NotificationListener::setName(const QString &name)
{
    if (assign(m_name, name))
        emit nameChanged();
}

void NotificationListener::post(const QString &name)
{
    NotificationCenter::instance().post(name);
}

} // namespace kv
