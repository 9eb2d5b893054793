#include "app/FolderLock.h"

#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kv {

namespace {

// A path that keeps changing under us (other starts taking and letting go of it) is tried
// this many times before giving up.
const int attempts = 16;

// What QLockFile writes too: the process id, the application, the host.
QByteArray contents()
{
    return QByteArray::number(QCoreApplication::applicationPid()) + '\n' + QCoreApplication::applicationName().toUtf8()
        + '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
}

// The first line's process id; 0 when there is none.
qint64 pidIn(int fd)
{
    char buffer[32] = {};
    const ssize_t read = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (read <= 0)
        return 0;
    bool ok = false;
    const qint64 pid = QByteArray(buffer, read).split('\n').value(0).trimmed().toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What a path that is no regular file holds; none for a file (or nothing).
FolderLock::Obstacle obstacleOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return FolderLock::Obstacle::directory;
    if (S_ISFIFO(mode))
        return FolderLock::Obstacle::fifo;
    if (S_ISSOCK(mode))
        return FolderLock::Obstacle::socket;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return FolderLock::Obstacle::device;
    return FolderLock::Obstacle::none;
}

FolderLock::Obstacle obstacleAt(const QByteArray &native)
{
    struct stat st = {};
    return ::lstat(native.constData(), &st) == 0 ? obstacleOf(st.st_mode) : FolderLock::Obstacle::none;
}

// No block left on the file's disk for this process (root may use the blocks kept for it).
bool noRoomLeft(int fd)
{
    struct statvfs fs = {};
    if (::fstatvfs(fd, &fs) != 0 || fs.f_blocks == 0)
        return false; // a file system that does not say
    return (::geteuid() == 0 ? fs.f_bfree : fs.f_bavail) == 0;
}

} // namespace

FolderLock::FolderLock(QString path)
    : m_path(std::move(path))
{ }

FolderLock::~FolderLock()
{
    if (m_fd < 0)
        return;
    // Removed while still held, and only when it is still the file we hold: a start that
    // opened it meanwhile finds its lock on a file no longer at the path and tries again.
    const QByteArray native = QFile::encodeName(m_path);
    struct stat held = {}, atPath = {};
    if (::fstat(m_fd, &held) == 0 && ::lstat(native.constData(), &atPath) == 0 && sameFile(held, atPath))
        ::unlink(native.constData());
    ::close(m_fd);
}

bool FolderLock::isDiskFull(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

QString FolderLock::describeFailure(const QString &what, int error)
{
    const QString reason = QString::fromLocal8Bit(std::strerror(error));
    return isDiskFull(error) ? QStringLiteral("%1：磁盘已满（%2）").arg(what, reason)
                             : QStringLiteral("%1：%2").arg(what, reason);
}

FolderLock::State FolderLock::fail(const QString &what, int error)
{
    m_diskFull = isDiskFull(error);
    m_error = describeFailure(what, error);
    return State::failed;
}

FolderLock::State FolderLock::blocked(Obstacle obstacle)
{
    m_obstacle = obstacle;
    const char *what = "特殊文件";
    switch (obstacle) {
    case Obstacle::directory:
        what = "目录";
        break;
    case Obstacle::fifo:
        what = "命名管道（FIFO）";
        break;
    case Obstacle::socket:
        what = "套接字";
        break;
    case Obstacle::device:
    case Obstacle::none:
        break;
    }
    // Not ours to remove: it may hold what its maker wanted kept.
    m_error = QStringLiteral("锁文件 %1 的位置上是一个%2，不是普通文件；请把它移出数据文件夹或删除，然后再启动")
                  .arg(m_path, QString::fromUtf8(what));
    return State::failed;
}

bool FolderLock::writeContents(int fd)
{
    // Written over what an earlier holder left, then cut to length: the file's block is reused.
    const QByteArray text = contents();
    errno = 0;
    if (::pwrite(fd, text.constData(), size_t(text.size()), 0) != ssize_t(text.size())
        || ::ftruncate(fd, off_t(text.size())) != 0) {
        fail(QStringLiteral("无法写入锁文件 %1").arg(m_path), errno != 0 ? errno : ENOSPC);
        return false;
    }
    // A file left by an earlier run takes the lines on a disk with no room left, where a new one
    // could not be made: the start says the disk is full either way, before the library is used.
    if (noRoomLeft(fd)) {
        fail(QStringLiteral("锁文件 %1 所在的磁盘没有剩余空间").arg(m_path), ENOSPC);
        return false;
    }
    return true;
}

bool FolderLock::markOurs()
{
    if (m_fd >= 0)
        return true;
    const QByteArray native = QFile::encodeName(m_path);
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        fail(QStringLiteral("无法创建锁文件 %1").arg(m_path), errno);
        return false;
    }
    struct stat held = {};
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
        ::close(fd);
        blocked(obstacleOf(held.st_mode));
        return false;
    }
    if (!writeContents(fd)) {
        ::unlink(native.constData());
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

FolderLock::State FolderLock::tryTake()
{
    if (m_fd >= 0)
        return State::taken;
    const QByteArray native = QFile::encodeName(m_path);
    const QString cannotCreate = QStringLiteral("无法创建锁文件 %1").arg(m_path);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        m_holderPid = 0;
        // O_NONBLOCK: a FIFO put in its place must not hold the start.
        const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int error = errno;
            // A directory, or a socket, where the file should be.
            if (const Obstacle obstacle = obstacleAt(native); obstacle != Obstacle::none)
                return blocked(obstacle);
            if (error != ELOOP && error != EACCES && error != EPERM)
                return fail(cannotCreate, error);
            if (error != ELOOP) {
                // Not ours to write: a live holder still shows by its lock. A file missing here
                // means the folder takes no file.
                const int reader = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
                if (reader < 0 && errno != EACCES && errno != EPERM)
                    return fail(cannotCreate, error);
                if (reader >= 0) {
                    // (Where the file system keeps no locks, nothing can hold it.)
                    const bool free = ::flock(reader, LOCK_SH | LOCK_NB) == 0 || errno == ENOLCK;
                    m_holderPid = pidIn(reader);
                    ::close(reader);
                    if (!free)
                        return State::held;
                }
            }
            // A link (never followed) or a file nobody holds that we may not write: the name is
            // this folder's lock file, so it is replaced.
            if (::unlink(native.constData()) != 0 && errno != ENOENT)
                return fail(cannotCreate, error);
            continue;
        }
        struct stat held = {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            ::close(fd);
            return blocked(obstacleOf(held.st_mode));
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            m_holderPid = pidIn(fd);
            ::close(fd);
            if (error == EWOULDBLOCK)
                return State::held;
            if (error == ENOLCK)
                return State::unguarded;
            return fail(cannotCreate, error);
        }
        // The holder before us may have removed the file between our open and our lock.
        struct stat atPath = {};
        if (::lstat(native.constData(), &atPath) != 0 || !sameFile(held, atPath)) {
            ::close(fd);
            continue;
        }
        if (!writeContents(fd)) {
            ::unlink(native.constData());
            ::close(fd);
            return State::failed;
        }
        m_fd = fd;
        return State::taken;
    }
    return fail(cannotCreate, EAGAIN);
}

} // namespace kv
