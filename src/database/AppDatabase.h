#pragma once

#include "database/DatabaseQueue.h"
#include "database/RepositoryError.h"

#include <QString>

#include <atomic>
#include <chrono>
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

// Why the database file could not be opened. Nothing has been written to a file refused as
// another program's or a newer version's, nor to one that could not be read, nor to the
// files beside it.
class DatabaseOpenError
{
public:
    enum class Kind {
        cannotOpen, // the folder or the file cannot be made or opened
        readOnly, // the file may not be written
        locked, // another program holds the file's lock through the whole wait
        unreadable, // damaged, not a database at all, or an I/O failure
        foreign, // another program's database
        newer, // written by a newer version of this application
        strayJournal, // a write-ahead log or rollback journal beside the file that is not ours
        diskFull, // no room left on the disk (or in the quota) for the file
    };

    DatabaseOpenError(Kind kind, QString filePath, QString message, int sqliteCode = 0)
        : m_kind(kind)
        , m_filePath(std::move(filePath))
        , m_message(std::move(message))
        , m_sqliteCode(sqliteCode)
    { }

    Kind kind() const { return m_kind; }
    // The file (or folder) that could not be used.
    const QString &filePath() const { return m_filePath; }
    // SQLite's own words, or what about the file is not as expected.
    const QString &message() const { return m_message; }
    int sqliteCode() const { return m_sqliteCode; }
    // As the log shows it: "数据库错误: <file>: <reason>".
    QString description() const;
    RepositoryError toRepositoryError() const;

private:
    Kind m_kind;
    QString m_filePath;
    QString m_message;
    int m_sqliteCode = 0;
};

using DatabaseOpenResult = Result<std::monostate, DatabaseOpenError>;

// The application's one SQLite database. The file opens lazily on first access;
// every read and write is a closure run under the connection's lock while the
// caller waits, so callers may sit on any thread. A write is one transaction,
// committed when the closure returns and rolled back when it throws. The GUI thread hands
// its reads and writes to the database's thread (dbQueue) and takes their results there.
class AppDatabase
{
public:
    // The process-wide instance on the user's data folder. The start-up opens it first and
    // ends the process itself when that fails.
    static AppDatabase &shared();

    // A database on `filePath`; empty means the user's data folder (see databaseURL).
    explicit AppDatabase(QString filePath = {});
    ~AppDatabase();
    AppDatabase(const AppDatabase &) = delete;
    AppDatabase &operator=(const AppDatabase &) = delete;

    // "kelvarion" under the generic data location (empty when there is none); not created here.
    static QString dataFolder();
    // "kelvarion/kelvarion.sqlite" under the generic data location, creating the folders (an
    // existing folder is left as it is).
    static RepositoryResult<QString> databaseURL();

    // How long an access waits for the file's lock while another process holds it.
    static constexpr std::chrono::milliseconds busyTimeout = std::chrono::seconds(5);

    // Opens the file and applies pending migrations, once. Later calls return at once. A file
    // that is not this application's (another program's, a newer version's) is refused before
    // anything is written to it. A file whose lock another process holds for longer than
    // `lockWait` is refused as locked (Kind::locked), and can be opened by a later call.
    DatabaseOpenResult open(std::chrono::milliseconds lockWait = busyTimeout);
    bool isOpen() const;
    // The file in use; empty before the first open of a database on the default location.
    QString filePath() const;

    template <typename F> auto read(F &&work) { return access(Access::read, std::forward<F>(work)); }
    // Several reads as one access in one read transaction: the file's lock is taken once for
    // all of them rather than once per statement, and they see one state of the file. Keep
    // the work short: other accesses wait for it.
    template <typename F> auto readTogether(F &&work) { return access(Access::snapshot, std::forward<F>(work)); }
    template <typename F> auto write(F &&work) { return access(Access::write, std::forward<F>(work)); }
    // For work that issues its own BEGIN/COMMIT/ROLLBACK; still runs under the lock.
    template <typename F> auto writeWithoutTransaction(F &&work) { return access(Access::bare, std::forward<F>(work)); }

    // The failure that stopped writes to a damaged file; none while the file reads well.
    // Never waits for a running access.
    std::optional<RepositoryError> damage() const;
    // Told once, on the thread of the access that found it, when a read finds the file
    // damaged and writes stop for the session. One observer at a time; an empty function
    // ends the observing, and once that call returns the old observer is not called again.
    void setDamageObserver(std::function<void(const RepositoryError &)> observer);

    // Names of the migrations recorded in the file (in the order applied).
    RepositoryResult<QStringList> appliedMigrations();

    // Where asynchronous database work runs (see DatabaseQueue).
    DatabaseQueue &dbQueue() { return m_queue; }

private:
    enum class Access { read, snapshot, write, bare };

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
    DatabaseOpenResult openLocked(std::chrono::milliseconds lockWait = busyTimeout);
    DatabaseOpenResult connect(std::chrono::milliseconds lockWait);
    void noteDamage(const RepositoryError &failure);

    mutable std::mutex m_mutex;
    std::atomic<std::thread::id> m_owner{};
    // On the user's data folder, which is kept private once its library is accepted.
    const bool m_inDataFolder;
    QString m_filePath;
    // Set once a read found the file damaged or unreadable: from then on nothing is written
    // to it, so the damage cannot spread and the file stays as the user may want to rescue it.
    // Its own lock, so the window can ask without waiting for a long access.
    mutable std::mutex m_damageMutex;
    std::optional<RepositoryError> m_damage;
    std::function<void(const RepositoryError &)> m_damageObserver;
    std::unique_ptr<SQLite::Database> m_db;
    std::unique_ptr<Connection> m_connection;
    DatabaseQueue m_queue;
};

} // namespace kv
