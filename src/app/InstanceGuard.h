#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class QLocalServer;

namespace kv {

// One running instance per library file: the first start holds a lock file beside the
// database file (symbolic links resolved, so two data folders that link to one file share it)
// and listens on a local socket named after that file. A later start finds the lock held,
// asks the holder to bring its window to the front and waits for its answer; a holder that
// does not answer is reported with its process id. A lock left by a killed process is
// recognised by its process id and taken over.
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

    // Takes the library's lock, or hands over to the instance that holds it. `handover`
    // bounds how long a running instance is given to answer.
    Outcome claim(std::chrono::milliseconds handover = std::chrono::seconds(5));

    const QString &folder() const { return m_folder; }
    // The library file the instance is found by, symbolic links resolved (known after claim()).
    const QString &databasePath() const { return m_databasePath; }
    QString lockFilePath() const;
    // The process id written in the lock by the instance that holds it; 0 when unknown.
    qint64 holderPid() const { return m_holderPid; }
    // Why claim() failed or who did not answer, in the log's words.
    const QString &error() const { return m_error; }

    // The local socket's name for a library file: the same in every environment (it does not
    // depend on XDG_RUNTIME_DIR or TMPDIR), in Linux's abstract namespace, so no file is left
    // behind by a killed instance. Peers are checked to be the same user at both ends.
    static QString serverName(const QString &databasePath);

signals:
    // Another start on the same library asked this instance to show its window. The answer
    // goes back once the connected slots have run.
    void activationRequested();

private:
    void listen();
    // True once the holder answered before the deadline.
    bool requestActivation(std::chrono::milliseconds handover);

    QString m_folder;
    QString m_databasePath;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    qint64 m_holderPid = 0;
    QString m_error;
};

} // namespace kv
