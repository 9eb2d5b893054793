#include "database/AppDatabase.h"

#include "database/Connection.h"
#include "database/Schema.h"
#include "model/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <SQLiteCpp/Exception.h>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace kv {

namespace {

const int busyTimeoutMilliseconds = 5000;

RepositoryError fromSqlite(const SQLite::Exception &e)
{
    return RepositoryError::databaseError(QString::fromUtf8(e.what()), e.getExtendedErrorCode());
}

// The library is private: nobody but its owner reads the folder or the file. Only group and
// other bits are taken away, so a file its owner made read-only stays read-only.
void keepPrivate(const QString &path)
{
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
        | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    const QFileDevice::Permissions current = QFile::permissions(path);
    if (current & ~owner)
        QFile::setPermissions(path, current & owner); // best effort: another owner's file stays as it is
}

// Creates the folder (and its parents) when missing; a folder made here is private. An
// existing one is tightened only when it is the application's own (`ours`): a database placed
// in a shared folder (a test's file in /tmp) must not close that folder to everyone else.
bool makePrivateFolder(const QString &folder, bool ours)
{
    if (QFileInfo(folder).isDir()) {
        if (ours)
            keepPrivate(folder);
        return true;
    }
    if (!QDir().mkpath(folder))
        return false;
    keepPrivate(folder);
    return true;
}

// Creates an empty database file readable by its owner only; SQLite would use the umask (0644).
void createPrivateFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

// Swift-style list of quoted names, as the start-up log shows them.
QString quotedList(const QStringList &names)
{
    QStringList quoted;
    for (const QString &name : names)
        quoted << QLatin1Char('"') + name + QLatin1Char('"');
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

DatabaseQueue::DatabaseQueue()
{
    m_thread.setMaxThreadCount(1);
    m_thread.setObjectName(QStringLiteral("kelvarion-database"));
}

DatabaseQueue::~DatabaseQueue()
{
    m_thread.waitForDone();
}

AppDatabase &AppDatabase::shared()
{
    static AppDatabase *instance = [] {
        auto *db = new AppDatabase();
        db->m_fatalOnFailure = true;
        return db;
    }();
    return *instance;
}

AppDatabase::AppDatabase(QString filePath)
    : m_filePath(std::move(filePath))
{ }

AppDatabase::~AppDatabase() = default;

RepositoryResult<QString> AppDatabase::databaseURL()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return RepositoryError::databaseError(QStringLiteral("找不到用户数据目录"));
    const QString folder = base + QStringLiteral("/kelvarion");
    if (!makePrivateFolder(folder, true))
        return RepositoryError::databaseError(QStringLiteral("无法创建目录 %1").arg(folder));
    return folder + QStringLiteral("/kelvarion.sqlite");
}

RepositoryResult<void> AppDatabase::open()
{
    std::lock_guard lock(m_mutex);
    auto opened = openLocked();
    if (!opened && m_fatalOnFailure)
        failStartup(opened.error());
    return opened;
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

RepositoryResult<void> AppDatabase::openLocked()
{
    if (m_connection)
        return {};
    log(lcDatabase(), QStringLiteral("🔧 [AppDatabase] 开始初始化数据库..."));
    if (m_filePath.isEmpty()) {
        auto url = databaseURL();
        if (!url)
            return url.error();
        m_filePath = *url;
    } else if (!makePrivateFolder(QFileInfo(m_filePath).absolutePath(), false)) {
        return RepositoryError::databaseError(
            QStringLiteral("无法创建目录 %1").arg(QFileInfo(m_filePath).absolutePath()));
    }
    log(lcDatabase(), QStringLiteral("📁 [AppDatabase] 数据库路径: ") + m_filePath);
    const QFileInfo info(m_filePath);
    const bool exists = info.exists();
    log(lcDatabase(),
        QStringLiteral("📄 [AppDatabase] 数据库文件已存在: ")
            + (exists ? QStringLiteral("true") : QStringLiteral("false")));
    if (exists)
        log(lcDatabase(), QStringLiteral("📊 [AppDatabase] 现有数据库文件大小: %1 字节").arg(info.size()));

    if (exists)
        keepPrivate(m_filePath);
    else
        createPrivateFile(m_filePath);

    try {
        // Our own lock serializes every access, so SQLite's per-call mutex is not needed.
        auto db =
            std::make_unique<SQLite::Database>(m_filePath.toStdString(),
                                               SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX);
        // SQLite quietly opens a file it may not write read-only; every later save would then
        // fail one by one. Refuse it here, as any other file that cannot be used.
        if (sqlite3_db_readonly(db->getHandle(), "main") == 1)
            return RepositoryError::databaseError(m_filePath + QStringLiteral(": 数据库文件只读，无法写入"),
                                                  SQLITE_READONLY);
        // Another process (a second instance, a backup tool) may hold the file's lock for a
        // moment; without a wait every save in that moment would fail at once.
        db->setBusyTimeout(busyTimeoutMilliseconds);
        db->exec("PRAGMA foreign_keys = ON");
        log(lcDatabase(), QStringLiteral("✅ [AppDatabase] 数据库队列创建成功"));
        auto connection = std::make_unique<Connection>(*db);
        schema::migrate(*connection);
        log(lcDatabase(), QStringLiteral("✅ [AppDatabase] 数据库迁移完成"));
        log(lcDatabase(), QStringLiteral("📋 [AppDatabase] 已创建的表: ") + quotedList(schema::tableNames(*connection)));
        m_db = std::move(db);
        m_connection = std::move(connection);
    } catch (const SQLite::Exception &e) {
        // Name the file: "unable to open database file" alone does not say which one.
        return RepositoryError::databaseError(m_filePath + QStringLiteral(": ") + QString::fromUtf8(e.what()),
                                              e.getExtendedErrorCode());
    }
    log(lcDatabase(), QStringLiteral("✅ [AppDatabase] 数据库初始化成功: ") + m_filePath);
    return {};
}

void AppDatabase::failStartup(const RepositoryError &error)
{
    warn(lcDatabase(), QStringLiteral("❌ [AppDatabase] 数据库初始化失败: ") + error.description());
    std::fprintf(stderr, "❌ 数据库初始化失败: %s\n", error.description().toUtf8().constData());
    std::fflush(stderr);
    std::exit(EXIT_FAILURE);
}

RepositoryResult<void> AppDatabase::run(Access kind, const std::function<void(Connection &)> &work)
{
    // A closure that reaches the database again would wait for itself forever.
    if (m_owner.load() == std::this_thread::get_id())
        return RepositoryError::unknown(QStringLiteral("数据库访问不能嵌套"));
    std::lock_guard lock(m_mutex);
    if (auto opened = openLocked(); !opened) {
        if (m_fatalOnFailure)
            failStartup(opened.error());
        return opened.error();
    }
    m_owner = std::this_thread::get_id();
    struct OwnerReset
    {
        std::atomic<std::thread::id> &owner;
        ~OwnerReset() { owner = std::thread::id(); }
    } ownerReset{m_owner};

    Connection &c = *m_connection;
    const bool transaction = kind == Access::write;
    std::optional<RepositoryError> failure;
    try {
        if (transaction)
            c.execute("BEGIN IMMEDIATE TRANSACTION");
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
    return *failure;
}

RepositoryResult<QStringList> AppDatabase::appliedMigrations()
{
    return read([](Connection &c) { return schema::appliedMigrations(c); });
}

} // namespace kv
