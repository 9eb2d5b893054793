#pragma once

#include <QObject>
#include <QString>

namespace kv {

class AppDatabase;

// Whether this session still saves. A read that finds the library file damaged stops every
// write to it for the rest of the session (so the damage cannot spread and the file stays
// as it may be rescued); the window says so for as long as that lasts, not only in the one
// alert of the failure that found it.
class SavingStatus : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool savingOff READ savingOff NOTIFY changed)
    // The failure that stopped the saving, as the log shows it; empty while saving is on.
    Q_PROPERTY(QString reason READ reason NOTIFY changed)

public:
    // Follows the database from now on; damage found before is shown at once. Never waits
    // for a running database access.
    explicit SavingStatus(AppDatabase &database, QObject *parent = nullptr);
    ~SavingStatus() override;

    bool savingOff() const { return m_savingOff; }
    QString reason() const { return m_reason; }

signals:
    void changed();

private:
    void stopSaving(const QString &reason);

    AppDatabase &m_database;
    bool m_savingOff = false;
    QString m_reason;
};

} // namespace kv
