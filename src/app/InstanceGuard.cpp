#include "app/InstanceGuard.h"

#include "model/Log.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

namespace kv {

namespace {

const QByteArray activateRequest = QByteArrayLiteral("activate\n");
// A request is one short line; anything longer is not ours and is dropped.
const qint64 requestLimit = 64;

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
    return m_folder + QStringLiteral("/kelvarion.lock");
}

QString InstanceGuard::serverName(const QString &folder)
{
    // The user's runtime folder is private to them; so is the data folder, the next choice
    // (asked for directly: without XDG_RUNTIME_DIR Qt would make one and warn about it).
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QByteArray hash = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime + QStringLiteral("/kelvarion-") + QString::fromLatin1(hash) + QStringLiteral(".socket");
    const QString inFolder = folder + QStringLiteral("/kelvarion.socket");
    // A socket's path holds at most 107 bytes.
    if (inFolder.toUtf8().size() < 100)
        return inFolder;
    return QStringLiteral("kelvarion-") + QString::fromLatin1(hash) + QStringLiteral(".socket");
}

InstanceGuard::Outcome InstanceGuard::claim(std::chrono::milliseconds handover)
{
    if (!QDir().mkpath(m_folder)) {
        m_error = QStringLiteral("无法创建目录 %1").arg(m_folder);
        return Outcome::failed;
    }
    // One folder reached by two paths (a symbolic link) is still one library.
    if (const QString canonical = QFileInfo(m_folder).canonicalFilePath(); !canonical.isEmpty())
        m_folder = canonical;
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
        m_error = QStringLiteral("另一个实例正在使用数据文件夹 %1，但没有响应").arg(m_folder);
        return Outcome::failed;
    }
    m_error = QStringLiteral("无法在数据文件夹 %1 中创建锁文件").arg(m_folder);
    if (m_lock->error() == QLockFile::PermissionError)
        m_error += QStringLiteral("（没有写入权限）");
    return Outcome::failed;
}

void InstanceGuard::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = serverName(m_folder);
    // A socket file left by a killed holder of the lock would make listen() fail.
    QLocalServer::removeServer(name);
    if (!m_server->listen(name)) {
        // The instance still runs; only a later start cannot bring it to the front.
        warn(lcApp(), QStringLiteral("⚠️ 无法监听实例通道 %1: %2").arg(name, m_server->errorString()));
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            const auto handle = [this, socket] {
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > requestLimit)
                        socket->abort();
                    return;
                }
                const QByteArray line = socket->readLine(requestLimit);
                socket->abort();
                if (line == activateRequest) {
                    log(lcApp(), QStringLiteral("🪟 另一次启动请求显示窗口"));
                    emit activationRequested();
                }
            };
            connect(socket, &QLocalSocket::readyRead, this, handle);
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            handle(); // the request may have arrived with the connection
        }
    });
}

bool InstanceGuard::requestActivation(std::chrono::milliseconds handover)
{
    const QString name = serverName(m_folder);
    const QDeadlineTimer deadline(handover);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (socket.waitForConnected(int(deadline.remainingTime()))) {
            socket.write(activateRequest);
            if (socket.waitForBytesWritten(int(deadline.remainingTime()))) {
                socket.disconnectFromServer();
                return true;
            }
        }
        // The holder may have taken the lock but not be listening yet.
        QThread::msleep(100);
    }
    return false;
}

} // namespace kv
