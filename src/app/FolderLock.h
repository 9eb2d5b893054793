#pragma once

#include <QString>

namespace kv {

// The data folder's lock file, held through a kernel lock (flock) on it for the whole session.
// The kernel lets go of that lock however the process ends, so a lock file nobody holds is
// taken over whatever it holds: empty (a power cut right after it was made), unreadable, a
// link, or the process id of a process that is gone. Made by a process of this user only
// (mode 0600), never followed through a link, never inherited by a child process. A directory
// or a special file (a FIFO, a socket, a device) at its path is left alone and named.
class FolderLock
{
public:
    enum class State {
        taken, // this process holds it now
        held, // a live process holds it: see holderPid()
        // The file system keeps no locks (ENOLCK: NFS without its lock service): nothing can be
        // held, nor seen held. Nothing was written either: see markOurs().
        unguarded,
        failed, // neither: see error()
    };
    // What stands at the lock's path instead of a file, when that is why tryTake() failed.
    enum class Obstacle { none, directory, fifo, socket, device };

    explicit FolderLock(QString path);
    // Lets go of a held lock and removes its file.
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    // Takes the lock when no live process holds it; at once, never waiting for the holder.
    // Again after taken: taken.
    State tryTake();
    // After unguarded, once another guard has made this process the folder's one instance:
    // writes the process id into the file (as a taken lock does) and removes the file at the
    // end. False when it could not be written (see error()).
    bool markOurs();

    const QString &path() const { return m_path; }
    // The process id the holder wrote into the file; 0 when it wrote none (yet).
    qint64 holderPid() const { return m_holderPid; }
    // Why tryTake() failed, in the log's words.
    const QString &error() const { return m_error; }
    // The failure was a full disk (or a quota used up), or no room left on it at all once the
    // file was written (a file left by an earlier run is written over in place).
    bool diskFull() const { return m_diskFull; }
    // The failure was something other than a file at the lock's path.
    Obstacle obstacle() const { return m_obstacle; }

    // A system failure `error` (an errno) while doing `what`, in the log's words; a full disk
    // (or a used-up quota) is said as such.
    static QString describeFailure(const QString &what, int error);
    static bool isDiskFull(int error);

private:
    State fail(const QString &what, int error);
    State blocked(Obstacle obstacle);
    // Writes this process's lines into the open file `fd`; false (and error() set) on failure.
    bool writeContents(int fd);

    QString m_path;
    int m_fd = -1;
    qint64 m_holderPid = 0;
    QString m_error;
    bool m_diskFull = false;
    Obstacle m_obstacle = Obstacle::none;
};

} // namespace kv
