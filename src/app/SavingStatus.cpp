/*
 * Turns a damage report from the database into a one-way flag, changed on this object's own thread
 * and announced once.
 */
#include "app/SavingStatus.h"

#include "database/AppDatabase.h"

namespace kv {

SavingStatus::SavingStatus(AppDatabase &database, QObject *parent)
    : QObject(parent)
    , m_database(database)
{
    // Found on the database's thread: the state changes on this object's own.
    m_database.setDamageObserver([this](const RepositoryError &failure) {
        // The text is copied out first, since the failure is only borrowed for the observer call.
        QMetaObject::invokeMethod(
            this, [this, reason = failure.description()] { stopSaving(reason); }, Qt::QueuedConnection);
    });
    // Asked after the observer is set, so damage found in between is not missed; stopSaving
    // ignores a second report.
    if (const auto damage = m_database.damage())
        stopSaving(damage->description());
}

SavingStatus::~SavingStatus()
{
    // The observer captures this object, so it must not outlive it.
    m_database.setDamageObserver({});
}

void SavingStatus::stopSaving(const QString &reason)
{
    if (m_savingOff)
        return;
    m_savingOff = true;
    m_reason = reason;
    emit changed();
}

} // namespace kv
