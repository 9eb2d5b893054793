#include "database/AppDatabase.h"

#include "database/Connection.h"
#include "database/FileOwnership.h"
#include "database/Schema.h"
#include "model/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <SQLiteCpp/Exception.h>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

RepositoryError fromSqlite(const SQLite::Exception &e)
{
    return RepositoryError::databaseError(QString::fromUtf8(e.what()), e.getExtendedErrorCode());
}

// The library's folder is private: nobody but its owner reads it. Only group and other bits
// are taken away, and only from a folder itself, never through a link: a data folder that is
// a link to a shared folder leaves that folder as its owner set it. (The file itself is closed
// only once it is accepted: tightenAcceptedFile.)
void keepPrivate(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st = {};
    if (::fstat(fd, &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)))
        ::fchmod(fd, st.st_mode & (S_IRWXU | S_ISVTX)); // best effort: another owner's folder stays as it is
    ::close(fd);
}

// Creates the folder (and its parents) when missing; a folder made here is private. An existing
// one is left as it is: the application's own is tightened only once its library is accepted
// (a refused library leaves its folder exactly as it was), and a database placed in a shared
// folder (a test's file in /tmp) must not close that folder to everyone else.
// Empty when the folder is there; else why not.
QString makePrivateFolder(const QString &folder)
{
    if (QFileInfo(folder).isDir())
        return {};
    errno = 0;
    if (!QDir().mkpath(QFileInfo(folder).absolutePath())
        || (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        || !QFileInfo(folder).isDir()) {
        const int error = errno != 0 ? errno : ENOTDIR;
        return QStringLiteral("无法创建目录 %1：%2").arg(folder, QString::fromLocal8Bit(std::strerror(error)));
    }
    return {};
}

// The library keeps SQLite's rollback journal. A file someone switched to a write-ahead log
// goes back to it, so that a crash never leaves a -wal beside the file, which the next start
// would rightly take for another database's.
void useRollbackJournal(SQLite::Database &db)
{
    if (db.execAndGet("PRAGMA journal_mode").getString() != "wal")
        return;
    try {
        db.execAndGet("PRAGMA journal_mode = DELETE");
    } catch (const SQLite::Exception &e) {
        warn(lcDatabase(),
             QStringLiteral("⚠️ [AppDatabase] 无法切换回回滚日志模式: ") + QString::fromUtf8(e.what()));
    }
}

// The names in double quotes, separated by ", " and bracketed: ["a", "b"], as the start-up log shows them.
QString quotedList(const QStringList &names)
{
    QStringList quoted;
    for (const QString &name : names)
        quoted << QLatin1Char('"') + name + QLatin1Char('"');
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

QString DatabaseOpenError::description() const
{
    // The file and SQLite's or the system's own words, as the log keeps them (a full disk at
    // start is said in the start-up window's own sentence).
    const RepositoryError error = toRepositoryError();
    return QStringLiteral("数据库错误: ") + error.message();
}

RepositoryError DatabaseOpenError::toRepositoryError() const
{
    // The reason names the folder itself where one could not be made.
    const QString detail = m_message.contains(m_filePath) ? m_message : m_filePath + QStringLiteral(": ") + m_message;
    return RepositoryError::databaseError(detail, m_sqliteCode);
}

DatabaseQueue::DatabaseQueue()
    : m_thread(new QThreadPool)
{
    m_thread->setMaxThreadCount(1);
    m_thread->setObjectName(QStringLiteral("kelvarion-database"));
}

DatabaseQueue::~DatabaseQueue()
{
    if (finish(quitGrace))
        delete m_thread;
}

bool DatabaseQueue::waitForDone(std::chrono::milliseconds bound)
{
    return !m_abandoned && m_thread->waitForDone(static_cast<int>(bound.count()));
}

bool DatabaseQueue::finish(std::chrono::milliseconds bound)
{
    if (m_abandoned)
        return false;
    if (waitForDone(bound))
        return true;
    m_abandoned = true;
    warn(
        lcDatabase(),
        QStringLiteral(
            "⚠️ [AppDatabase] 数据库线程在 %1 毫秒内未结束（文件访问被阻塞），留待进程结束")
            .arg(bound.count()));
    return false;
}

AppDatabase &AppDatabase::shared()
{
    static AppDatabase *instance = new AppDatabase();
    return *instance;
}

AppDatabase::AppDatabase(QString filePath)
    : m_inDataFolder(filePath.isEmpty())
    , m_filePath(std::move(filePath))
{ }

AppDatabase::~AppDatabase()
{
    // Work still blocked on the file keeps the connection it uses: both are left to the end
    // of the process rather than freed under it.
    if (!m_queue.finish(DatabaseQueue::quitGrace)) {
        (void)m_connection.release();
        (void)m_db.release();
    }
}

QString AppDatabase::dataFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return base.isEmpty() ? QString() : base + QStringLiteral("/kelvarion");
}

RepositoryResult<QString> AppDatabase::databaseURL()
{
    const QString folder = dataFolder();
    if (folder.isEmpty())
        return RepositoryError::databaseError(QStringLiteral("找不到用户数据目录"));
    if (const QString failure = makePrivateFolder(folder); !failure.isEmpty())
        return RepositoryError::databaseError(failure);
    return folder + QStringLiteral("/kelvarion.sqlite");
}

DatabaseOpenResult AppDatabase::open(std::chrono::milliseconds lockWait)
{
    std::lock_guard lock(m_mutex);
    return openLocked(lockWait);
}

bool AppDatabase::isOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_connection != nullptr;
}

QString AppDatabase::filePath() const
{
    std::lock_guard lock(m_mutex);
    return m_filePath;
}

std::optional<RepositoryError> AppDatabase::damage() const
{
    std::lock_guard lock(m_damageMutex);
    return m_damage;
}

void AppDatabase::setDamageObserver(std::function<void(const RepositoryError &)> observer)
{
    std::lock_guard lock(m_damageMutex);
    m_damageObserver = std::move(observer);
}

DatabaseOpenResult AppDatabase::openLocked(std::chrono::milliseconds lockWait)
{
    if (m_connection)
        return {};
    auto opened = connect(lockWait);
    if (!opened)
        warn(lcDatabase(), QStringLiteral("❌ [AppDatabase] 数据库初始化失败: ") + opened.error().description());
    return opened;
}

DatabaseOpenResult AppDatabase::connect(std::chrono::milliseconds lockWait)
{
    using Kind = DatabaseOpenError::Kind;
    log(lcDatabase(), QStringLiteral("🔧 [AppDatabase] 开始初始化数据库..."));
    if (m_filePath.isEmpty()) {
        auto url = databaseURL();
        if (!url)
            return DatabaseOpenError(Kind::cannotOpen, dataFolder(), url.error().message());
        m_filePath = *url;
    } else if (const QString folder = QFileInfo(m_filePath).absolutePath(); !QFileInfo(folder).isDir()) {
        if (const QString failure = makePrivateFolder(folder); !failure.isEmpty())
            return DatabaseOpenError(Kind::cannotOpen, folder, failure);
    }
    log(lcDatabase(), QStringLiteral("📁 [AppDatabase] 数据库路径: ") + m_filePath);
    const QFileInfo info(m_filePath);
    const bool exists = info.exists();
    log(lcDatabase(), QStringLiteral("📄 [AppDatabase] 数据库文件已存在: ") + boolText(exists));
    if (exists)
        log(lcDatabase(), QStringLiteral("📊 [AppDatabase] 现有数据库文件大小: %1 字节").arg(info.size()));

    // Nothing opens the file read-write before it is known to be new or ours: SQLite would
    // read a journal beside it, and closing that connection would write it into the file.
    const FileCheckResult accepted = checkDatabaseFile(m_filePath);
    if (!accepted)
        return accepted.error();

    try {
        // Our own lock serializes every access, so SQLite's per-call mutex is not needed. The
        // file as checked: its real path, no link followed on the way.
        auto db =
            std::make_unique<SQLite::Database>(QFile::encodeName(accepted->realPath).toStdString(),
                                               SQLite::OPEN_READWRITE | SQLite::OPEN_NOMUTEX | SQLite::OPEN_NOFOLLOW);
        // SQLite quietly opens a file it may not write read-only; every later save would then
        // fail one by one. Refuse it here, as any other file that cannot be used.
        if (sqlite3_db_readonly(db->getHandle(), "main") == 1)
            return DatabaseOpenError(Kind::readOnly, m_filePath, QStringLiteral("数据库文件只读，无法写入"),
                                     SQLITE_READONLY);
        // Another process (a backup tool, another program) may hold the file's lock for a
        // moment; without a wait every save in that moment would fail at once. The open itself
        // waits as long as its caller said.
        db->setBusyTimeout(int(lockWait.count()));
        // A name that is not a column must be an error: SQLite would otherwise read a
        // double-quoted unknown name as a text literal (a renamed column as its own name).
        sqlite3_db_config(db->getHandle(), SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
        sqlite3_db_config(db->getHandle(), SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
        db->exec("PRAGMA foreign_keys = ON");
        log(lcDatabase(), QStringLiteral("✅ [AppDatabase] 数据库队列创建成功"));
        useRollbackJournal(*db);
        auto connection = std::make_unique<Connection>(*db);
        // Checked again under the write lock: another start may have written it meanwhile.
        const schema::FileCheck check = schema::migrate(*connection);
        if (auto refusal = refusalFor(m_filePath, check))
            return *refusal;
        log(lcDatabase(), QStringLiteral("✅ [AppDatabase] 数据库迁移完成"));
        log(lcDatabase(), QStringLiteral("📋 [AppDatabase] 已创建的表: ") + quotedList(schema::tableNames(*connection)));
        db->setBusyTimeout(int(busyTimeout.count()));
        m_db = std::move(db);
        m_connection = std::move(connection);
    } catch (const SQLite::Exception &e) {
        // Name the file: "unable to open database file" alone does not say which one.
        return DatabaseOpenError(openFailureKind(e.getExtendedErrorCode()), m_filePath, sqliteWords(e.what()),
                                 e.getExtendedErrorCode());
    } catch (const DatabaseFailure &e) {
        return DatabaseOpenError(Kind::unreadable, m_filePath, e.error().message(), e.error().sqliteCode());
    }
    tightenAcceptedFile(*accepted);
    if (m_inDataFolder)
        keepPrivate(QFileInfo(m_filePath).absolutePath());
    log(lcDatabase(), QStringLiteral("✅ [AppDatabase] 数据库初始化成功: ") + m_filePath);
    return {};
}

void AppDatabase::noteDamage(const RepositoryError &failure)
{
    if (!isDamageCode(failure.sqliteCode()))
        return;
    std::lock_guard lock(m_damageMutex);
    if (m_damage)
        return;
    m_damage = failure;
    warn(lcDatabase(), QStringLiteral("❌ [AppDatabase] 数据库文件无法读取，本次运行不再写入: ") + failure.logText());
    // Under the lock: an observer being replaced is not called after its replacement returned.
    if (m_damageObserver)
        m_damageObserver(failure);
}

RepositoryResult<void> AppDatabase::run(Access kind, const std::function<void(Connection &)> &work)
{
    // A closure that reaches the database again would wait for itself forever.
    if (m_owner.load() == std::this_thread::get_id())
        return RepositoryError::unknown(QStringLiteral("数据库访问不能嵌套"));
    std::lock_guard lock(m_mutex);
    if (auto opened = openLocked(); !opened)
        return opened.error().toRepositoryError();
    if (kind == Access::write || kind == Access::bare) {
        if (auto damaged = damage())
            return *damaged;
    }
    m_owner = std::this_thread::get_id();
    struct OwnerReset
    {
        std::atomic<std::thread::id> &owner;
        ~OwnerReset() { owner = std::thread::id(); }
    } ownerReset{m_owner};

    Connection &c = *m_connection;
    const bool transaction = kind == Access::write || kind == Access::snapshot;
    std::optional<RepositoryError> failure;
    try {
        if (transaction)
            c.execute(kind == Access::write ? "BEGIN IMMEDIATE TRANSACTION" : "BEGIN DEFERRED TRANSACTION");
        work(c);
        if (transaction)
            c.execute("COMMIT TRANSACTION");
        return {};
    } catch (const DatabaseFailure &e) {
        failure = e.error();
    } catch (const SQLite::Exception &e) {
        failure = fromSqlite(e);
    } catch (const std::exception &e) {
        failure = RepositoryError::unknown(QString::fromUtf8(e.what()));
    }
    // Also covers closures that manage their own transaction and failed to end it.
    if (c.inTransaction())
        c.raw().tryExec("ROLLBACK TRANSACTION");
    noteDamage(*failure);
    return *failure;
}

RepositoryResult<QStringList> AppDatabase::appliedMigrations()
{
    return read([](Connection &c) { return schema::appliedMigrations(c); });
}

} // namespace kv
