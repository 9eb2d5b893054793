#include "database/FileOwnership.h"

#include "database/Connection.h"
#include "database/Schema.h"
#include "model/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <SQLiteCpp/Exception.h>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

using Kind = DatabaseOpenError::Kind;

// A file that changes while it is read (another start writing it) is read again, a few times.
const int readAttempts = 3;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A failure of the system's to make or open the file; a full disk is a refusal of its own.
DatabaseOpenError systemFailure(const QString &path, int error)
{
    const bool full = error == ENOSPC || error == EDQUOT;
    return DatabaseOpenError(full ? Kind::diskFull : Kind::cannotOpen, path, systemError(error));
}

// What the check read: the file's verdict, or SQLite's failure to read it.
struct ReadFailure
{
    int code = 0;
    QString message;
};
using ReadResult = Result<schema::FileCheck, ReadFailure>;

// An immutable connection reads the file as it stands: no lock, no look at a journal or a
// write-ahead log beside it, no chance of a rollback or a checkpoint.
std::string immutableUri(const QString &path)
{
    return (QUrl::fromLocalFile(path).toEncoded() + QByteArrayLiteral("?immutable=1")).toStdString();
}

// `wholeFile`: a file that reads as ours must also pass SQLite's structure check, for a
// journal of another database rolled into it may leave the schema as it was and scramble the rest.
ReadResult inspect(const std::string &name, int flags, bool wholeFile = false)
{
    try {
        SQLite::Database db(name, flags);
        Connection connection(db);
        const schema::FileCheck check = schema::inspect(connection);
        if (wholeFile && check.verdict != schema::FileCheck::Verdict::foreign
            && check.verdict != schema::FileCheck::Verdict::newer) {
            const std::string verdict = db.execAndGet("PRAGMA quick_check").getString();
            if (verdict != "ok")
                return schema::FileCheck{schema::FileCheck::Verdict::foreign,
                                         QStringLiteral("结构检查未通过: ") + sqliteWords(verdict.c_str())};
        }
        return check;
    } catch (const SQLite::Exception &e) {
        return ReadFailure{e.getExtendedErrorCode(), sqliteWords(e.what())};
    } catch (const DatabaseFailure &e) {
        return ReadFailure{e.error().sqliteCode(), e.error().message()};
    }
}

ReadResult inspectAsItStands(const QString &realPath)
{
    return inspect(immutableUri(realPath), SQLite::OPEN_READONLY | SQLite::OPEN_URI);
}

// The file as SQLite would see it once its rollback journal is rolled back, worked out on a
// copy of both in a private folder: the originals are only read. No value when the journal
// went away meanwhile (the write it belonged to ended): the caller looks again.
std::optional<ReadResult> inspectRolledBack(const QString &realPath, const QString &journal)
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString base = cache.isEmpty() ? QString() : cache + QStringLiteral("/kelvarion");
    if (!base.isEmpty())
        QDir().mkpath(base);
    // Made 0700 by QTemporaryDir itself; removed with everything in it.
    QTemporaryDir scratch(base.isEmpty() ? QString() : base + QStringLiteral("/check-XXXXXX"));
    if (!scratch.isValid())
        return ReadResult(ReadFailure{SQLITE_CANTOPEN, QStringLiteral("无法创建检查用的临时目录")});
    const QString copy = scratch.filePath(QStringLiteral("check.sqlite"));
    // The main file first: a page a writer changed in it has its original in the journal
    // already, so the later copy of the journal covers it.
    if (!QFile::copy(realPath, copy))
        return ReadResult(ReadFailure{SQLITE_IOERR, QStringLiteral("无法复制数据库文件以检查回滚日志")});
    if (!QFile::copy(journal, copy + QStringLiteral("-journal")))
        return std::nullopt;
    return inspect(QFile::encodeName(copy).toStdString(), SQLite::OPEN_READWRITE, true);
}

// The refusal a verdict stands for; none when the file may be used (new or ours).
std::optional<DatabaseOpenError> refusalOfRead(const QString &path, const ReadResult &read)
{
    if (!read)
        return DatabaseOpenError(openFailureKind(read.error().code), path, read.error().message, read.error().code);
    return refusalFor(path, *read);
}

struct FileState
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    QStringList journals;

    bool operator==(const FileState &other) const
    {
        return device == other.device && inode == other.inode && size == other.size
            && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec
            && journals == other.journals;
    }
};

std::optional<FileState> stateOf(const QString &realPath)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(realPath).constData(), &st) != 0)
        return std::nullopt;
    return FileState{st.st_dev, st.st_ino, st.st_size, st.st_mtim, journalsBeside(realPath)};
}

QString listed(const QStringList &paths)
{
    return paths.join(QStringLiteral(", "));
}

// A refusal of the file itself that also says the files beside it were left as they are.
DatabaseOpenError besides(const DatabaseOpenError &refusal, const QStringList &journals)
{
    return DatabaseOpenError(refusal.kind(), refusal.filePath(),
                             refusal.message() + QStringLiteral("；旁边的 %1 也未改动").arg(listed(journals)),
                             refusal.sqliteCode());
}

// Reads an existing regular file (and what lies beside it) and decides.
FileCheckResult checkExisting(const QString &path, AcceptedFile file)
{
    for (int attempt = 1;; ++attempt) {
        const std::optional<FileState> before = stateOf(file.realPath);
        if (!before)
            return DatabaseOpenError(Kind::cannotOpen, path, QStringLiteral("数据库文件在检查时消失了"));
        const QStringList &journals = before->journals;
        const QString wal = file.realPath + QStringLiteral("-wal");
        const QString journal = file.realPath + QStringLiteral("-journal");

        if (!journals.contains(wal) && journals.contains(journal)) {
            // Ours after a crash (or mid-write by another process): judged as it will read once
            // rolled back. Another database's journal rolled back into this file would make
            // something else of it: then it is not ours.
            if (const std::optional<ReadResult> rolledBack = inspectRolledBack(file.realPath, journal)) {
                const std::optional<DatabaseOpenError> refusal = refusalOfRead(path, *rolledBack);
                if (!refusal)
                    return file;
                if (auto alone = refusalOfRead(path, inspectAsItStands(file.realPath)))
                    return besides(*alone, journals);
                return DatabaseOpenError(Kind::strayJournal, path,
                                         QStringLiteral(
                                             "旁边的回滚日志 %1 不属于这个数据库，回滚后它不再是本应用的数据库（%2）")
                                             .arg(journal, refusal->message()));
            }
            // The journal went away: the write it belonged to ended. Look again; a file that
            // keeps changing is at last judged as it stands.
            if (attempt < readAttempts)
                continue;
        }

        const ReadResult alone = inspectAsItStands(file.realPath);
        // Another start may have been writing it while it was read: read it again.
        if (stateOf(file.realPath) != before && attempt < readAttempts)
            continue;
        if (const auto refusal = refusalOfRead(path, alone))
            return journals.isEmpty() ? *refusal : besides(*refusal, journals);
        // This application never writes a write-ahead log: one beside the file came from
        // elsewhere, and opening the file would read it and checkpoint it into the file.
        if (journals.contains(wal))
            return DatabaseOpenError(
                Kind::strayJournal, path,
                QStringLiteral("旁边的 %1 不是本应用写入的（本应用从不使用预写日志）").arg(listed(journals)));
        return file;
    }
}

} // namespace

bool isDamageCode(int sqliteCode)
{
    const int primary = sqliteCode & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_IOERR;
}

QString sqliteWords(const char *message)
{
    return readableExcerpt(QString::fromUtf8(message), 160);
}

DatabaseOpenError::Kind openFailureKind(int sqliteCode)
{
    if (isDamageCode(sqliteCode))
        return Kind::unreadable;
    switch (sqliteCode & 0xff) {
    case SQLITE_FULL:
        return Kind::diskFull;
    case SQLITE_READONLY:
        return Kind::readOnly;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Kind::locked;
    default:
        return Kind::cannotOpen;
    }
}

std::optional<DatabaseOpenError> refusalFor(const QString &path, const schema::FileCheck &check)
{
    switch (check.verdict) {
    case schema::FileCheck::Verdict::foreign:
        return DatabaseOpenError(Kind::foreign, path, QStringLiteral("不是本应用的数据库（%1）").arg(check.reason));
    case schema::FileCheck::Verdict::newer:
        return DatabaseOpenError(Kind::newer, path, QStringLiteral("数据库来自更新的版本（%1）").arg(check.reason));
    case schema::FileCheck::Verdict::fresh:
    case schema::FileCheck::Verdict::ours:
        break;
    }
    return std::nullopt;
}

QStringList journalsBeside(const QString &realPath)
{
    QStringList found;
    for (const char *suffix : {"-wal", "-journal"}) {
        const QString journal = realPath + QLatin1String(suffix);
        struct stat st = {};
        if (::lstat(QFile::encodeName(journal).constData(), &st) == 0)
            found << journal;
    }
    return found;
}

FileCheckResult checkDatabaseFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat link = {};
    if (::lstat(native.constData(), &link) != 0) {
        if (errno != ENOENT)
            return systemFailure(path, errno);
        // SQLite would delete a journal or a log beside a new, empty file.
        const QString realPath = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath() + QLatin1Char('/')
            + QFileInfo(path).fileName();
        const QStringList journals = journalsBeside(realPath);
        // A journal appears only once its file exists: one found after the file was missing
        // may be another start's, which made the file and is writing it meanwhile.
        const bool madeMeanwhile = !journals.isEmpty() && ::lstat(native.constData(), &link) == 0;
        if (!journals.isEmpty() && !madeMeanwhile)
            return DatabaseOpenError(
                Kind::strayJournal, path,
                QStringLiteral("数据库文件不存在，但旁边有 %1；未创建新文件，也未改动它们").arg(listed(journals)));
        if (!madeMeanwhile) {
            // Readable by its owner only; SQLite would use the umask (0644).
            const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0) {
                ::close(fd);
                return AcceptedFile{realPath, true, true};
            }
            if (errno != EEXIST)
                return systemFailure(path, errno);
            // Another start made it meanwhile: it is checked as any existing file.
            if (::lstat(native.constData(), &link) != 0)
                return DatabaseOpenError(Kind::cannotOpen, path, systemError(errno));
        }
    }

    struct stat target = {};
    if (::stat(native.constData(), &target) != 0)
        return DatabaseOpenError(Kind::cannotOpen, path,
                                 S_ISLNK(link.st_mode) ? QStringLiteral("符号链接指向的文件不存在")
                                                       : systemError(errno));
    if (S_ISDIR(target.st_mode))
        return DatabaseOpenError(Kind::cannotOpen, path, QStringLiteral("这是一个目录，不是数据库文件"));
    // A FIFO or a device would block or mislead the read; only a plain file can be a library.
    if (!S_ISREG(target.st_mode))
        return DatabaseOpenError(Kind::cannotOpen, path, QStringLiteral("这不是普通文件"));

    AcceptedFile file;
    file.realPath = QFileInfo(path).canonicalFilePath();
    const QString linkFolder = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    file.mayTighten = !S_ISLNK(link.st_mode) || QFileInfo(file.realPath).absolutePath() == linkFolder;
    return checkExisting(path, file);
}

void tightenAcceptedFile(const AcceptedFile &file)
{
    if (!file.mayTighten)
        return;
    // O_NOFOLLOW and fstat: the file that was accepted, not whatever a link points to now.
    const int fd = ::open(QFile::encodeName(file.realPath).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st = {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & (S_IRWXG | S_IRWXO)))
        ::fchmod(fd, st.st_mode & S_IRWXU); // best effort: another owner's file stays as it is
    ::close(fd);
}

} // namespace kv
