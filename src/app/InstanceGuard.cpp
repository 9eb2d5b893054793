#include "app/InstanceGuard.h"

#include "model/Log.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <sys/socket.h>
#include <unistd.h>

namespace kv {

namespace {

const QByteArray activateRequest = QByteArrayLiteral("activate\n");
// Written back once the window was asked to come forward: the proof that the instance's
// event loop runs (a frozen process's socket still accepts connections).
const QByteArray activatedAnswer = QByteArrayLiteral("activated\n");
// A request or an answer is one short line; anything longer is not ours and is dropped.
const qint64 lineLimit = 64;

// The library file of a data folder.
const QLatin1StringView databaseFileName("kelvarion.sqlite");

// Only a process of the same user may ask or answer: an abstract socket has no file whose
// permissions would keep others out.
bool peerIsThisUser(const QLocalSocket &socket)
{
    ucred peer{};
    socklen_t size = sizeof(peer);
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return false;
    return peer.uid == ::geteuid();
}

} // namespace

InstanceGuard::InstanceGuard(QString folder, QObject *parent)
    : QObject(parent)
    , m_folder(QDir(folder).absolutePath())
{ }

InstanceGuard::~InstanceGuard()
{
    if (m_server)
        m_server->close();
}

QString InstanceGuard::lockFilePath() const
{
    // Beside the library file, named after it: "kelvarion.lock" in an ordinary data folder.
    const QFileInfo database(m_databasePath.isEmpty() ? m_folder + QLatin1Char('/') + databaseFileName
                                                      : m_databasePath);
    return database.absolutePath() + QLatin1Char('/') + database.completeBaseName() + QStringLiteral(".lock");
}

QString InstanceGuard::serverName(const QString &databasePath)
{
    const QByteArray hash = QCryptographicHash::hash(databasePath.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("kelvarion-") + QString::fromLatin1(hash.left(32));
}

InstanceGuard::Outcome InstanceGuard::claim(std::chrono::milliseconds handover)
{
    if (!QDir().mkpath(m_folder)) {
        m_error = QStringLiteral("无法创建目录 %1").arg(m_folder);
        return Outcome::failed;
    }
    // One library reached by two paths (a linked folder, a linked file) is still one library.
    if (const QString canonical = QFileInfo(m_folder).canonicalFilePath(); !canonical.isEmpty())
        m_folder = canonical;
    const QString database = m_folder + QLatin1Char('/') + databaseFileName;
    const QString linked = QFileInfo(database).canonicalFilePath();
    m_databasePath = linked.isEmpty() ? database : linked;

    m_lock = std::make_unique<QLockFile>(lockFilePath());
    // Held for the whole session: a lock is stale only when its process is gone, never by age.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        listen();
        return Outcome::first;
    }
    if (m_lock->error() == QLockFile::LockFailedError) {
        if (requestActivation(handover))
            return Outcome::handedOver;
        QString host, application;
        m_lock->getLockInfo(&m_holderPid, &host, &application);
        m_error = QStringLiteral("另一个实例（进程 %1）正在使用数据库 %2，但没有响应")
                      .arg(m_holderPid > 0 ? QString::number(m_holderPid) : QStringLiteral("?"), m_databasePath);
        return Outcome::notResponding;
    }
    m_error = QStringLiteral("无法创建锁文件 %1").arg(lockFilePath());
    if (m_lock->error() == QLockFile::PermissionError)
        m_error += QStringLiteral("（没有写入权限）");
    return Outcome::failed;
}

void InstanceGuard::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::AbstractNamespaceOption);
    const QString name = serverName(m_databasePath);
    if (!m_server->listen(name)) {
        // The instance still runs; only a later start cannot bring it to the front.
        warn(lcApp(), QStringLiteral("⚠️ 无法监听实例通道 %1: %2").arg(name, m_server->errorString()));
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            if (!peerIsThisUser(*socket)) {
                socket->abort();
                continue;
            }
            const auto handle = [this, socket] {
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > lineLimit)
                        socket->abort();
                    return;
                }
                const QByteArray line = socket->readLine(lineLimit);
                if (line != activateRequest) {
                    socket->abort();
                    return;
                }
                log(lcApp(), QStringLiteral("🪟 另一次启动请求显示窗口"));
                emit activationRequested();
                socket->write(activatedAnswer);
                socket->disconnectFromServer(); // after the answer is written
            };
            connect(socket, &QLocalSocket::readyRead, this, handle);
            handle(); // the request may have arrived with the connection
        }
    });
}

bool InstanceGuard::requestActivation(std::chrono::milliseconds handover)
{
    const QString name = serverName(m_databasePath);
    const QDeadlineTimer deadline(handover);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
        socket.connectToServer(name);
        if (socket.waitForConnected(int(deadline.remainingTime()))) {
            if (!peerIsThisUser(socket))
                return false; // someone else holds the name: no answer of theirs counts
            socket.write(activateRequest);
            QByteArray answer;
            while (!answer.contains('\n') && answer.size() <= lineLimit
                   && socket.waitForReadyRead(int(deadline.remainingTime())))
                answer += socket.read(lineLimit + 1 - answer.size());
            if (answer == activatedAnswer)
                return true;
            // A holder that accepted but never answered is frozen: asking again will not help.
            if (socket.state() == QLocalSocket::ConnectedState || deadline.hasExpired())
                return false;
        }
        // The holder may have taken the lock but not be listening yet.
        QThread::msleep(100);
    }
    return false;
}

} // namespace kv
