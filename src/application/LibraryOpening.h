#pragma once

#include "database/AppDatabase.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>
#include <optional>

class QEventLoop;

namespace kv {

// Opens the library for the start-up on the database's thread, while the GUI thread runs its
// event loop. A library whose lock another program holds is waited for: a small window says so
// and offers Cancel, and the open is tried again until the lock goes. Any other failure ends
// the wait with the refusal.
class LibraryOpening : public QObject
{
    Q_OBJECT
public:
    struct Timing
    {
        // How long one attempt waits for the lock; a shorter hold is never noticed.
        std::chrono::milliseconds lockWait = std::chrono::seconds(1);
        // The pause between attempts while the notice shows.
        std::chrono::milliseconds retry = std::chrono::milliseconds(500);
    };
    enum class Outcome { opened, failed, cancelled };

    explicit LibraryOpening(AppDatabase &database);
    LibraryOpening(AppDatabase &database, Timing timing);
    ~LibraryOpening() override;

    // Runs until the library is open, is refused, or the user cancels the wait.
    Outcome run();
    // Why it was refused (Outcome::failed).
    const std::optional<DatabaseOpenError> &error() const { return m_error; }
    // The waiting notice while it is shown.
    QMessageBox *notice() const { return m_notice.get(); }

    // Brings the notice forward (another start asked for this instance's window).
    void raise();
    // What the notice's Cancel does: the wait ends, the library stays closed.
    void cancel();

signals:
    // The notice appeared (true) or went (false).
    void waitingChanged(bool waiting);

private:
    void attempt();
    void settle(const DatabaseOpenResult &opened);
    void showNotice(const QString &file);
    void finish(Outcome outcome);

    AppDatabase &m_database;
    Timing m_timing;
    std::unique_ptr<QMessageBox> m_notice;
    QPointer<QMessageBox> m_closedNotice;
    QEventLoop *m_loop = nullptr;
    std::optional<Outcome> m_outcome;
    std::optional<DatabaseOpenError> m_error;
};

} // namespace kv
