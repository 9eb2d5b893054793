#pragma once

// A FIFO as a media file: opening it for reading blocks in open() until something opens it for
// writing, as a file of a network mount that went away blocks with no time-out.

#include <QDir>
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvtest {

inline bool makeFifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// Lets the readers blocked in opening the FIFO go on: they read an empty stream.
inline void releaseFifo(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0)
        ::close(fd);
}

// How many threads of this process wait in opening a FIFO for the other end: a test that needs
// a worker blocked in open() waits for this rather than for a guessed time. Where the kernel
// hides where a thread sleeps, a thread in open() or openat() counts.
inline int threadsWaitingInFifoOpen()
{
    const auto read = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    };
    int waiting = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray wchan = read(tasks.filePath(task + QStringLiteral("/wchan")));
        if (wchan == "wait_for_partner") {
            ++waiting;
        } else if (wchan.isEmpty() || wchan == "0") {
            const QByteArray call = read(tasks.filePath(task + QStringLiteral("/syscall")));
            waiting += call.startsWith("257 ") || call.startsWith("2 ") ? 1 : 0; // openat, open
        }
    }
    return waiting;
}

// Releases the FIFO's readers after `delay`, from a thread of its own, as a mount that comes
// back late; `done` holds once it has. Joined when it goes.
class LateFifoRelease
{
public:
    LateFifoRelease(const QString &path, std::chrono::milliseconds delay)
        : m_thread([this, path, delay] {
            std::this_thread::sleep_for(delay);
            releaseFifo(path);
            m_done = true;
        })
    { }

    bool done() const { return m_done; }

private:
    std::atomic<bool> m_done{false};
    std::jthread m_thread;
};

} // namespace kvtest
