#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class QLocalServer;

namespace kv {

// One running instance per data folder: the first start holds a lock file in the folder and
// listens on a local socket named after it; a later start finds the lock held, asks the
// holder to bring its window to the front, and ends. A lock left by a killed process is
// recognised by its process id and taken over.
class InstanceGuard : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        first, // this process holds the folder now
        handedOver, // another instance holds it and was asked to come to the front
        failed, // neither: see error()
    };

    explicit InstanceGuard(QString folder, QObject *parent = nullptr);
    ~InstanceGuard() override;

    // Takes the folder's lock, or hands over to the instance that holds it. `handover`
    // bounds how long a running instance is given to accept the request.
    Outcome claim(std::chrono::milliseconds handover = std::chrono::seconds(5));

    const QString &folder() const { return m_folder; }
    QString lockFilePath() const;
    // Why claim() failed, in the log's words.
    const QString &error() const { return m_error; }

    // The local socket's name: in the user's runtime folder, named after the data folder, or
    // in the data folder itself.
    static QString serverName(const QString &folder);

signals:
    // Another start on the same folder asked this instance to show its window.
    void activationRequested();

private:
    void listen();
    bool requestActivation(std::chrono::milliseconds handover);

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    QString m_error;
};

} // namespace kv
