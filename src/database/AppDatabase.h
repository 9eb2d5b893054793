#pragma once

#include "database/RepositoryError.h"

#include <QFuture>
#include <QString>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

namespace SQLite {
class Database;
}

namespace kv {

class Connection;

// The database's own thread: work handed to it runs there one piece at a time, in the order
// given, so the GUI thread never waits for a long read. The work reaches the database through
// the usual read and write calls, which still hold the connection's lock.
class DatabaseQueue
{
public:
    DatabaseQueue();
    ~DatabaseQueue();

    template <typename F> auto run(F &&work) { return QtConcurrent::run(&m_thread, std::forward<F>(work)); }

private:
    QThreadPool m_thread;
};

// The application's one SQLite database. The file opens lazily on first access;
// every read and write is a closure run under the connection's lock while the
// caller waits, so callers may sit on any thread. A write is one transaction,
// committed when the closure returns and rolled back when it throws.
class AppDatabase
{
public:
    // The process-wide instance on the user's data folder. If its file cannot be
    // opened or migrated, the process ends with a line naming the file and the error.
    static AppDatabase &shared();

    // A database on `filePath`; empty means the user's data folder (see databaseURL).
    explicit AppDatabase(QString filePath = {});
    ~AppDatabase();
    AppDatabase(const AppDatabase &) = delete;
    AppDatabase &operator=(const AppDatabase &) = delete;

    // "kelvarion/kelvarion.sqlite" under the generic data location, creating the folders.
    static RepositoryResult<QString> databaseURL();

    // Opens the file and applies pending migrations, once. Later calls return at once.
    RepositoryResult<void> open();
    bool isOpen() const;
    // The file in use; empty before the first open of a database on the default location.
    QString filePath() const;

    template <typename F> auto read(F &&work) { return access(Access::read, std::forward<F>(work)); }
    template <typename F> auto write(F &&work) { return access(Access::write, std::forward<F>(work)); }
    // For work that issues its own BEGIN/COMMIT/ROLLBACK; still runs under the lock.
    template <typename F> auto writeWithoutTransaction(F &&work) { return access(Access::bare, std::forward<F>(work)); }

    // Names of the migrations recorded in the file (in the order applied).
    RepositoryResult<QStringList> appliedMigrations();

    // Where asynchronous database work runs (see DatabaseQueue).
    DatabaseQueue &dbQueue() { return m_queue; }

private:
    enum class Access { read, write, bare };

    template <typename F>
    auto access(Access kind, F &&work) -> RepositoryResult<std::invoke_result_t<F &, Connection &>>
    {
        using R = std::invoke_result_t<F &, Connection &>;
        if constexpr (std::is_void_v<R>) {
            return run(kind, [&](Connection &c) { work(c); });
        } else {
            std::optional<R> out;
            auto status = run(kind, [&](Connection &c) { out.emplace(work(c)); });
            if (!status)
                return status.error();
            return std::move(*out);
        }
    }

    RepositoryResult<void> run(Access kind, const std::function<void(Connection &)> &work);
    RepositoryResult<void> openLocked();
    [[noreturn]] static void failStartup(const RepositoryError &error);

    mutable std::mutex m_mutex;
    std::atomic<std::thread::id> m_owner{};
    QString m_filePath;
    bool m_fatalOnFailure = false;
    std::unique_ptr<SQLite::Database> m_db;
    std::unique_ptr<Connection> m_connection;
    DatabaseQueue m_queue;
};

} // namespace kv
