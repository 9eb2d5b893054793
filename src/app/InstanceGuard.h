#pragma once

#include "app/FolderLock.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>

class QLocalServer;

namespace kv {

// One running instance per data folder and per library file. The first start holds the data
// folder's lock file (kelvarion.lock, in the data folder itself, never beside a linked library
// file) and listens on a local socket named after the library file (symbolic links resolved,
// so two data folders that link to one file still run one instance). A later start finds the
// lock held, or the name taken, asks the holder to bring its window to the front and waits for
// its answer.
//
// The holder answers on a thread of its own: from claim() until setStarting(false) it says it
// is still starting, so a later start waits for it (up to a bound far above any start) even
// while its GUI thread is busy with the start-up; after that, only its GUI thread's answer
// counts, so a window that is frozen is named. A holder that says nothing at all (stopped,
// frozen, or not listening) is reported with its process id after the silence bound.
//
// Where the data folder's file system keeps no locks (NFS without its lock service), the local
// socket alone keeps a second instance off the folder on this machine; the log says so once.
class InstanceGuard : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        first, // this process holds the library now
        handedOver, // another instance holds it, and answered that it came to the front
        notResponding, // another instance holds it and did not answer: see holderPid()
        failed, // neither: see error()
    };

    // The library is `folder`/kelvarion.sqlite.
    explicit InstanceGuard(QString folder, QObject *parent = nullptr);
    ~InstanceGuard() override;

    // Takes the data folder's lock, or hands over to the instance that holds it. A running
    // instance that says nothing for `silence` does not respond; one that keeps saying it is
    // starting is waited for up to `starting`.
    Outcome claim(std::chrono::milliseconds silence = std::chrono::seconds(5),
                  std::chrono::milliseconds starting = std::chrono::seconds(60));

    // Whether later starts are told that this instance is still starting (true from claim()
    // on) or asked to wait for its GUI thread's answer. Set false once the event loop runs
    // with something to bring forward (the window, a notice), true again while the GUI
    // thread is busy with more of the start.
    void setStarting(bool starting);

    const QString &folder() const { return m_folder; }
    // The library file the instance is found by, symbolic links resolved (known after claim()).
    const QString &databasePath() const { return m_databasePath; }
    QString lockFilePath() const;
    // The process id of the instance that holds the library; 0 when unknown.
    qint64 holderPid() const { return m_holderPid; }
    // Why claim() failed or who did not answer, in the log's words.
    const QString &error() const { return m_error; }
    // claim() failed because the disk is full.
    bool diskFull() const { return m_diskFull; }
    // claim() failed because something other than a file stands at the lock file's path.
    FolderLock::Obstacle lockObstacle() const { return m_lock ? m_lock->obstacle() : FolderLock::Obstacle::none; }
    // claim() waited for an instance that said it was still starting.
    bool waitedForStart() const { return m_waitedForStart; }

    // The local socket's name for a library file: the same in every environment (it does not
    // depend on XDG_RUNTIME_DIR or TMPDIR), in Linux's abstract namespace, so no file is left
    // behind by a killed instance. Peers are checked to be the same user at both ends.
    static QString serverName(const QString &databasePath);

signals:
    // Another start on the same library asked this instance to show its window. The answer
    // goes back once the connected slots have run.
    void activationRequested();

private:
    enum class Listening { yes, nameTaken, failed };
    struct Answer;

    // Makes the data folder when missing (private, as a folder of our own), resolving links.
    bool prepareFolder();
    Listening listen();
    // Asks whoever listens on the library's name, waiting for an answer until `deadline`.
    Answer ask(const QString &name, const QDeadlineTimer &deadline);
    void answerFromGuiThread(QObject *socket);

    QString m_folder;
    QString m_databasePath;
    std::unique_ptr<FolderLock> m_lock;
    // Where the local server lives and answers: its own thread, so a start-up that keeps the
    // GUI thread busy can still say it is alive.
    QThread m_channelThread;
    QObject *m_channel = nullptr;
    std::atomic<bool> m_starting{true};
    qint64 m_holderPid = 0;
    QString m_error;
    bool m_diskFull = false;
    bool m_waitedForStart = false;
    bool m_saidUnguarded = false;
};

} // namespace kv
