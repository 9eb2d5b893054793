#include "app/InstanceGuard.h"

#include "app/FolderLock.h"
#include "model/Log.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <cerrno>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

const QByteArray activateRequest = QByteArrayLiteral("activate\n");
// Written back once the window was asked to come forward: the proof that the instance's
// event loop runs (a frozen process's socket still accepts connections).
const QByteArray activatedAnswer = QByteArrayLiteral("activated\n");
// Written back by the instance's own channel thread while its start-up keeps the GUI thread
// busy: it is alive and will answer once its window is up.
const QByteArray startingAnswer = QByteArrayLiteral("starting\n");
// A request or an answer is one short line; anything longer is not ours and is dropped.
const qint64 lineLimit = 64;
// How often a start that waits asks again.
const unsigned long retryMs = 100;
const unsigned long startingRetryMs = 200;

// The library file of a data folder.
const QLatin1StringView databaseFileName("kelvarion.sqlite");
const QLatin1StringView lockFileName("kelvarion.lock");
// Set on a connection once its request was taken.
const char *const answeredKey = "kelvarionAnswered";

// The peer's credentials; none when the kernel does not say.
std::optional<ucred> peerOf(const QLocalSocket &socket)
{
    ucred peer{};
    socklen_t size = sizeof(peer);
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return std::nullopt;
    return peer;
}

// Only a process of the same user may ask or answer: an abstract socket has no file whose
// permissions would keep others out.
bool peerIsThisUser(const QLocalSocket &socket)
{
    const std::optional<ucred> peer = peerOf(socket);
    return peer && peer->uid == ::geteuid();
}

int remainingMs(const QDeadlineTimer &deadline)
{
    return int(qMax<qint64>(0, deadline.remainingTime()));
}

} // namespace

struct InstanceGuard::Answer
{
    enum class Kind {
        activated, // its GUI thread brought the window forward
        starting, // it is alive and still starting
        silent, // it took the request and said nothing before the deadline (frozen), or is not this user's
        unreachable, // nobody listens (yet), or the connection ended without an answer
    };
    Kind kind = Kind::unreachable;
    qint64 peerPid = 0;
};

InstanceGuard::InstanceGuard(QString folder, QObject *parent)
    : QObject(parent)
    , m_folder(QDir(folder).absolutePath())
{
    m_channelThread.setObjectName(QStringLiteral("kelvarion-instance"));
}

InstanceGuard::~InstanceGuard()
{
    // The channel thread never waits on anything but its own sockets: it ends at once. The
    // lock goes after it (a member declared before the thread).
    m_channelThread.quit();
    m_channelThread.wait();
}

QString InstanceGuard::lockFilePath() const
{
    // In the data folder itself: nothing is ever written beside a library file that is a link
    // to a file elsewhere, which may well be another program's.
    return m_folder + QLatin1Char('/') + lockFileName;
}

QString InstanceGuard::serverName(const QString &databasePath)
{
    const QByteArray hash = QCryptographicHash::hash(databasePath.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("kelvarion-") + QString::fromLatin1(hash.left(32));
}

void InstanceGuard::setStarting(bool starting)
{
    m_starting = starting;
}

bool InstanceGuard::prepareFolder()
{
    if (!QFileInfo(m_folder).isDir()) {
        // A folder made here is private from the start; its parents are the usual ones.
        const QString parent = QFileInfo(m_folder).absolutePath();
        const QString what = QStringLiteral("无法创建目录 %1").arg(m_folder);
        errno = 0;
        if (!QDir().mkpath(parent)
            || (::mkdir(QFile::encodeName(m_folder).constData(), 0700) != 0 && errno != EEXIST)) {
            const int error = errno != 0 ? errno : EACCES;
            m_diskFull = FolderLock::isDiskFull(error);
            m_error = FolderLock::describeFailure(what, error);
            return false;
        }
        if (!QFileInfo(m_folder).isDir()) {
            m_error = FolderLock::describeFailure(what, ENOTDIR);
            return false;
        }
    }
    // One library reached by two paths (a linked folder, a linked file) is still one library.
    if (const QString canonical = QFileInfo(m_folder).canonicalFilePath(); !canonical.isEmpty())
        m_folder = canonical;
    const QString database = m_folder + QLatin1Char('/') + databaseFileName;
    const QString linked = QFileInfo(database).canonicalFilePath();
    m_databasePath = linked.isEmpty() ? database : linked;
    return true;
}

InstanceGuard::Outcome InstanceGuard::claim(std::chrono::milliseconds silence, std::chrono::milliseconds starting)
{
    if (!prepareFolder())
        return Outcome::failed;
    m_lock = std::make_unique<FolderLock>(lockFilePath());
    const QString name = serverName(m_databasePath);
    const QDeadlineTimer startingBound(starting);
    QDeadlineTimer quiet(silence);
    const auto notResponding = [this](bool stillStarting, std::chrono::milliseconds bound) {
        const QString pid = m_holderPid > 0 ? QString::number(m_holderPid) : QStringLiteral("?");
        m_error = stillStarting
            ? QStringLiteral("另一个实例（进程 %1）正在使用数据库 %2，但在 %3 秒内没有完成启动")
                  .arg(pid, m_databasePath)
                  .arg(std::chrono::duration_cast<std::chrono::seconds>(bound).count())
            : QStringLiteral("另一个实例（进程 %1）正在使用数据库 %2，但没有响应").arg(pid, m_databasePath);
        return Outcome::notResponding;
    };
    for (;;) {
        // Asked again on every round: a holder that ended meanwhile leaves the lock to this start.
        bool pidFromPeer = false;
        switch (m_lock->tryTake()) {
        case FolderLock::State::taken:
            switch (listen()) {
            case Listening::yes:
            case Listening::failed:
                return Outcome::first;
            case Listening::nameTaken:
                // An instance on another data folder whose library file is this one.
                pidFromPeer = true;
                break;
            }
            break;
        case FolderLock::State::unguarded:
            if (!m_saidUnguarded) {
                warn(lcApp(),
                     QStringLiteral("⚠️ 数据文件夹 %1 所在的文件系统不支持文件锁，"
                                    "仅由实例通道防止两个实例同时使用它")
                         .arg(m_folder));
                m_saidUnguarded = true;
            }
            switch (listen()) {
            case Listening::yes:
                if (!m_lock->markOurs()) {
                    m_error = m_lock->error();
                    m_diskFull = m_lock->diskFull();
                    return Outcome::failed;
                }
                return Outcome::first;
            case Listening::nameTaken:
                // The instance that listens is the one to ask; its process id comes with it.
                pidFromPeer = true;
                break;
            case Listening::failed:
                m_error = QStringLiteral("数据文件夹 %1 所在的文件系统不支持文件锁，且无法监听实例通道 %2")
                              .arg(m_folder, name);
                return Outcome::failed;
            }
            break;
        case FolderLock::State::held:
            if (m_lock->holderPid() > 0)
                m_holderPid = m_lock->holderPid();
            break;
        case FolderLock::State::failed:
            m_error = m_lock->error();
            m_diskFull = m_lock->diskFull();
            return Outcome::failed;
        }

        const Answer answer = ask(name, quiet);
        if (answer.peerPid > 0 && (pidFromPeer || m_holderPid == 0))
            m_holderPid = answer.peerPid;
        switch (answer.kind) {
        case Answer::Kind::activated:
            return Outcome::handedOver;
        case Answer::Kind::starting:
            if (!m_waitedForStart)
                log(lcApp(),
                    QStringLiteral("⏳ 另一个实例（进程 %1）正在启动，等待它完成启动")
                        .arg(m_holderPid > 0 ? QString::number(m_holderPid) : QStringLiteral("?")));
            m_waitedForStart = true;
            if (startingBound.hasExpired())
                return notResponding(true, starting);
            quiet = QDeadlineTimer(silence);
            QThread::msleep(startingRetryMs);
            break;
        case Answer::Kind::silent:
            return notResponding(false, silence);
        case Answer::Kind::unreachable:
            if (quiet.hasExpired())
                return notResponding(false, silence);
            // The holder may have taken the lock but not be listening yet.
            QThread::msleep(retryMs);
            break;
        }
    }
}

InstanceGuard::Answer InstanceGuard::ask(const QString &name, const QDeadlineTimer &deadline)
{
    QLocalSocket socket;
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket.connectToServer(name);
    if (!socket.waitForConnected(remainingMs(deadline)))
        return {};
    const std::optional<ucred> peer = peerOf(socket);
    // Someone else holds the name: no answer of theirs counts.
    if (!peer || peer->uid != ::geteuid())
        return {Answer::Kind::silent, 0};
    Answer answer{Answer::Kind::silent, qint64(peer->pid)};
    socket.write(activateRequest);
    QByteArray line;
    while (!line.contains('\n') && line.size() <= lineLimit && socket.waitForReadyRead(remainingMs(deadline)))
        line += socket.read(lineLimit + 1 - line.size());
    if (line == activatedAnswer)
        answer.kind = Answer::Kind::activated;
    else if (line == startingAnswer)
        answer.kind = Answer::Kind::starting;
    // A holder that accepted but never answered is frozen: asking again will not help. One
    // that closed the connection without a word may be ending: the lock will tell.
    else if (socket.state() != QLocalSocket::ConnectedState && !deadline.hasExpired())
        answer.kind = Answer::Kind::unreachable;
    return answer;
}

InstanceGuard::Listening InstanceGuard::listen()
{
    if (!m_channelThread.isRunning()) {
        m_channel = new QObject;
        m_channel->moveToThread(&m_channelThread);
        connect(&m_channelThread, &QThread::finished, m_channel, &QObject::deleteLater);
        m_channelThread.start();
    }
    const QString name = serverName(m_databasePath);
    Listening result = Listening::failed;
    QString why;
    // The server lives on the channel thread; made there, waited for here (it only binds a name).
    QMetaObject::invokeMethod(
        m_channel,
        [&] {
            auto *server = new QLocalServer(m_channel);
            server->setSocketOptions(QLocalServer::AbstractNamespaceOption);
            if (!server->listen(name)) {
                result = server->serverError() == QAbstractSocket::AddressInUseError ? Listening::nameTaken
                                                                                     : Listening::failed;
                why = server->errorString();
                delete server;
                return;
            }
            result = Listening::yes;
            connect(server, &QLocalServer::newConnection, m_channel, [this, server] {
                while (QLocalSocket *socket = server->nextPendingConnection()) {
                    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                    if (!peerIsThisUser(*socket)) {
                        socket->abort();
                        continue;
                    }
                    const auto handle = [this, socket] {
                        if (socket->property(answeredKey).toBool())
                            return;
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
                        socket->setProperty(answeredKey, true);
                        if (m_starting) {
                            socket->write(startingAnswer);
                            socket->disconnectFromServer(); // after the answer is written
                            return;
                        }
                        answerFromGuiThread(socket);
                    };
                    connect(socket, &QLocalSocket::readyRead, socket, handle);
                    handle(); // the request may have arrived with the connection
                }
            });
        },
        Qt::BlockingQueuedConnection);
    if (result == Listening::failed) {
        // The instance still runs; only a later start cannot bring it to the front.
        warn(lcApp(), QStringLiteral("⚠️ 无法监听实例通道 %1: %2").arg(name, why));
    }
    return result;
}

void InstanceGuard::answerFromGuiThread(QObject *socket)
{
    // On the channel thread. The answer goes back only once the GUI thread has run the request:
    // a window that is frozen leaves the asker without one.
    const QPointer<QObject> asker(socket);
    QMetaObject::invokeMethod(
        this,
        [this, asker] {
            log(lcApp(), QStringLiteral("🪟 另一次启动请求显示窗口"));
            emit activationRequested();
            QMetaObject::invokeMethod(m_channel, [asker] {
                if (auto *connection = qobject_cast<QLocalSocket *>(asker.data())) {
                    connection->write(activatedAnswer);
                    connection->disconnectFromServer(); // after the answer is written
                }
            });
        },
        Qt::QueuedConnection);
}

} // namespace kv
