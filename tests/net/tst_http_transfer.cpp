#include "Compressed.h"
#include "FastChunkedPeer.h"
#include "GuiGapRecorder.h"
#include "LoopbackHttpServer.h"
#include "ProxyEnvironment.h"
#include "TlsLoopbackPeer.h"

#include "net/HttpTransfer.h"
#include "net/ProxyRule.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

using namespace kv;
using Failure = TransferResult::Failure;

Q_DECLARE_METATYPE(LoopbackHttpServer::Answer)
Q_DECLARE_METATYPE(kv::TransferResult::Failure)
Q_DECLARE_METATYPE(kv::NetworkError)
Q_DECLARE_METATYPE(FastChunkedPeer::Answer)
Q_DECLARE_METATYPE(TlsLoopbackPeer::Validity)

namespace {

constexpr qint64 cap = 1024 * 1024;

// Puts every thread of this process on at most two of the cores it may use, as a small
// machine would, and gives them all back when it goes.
class TwoCores
{
public:
    TwoCores()
    {
        sched_getaffinity(0, sizeof m_before, &m_before);
        CPU_ZERO(&m_two);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
            if (CPU_ISSET(cpu, &m_before)) {
                CPU_SET(cpu, &m_two);
                ++taken;
            }
        }
        applyToEveryThread(m_two);
    }
    ~TwoCores() { applyToEveryThread(m_before); }
    TwoCores(const TwoCores &) = delete;
    TwoCores &operator=(const TwoCores &) = delete;

    bool held() const
    {
        cpu_set_t now;
        return sched_getaffinity(0, sizeof now, &now) == 0 && CPU_EQUAL(&now, &m_two);
    }

private:
    static void applyToEveryThread(const cpu_set_t &cores)
    {
        for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            sched_setaffinity(pid_t(task.toInt()), sizeof cores, &cores);
    }

    cpu_set_t m_before;
    cpu_set_t m_two;
};

QByteArray lesson()
{
    QByteArray text;
    for (int i = 0; i < 400; ++i)
        text += R"({"segment":)" + QByteArray::number(i) + R"(,"text":"光合作用发生在叶绿体中。"})" + "\n";
    return text;
}

// The whole of one request's head from `buffer`, once it is there: its lines, the request
// line first. Empty while it is unfinished.
QList<QByteArray> takeHead(QByteArray &buffer)
{
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return {};
    QList<QByteArray> lines = buffer.left(end).split('\n');
    for (QByteArray &line : lines)
        line = line.trimmed();
    buffer.remove(0, end + 4);
    return lines;
}

// A peer on loopback that hands each connection's bytes, as they arrive, to `serve`.
class ScriptedPeer : public QObject
{
public:
    ScriptedPeer()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    m_buffers[socket] += socket->readAll();
                    serve(socket, m_buffers[socket]);
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

protected:
    // `in`: what the connection sent and was not taken yet.
    virtual void serve(QTcpSocket *socket, QByteArray &in) = 0;

private:
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// A peer that answers every request with the same bytes, written as they stand, and closes
// the connection: answers no well-behaved server sends.
class RawPeer : public ScriptedPeer
{
public:
    explicit RawPeer(QByteArray answer)
        : m_answer(std::move(answer))
    { }

private:
    void serve(QTcpSocket *socket, QByteArray &in) override
    {
        if (takeHead(in).isEmpty())
            return;
        socket->write(m_answer);
        socket->disconnectFromHost();
    }

    QByteArray m_answer;
};

// An HTTP proxy on loopback that records the head of every request it is asked and answers
// a tunnel (CONNECT) with `tunnelStatus`, anything else with a short answer of its own.
class RecordingProxy : public ScriptedPeer
{
public:
    int tunnelStatus = 403;
    QList<QList<QByteArray>> heads; // each request's lines, the request line first

    QByteArray header(qsizetype request, QByteArrayView lowerName) const
    {
        for (const QByteArray &line : heads.value(request)) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == lowerName)
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }

private:
    void serve(QTcpSocket *socket, QByteArray &in) override
    {
        const QList<QByteArray> head = takeHead(in);
        if (head.isEmpty())
            return;
        heads.append(head);
        if (head.first().startsWith("CONNECT ")) {
            QByteArray answer = "HTTP/1.1 " + QByteArray::number(tunnelStatus) + " Refused\r\n";
            if (tunnelStatus == 407)
                answer += "Proxy-Authenticate: Basic realm=\"proxy\"\r\n";
            socket->write(answer + "Content-Length: 0\r\n\r\n");
        } else {
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 9\r\nConnection: close\r\n\r\nvia proxy");
        }
        socket->disconnectFromHost();
    }
};

// A SOCKS5 proxy on loopback that records where it is asked to connect ("host:port") and
// the user name it was given, and then says that host refused the connection.
class RecordingSocksProxy : public ScriptedPeer
{
public:
    QStringList targets;
    QStringList users;

private:
    enum class Stage { greeting, login, request };

    void serve(QTcpSocket *socket, QByteArray &in) override
    {
        Stage &stage = m_stages[socket];
        const auto byte = [&in](qsizetype at) { return at < in.size() ? quint8(in.at(at)) : -1; };
        if (stage == Stage::greeting) {
            if (byte(1) < 0 || in.size() < 2 + byte(1))
                return;
            const bool login = in.mid(2, byte(1)).contains('\x02');
            in.remove(0, 2 + byte(1));
            socket->write(QByteArray("\x05") + (login ? '\x02' : '\x00'));
            stage = login ? Stage::login : Stage::request;
        }
        if (stage == Stage::login) {
            const int userLength = byte(1);
            if (userLength < 0 || byte(2 + userLength) < 0 || in.size() < 3 + userLength + byte(2 + userLength))
                return;
            users.append(QString::fromUtf8(in.mid(2, userLength)));
            in.remove(0, 3 + userLength + byte(2 + userLength));
            socket->write(QByteArray("\x01\x00", 2));
            stage = Stage::request;
        }
        if (stage == Stage::request) {
            QString host;
            qsizetype end = 0;
            if (byte(3) == 1 && in.size() >= 10) {
                host = QHostAddress(qFromBigEndian<quint32>(in.constData() + 4)).toString();
                end = 8;
            } else if (byte(3) == 3 && byte(4) >= 0 && in.size() >= 7 + byte(4)) {
                host = QString::fromLatin1(in.mid(5, byte(4)));
                end = 5 + byte(4);
            } else {
                return;
            }
            targets.append(host + u':' + QString::number(qFromBigEndian<quint16>(in.constData() + end)));
            socket->write(QByteArray("\x05\x05\x00\x01\x00\x00\x00\x00\x00\x00", 10));
            socket->disconnectFromHost();
        }
    }

    QHash<QTcpSocket *, Stage> m_stages;
};

// A port on 127.0.0.1 that takes no connection and refuses none: its listener's queue is
// full, so a connection attempt hangs as one to a host whose address drops packets does.
// Paired with a server on the same port of ::1. Invalid where the system does not behave so.
class DroppingAddress
{
public:
    explicit DroppingAddress(quint16 port)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_listener, 0) != 0)
            return;
        // Fill the queue, then check that one more attempt is left hanging.
        for (int i = 0; i < 4; ++i)
            m_fillers.append(connectWithoutWaiting(address));
        const int probe = connectWithoutWaiting(address);
        pollfd done{probe, POLLOUT, 0};
        m_valid = ::poll(&done, 1, 500) == 0;
        ::close(probe);
    }
    ~DroppingAddress()
    {
        for (const int filler : std::as_const(m_fillers))
            ::close(filler);
        ::close(m_listener);
    }
    DroppingAddress(const DroppingAddress &) = delete;
    DroppingAddress &operator=(const DroppingAddress &) = delete;

    bool valid() const { return m_valid; }

private:
    static int connectWithoutWaiting(const sockaddr_in &address)
    {
        const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(client, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        return client;
    }

    int m_listener = -1;
    QList<int> m_fillers;
    bool m_valid = false;
};

// What a case of the texts' table sets up.
enum class Setup { closedPort, answer, postThroughProxy, proxy, plainPeerOverTls };

// A plain HTTP server that answers whatever arrives at once, a TLS handshake too.
class PlainPeer : public QObject
{
public:
    PlainPeer()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
};

// The tables of one language, as TransportText reads them.
TextLookup tableOf(const TextTable &table)
{
    return [&table](const char *key) { return table.text(key); };
}

} // namespace

Q_DECLARE_METATYPE(Setup)

class TestHttpTransfer : public QObject
{
    Q_OBJECT

    TransferResult wait(QFuture<TransferResult> future, int capMs = 60000)
    {
        if (!QTest::qWaitFor([&future] { return future.isFinished(); }, capMs)) {
            TransferResult unfinished;
            unfinished.failure = Failure::timedOut;
            return unfinished;
        }
        return future.result();
    }

    TransferResult transfer(const QString &url, const QByteArray &method,
                            TransferLimits limits = TransferLimits{std::chrono::seconds(60), cap})
    {
        TransferRequest request;
        request.method = method;
        request.url = QUrl(url);
        request.body = method == "GET" ? "" : "{}";
        return wait(transferHttp(request, limits, Redirects::refuse, nullptr));
    }

    TransferResult transferTrusting(const TlsLoopbackPeer &peer, const QString &url)
    {
        TransferRequest request;
        request.url = QUrl(url);
        request.extraTrustedCertificates = peer.certificatePem;
        return wait(transferHttp(request, TransferLimits{std::chrono::seconds(30), cap}, Redirects::refuse, nullptr));
    }

private slots:
    // HTTPS is spoken with the peer's certificate checked against the authorities we trust,
    // and its host name: a certificate no trusted authority signed, one made for another
    // host name, or one that has expired ends the exchange before a byte of the request
    // (and its key) is sent, and says why.
    void tlsPeersAreVerified_data()
    {
        QTest::addColumn<TlsLoopbackPeer::Validity>("validity");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QByteArray>("reason"); // empty: answered
        using V = TlsLoopbackPeer::Validity;
        QTest::newRow("trusted, its own name") << V::current << true << QStringLiteral("localhost") << QByteArray();
        QTest::newRow("self-signed, not trusted")
            << V::current << false << QStringLiteral("localhost") << QByteArray("network.certificate_self_signed");
        QTest::newRow("trusted, another name")
            << V::current << true << QStringLiteral("127.0.0.1") << QByteArray("network.certificate_other_host");
        QTest::newRow("trusted, expired")
            << V::expired << true << QStringLiteral("localhost") << QByteArray("network.certificate_expired");
    }
    void tlsPeersAreVerified()
    {
        QFETCH(TlsLoopbackPeer::Validity, validity);
        QFETCH(bool, trusted);
        QFETCH(QString, host);
        QFETCH(QByteArray, reason);
        if (!TlsLoopbackPeer::available())
            QSKIP("no openssl tool or no TLS backend");
        QTemporaryDir folder;
        TlsLoopbackPeer peer;
        QVERIFY(peer.start(folder.path(), validity));
        TransferRequest request;
        request.method = "POST";
        request.url = QUrl(QStringLiteral("https://%1:%2/v1/chat").arg(host).arg(peer.port()));
        request.headers = {{"Authorization", "Bearer sk-secret-0123456789"}};
        request.body = "{}";
        if (trusted)
            request.extraTrustedCertificates = peer.certificatePem;
        const TransferResult result =
            wait(transferHttp(request, TransferLimits{std::chrono::seconds(30), cap}, Redirects::refuse, nullptr));
        if (reason.isEmpty()) {
            QVERIFY2(result.isSuccess(), qPrintable(result.errorText));
            QCOMPARE(result.body, QByteArray("ok"));
            QVERIFY(peer.received.startsWith("POST /v1/chat HTTP/1.1\r\n"));
        } else {
            QCOMPARE(result.failure, Failure::transport);
            QCOMPARE(result.error, NetworkError::secureFailed);
            QVERIFY(!peer.received.contains("sk-secret"));
            QVERIFY(result.errorSource);
            QCOMPARE(result.errorSource->key, "network.secure_failed");
            QCOMPARE(result.errorSource->argumentKey, reason.constData());
        }
    }

    // Requests to one host share a connection: the second goes out on the first one's, and
    // the key test, a summary and the chat turns after it pay no new connection and handshake.
    void requestsToOneHostShareAConnection()
    {
        if (!TlsLoopbackPeer::available())
            QSKIP("no openssl tool or no TLS backend");
        QTemporaryDir folder;
        TlsLoopbackPeer peer;
        QVERIFY(peer.start(folder.path()));
        for (int i = 0; i < 3; ++i) {
            const TransferResult result = transferTrusting(peer, peer.baseUrl() + QStringLiteral("/v1/models"));
            QVERIFY2(result.isSuccess(), qPrintable(result.errorText));
            QCOMPARE(result.body, QByteArray("ok"));
        }
        QCOMPARE(peer.requests, 3);
        QCOMPARE(peer.connections, 1);
    }

    // A server that offers HTTP/2 is spoken to in HTTP/2: nghttpd speaks nothing else.
    void http2WhereTheServerOffersIt()
    {
        const QString nghttpd =
            QStandardPaths::findExecutable(QStringLiteral("nghttpd"),
                                           {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
        if (nghttpd.isEmpty() || !TlsLoopbackPeer::available())
            QSKIP("no nghttpd (Debian's nghttp2-server) or no openssl tool");
        QTemporaryDir folder;
        TlsLoopbackPeer certificateOnly; // for its certificate and key
        QVERIFY(certificateOnly.start(folder.path()));
        QFile answer(folder.filePath(QStringLiteral("models.json")));
        QVERIFY(answer.open(QIODevice::WriteOnly));
        answer.write(R"({"data":[{"id":"deepseek-chat"}]})");
        answer.close();
        const quint16 port = LoopbackHttpServer::closedPort();
        QProcess server;
        server.start(nghttpd,
                     {QStringLiteral("--address=127.0.0.1"), QStringLiteral("-d"), folder.path(), QString::number(port),
                      folder.filePath(QStringLiteral("key.pem")), folder.filePath(QStringLiteral("cert.pem"))});
        QVERIFY(server.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(
            [port] {
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, port);
                return probe.waitForConnected(200);
            }(),
            20000);
        const TransferResult result =
            transferTrusting(certificateOnly, QStringLiteral("https://localhost:%1/models.json").arg(port));
        server.kill();
        server.waitForFinished();
        QVERIFY2(result.isSuccess(), qPrintable(result.errorText));
        QCOMPARE(result.body, QByteArray(R"({"data":[{"id":"deepseek-chat"}]})"));
    }

    // A host whose first address drops connections is reached on its other one: the two are
    // raced, so the request neither waits for the first one's time-out nor fails on it.
    // "localhost" is 127.0.0.1 and ::1 to libcurl; here 127.0.0.1 drops, ::1 answers.
    void addressesOfAHostAreRaced()
    {
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHostIPv6))
            QSKIP("no IPv6 on loopback");
        const DroppingAddress dropping(server.serverPort());
        if (!dropping.valid())
            QSKIP("this system refuses rather than drops connections to a full queue");
        connect(&server, &QTcpServer::newConnection, &server, [&server] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nv6");
                    socket->disconnectFromHost();
                });
            }
        });
        const TransferResult result = transfer(QStringLiteral("http://localhost:%1/v1/models").arg(server.serverPort()),
                                               "GET", TransferLimits{std::chrono::seconds(20), cap});
        QVERIFY2(result.isSuccess(), qPrintable(result.errorText));
        QCOMPARE(result.body, QByteArray("v6"));
    }

    // Each request goes through the proxy the environment names for its address, with the
    // meaning curl gives the variables: https through a tunnel (CONNECT), plain http as an
    // absolute-form request, nothing through the proxy for a host no_proxy exempts.
    void environmentProxies_data()
    {
        QTest::addColumn<QStringList>("variables"); // %P: the proxy's port
        QTest::addColumn<QString>("url"); // %S: the server's port
        QTest::addColumn<QByteArray>("asked"); // the proxy's request line; empty: nothing
        QTest::addColumn<NetworkError>("error");
        const QString https = QStringLiteral("https://api.kelvarion.localhost/v1/models");
        const QString http = QStringLiteral("http://api.kelvarion.localhost:%S/v1/models");
        const QByteArray tunnel = "CONNECT api.kelvarion.localhost:443 HTTP/1.1";
        const QByteArray absolute = "GET http://api.kelvarion.localhost:%S/v1/models HTTP/1.1";
        const QString proxy = QStringLiteral("http://127.0.0.1:%P");
        const auto refused = NetworkError::proxyRefused;
        const auto none = NetworkError::none;
        QTest::newRow("https_proxy alone") << QStringList{"https_proxy=" + proxy} << https << tunnel << refused;
        QTest::newRow("HTTPS_PROXY alone") << QStringList{"HTTPS_PROXY=" + proxy} << https << tunnel << refused;
        QTest::newRow("https_proxy, no scheme")
            << QStringList{"https_proxy=127.0.0.1:%P"} << https << tunnel << refused;
        QTest::newRow("https_proxy is not for http")
            << QStringList{"https_proxy=" + proxy} << http << QByteArray() << none;
        QTest::newRow("http_proxy is not for https")
            << QStringList{"http_proxy=" + proxy} << QStringLiteral("https://127.0.0.1:%C/v1/models") << QByteArray()
            << NetworkError::connectionRefused;
        QTest::newRow("HTTP_PROXY is never used") << QStringList{"HTTP_PROXY=" + proxy} << http << QByteArray() << none;
        QTest::newRow("http_proxy for http") << QStringList{"http_proxy=" + proxy} << http << absolute << none;
        QTest::newRow("all_proxy") << QStringList{"all_proxy=" + proxy} << https << tunnel << refused;
        QTest::newRow("ALL_PROXY") << QStringList{"ALL_PROXY=" + proxy} << http << absolute << none;
        QTest::newRow("scheme's own before all_proxy")
            << QStringList{"all_proxy=http://127.0.0.1:9", "http_proxy=" + proxy} << http << absolute << none;
        QTest::newRow("no_proxy=*") << QStringList{"http_proxy=" + proxy, "no_proxy=*"} << http << QByteArray() << none;
        QTest::newRow("NO_PROXY=*") << QStringList{"http_proxy=" + proxy, "NO_PROXY=*"} << http << QByteArray() << none;
        QTest::newRow("no_proxy names the host")
            << QStringList{"http_proxy=" + proxy, "no_proxy=api.kelvarion.localhost"} << http << QByteArray() << none;
        QTest::newRow("no_proxy names a domain above it")
            << QStringList{"http_proxy=" + proxy, "no_proxy=example.com,kelvarion.localhost"} << http << QByteArray()
            << none;
        QTest::newRow("no_proxy names it with a dot")
            << QStringList{"http_proxy=" + proxy, "no_proxy=.kelvarion.localhost"} << http << QByteArray() << none;
        QTest::newRow("no_proxy names other hosts")
            << QStringList{"http_proxy=" + proxy, "no_proxy=elvarion.localhost,api.kelvarion.localhost.example"} << http
            << absolute << none;
        QTest::newRow("no_proxy names its network")
            << QStringList{"http_proxy=" + proxy, "no_proxy=10.0.0.0/8,127.0.0.0/8"}
            << QStringLiteral("http://127.0.0.1:%S/v1/models") << QByteArray() << none;
    }
    void environmentProxies()
    {
        QFETCH(QStringList, variables);
        QFETCH(QString, url);
        QFETCH(QByteArray, asked);
        QFETCH(NetworkError, error);
        RecordingProxy proxy;
        LoopbackHttpServer server;
        server.body = "direct";
        const QString proxyPort = QString::number(proxy.port());
        const QString serverPort = QString::number(server.port());
        variables.replaceInStrings(QStringLiteral("%P"), proxyPort);
        url.replace(QStringLiteral("%S"), serverPort);
        url.replace(QStringLiteral("%C"), QString::number(LoopbackHttpServer::closedPort()));
        asked.replace("%S", serverPort.toLatin1());
        const ProxyEnvironment environment(variables);

        const TransferResult result = transfer(url, "GET", TransferLimits{std::chrono::seconds(20), cap});
        QCOMPARE(result.error, error);
        if (asked.isEmpty()) {
            QVERIFY(proxy.heads.isEmpty());
            if (result.completed())
                QCOMPARE(result.body, QByteArray("direct"));
        } else {
            QCOMPARE(proxy.heads.size(), 1);
            QCOMPARE(proxy.heads.first().first(), asked);
            if (result.completed())
                QCOMPARE(result.body, QByteArray("via proxy"));
            else
                QCOMPARE(result.errorSource->key, "network.proxy_refused");
        }
    }

    // A login written into the proxy's address is given to the proxy; one it refuses (407)
    // ends the request with the proxy's wish for a login, through a tunnel or not.
    void proxyLogins()
    {
        RecordingProxy proxy;
        proxy.tunnelStatus = 407;
        {
            const ProxyEnvironment environment(
                {QStringLiteral("https_proxy=http://learner:pa%40ss@127.0.0.1:%1").arg(proxy.port())});
            const TransferResult tunnel = transfer(QStringLiteral("https://api.kelvarion.localhost/v1/models"), "GET");
            QCOMPARE(tunnel.failure, Failure::transport);
            QCOMPARE(tunnel.error, NetworkError::proxyLogin);
            QCOMPARE(tunnel.errorSource->key, "network.proxy_login");
            // Asked first without the login, to learn the scheme the proxy takes; then with it.
            QCOMPARE(proxy.heads.size(), 2);
            QCOMPARE(proxy.header(0, "proxy-authorization"), QByteArray());
            QCOMPARE(proxy.header(1, "proxy-authorization"), "Basic " + QByteArray("learner:pa@ss").toBase64());
        }
        // An answer of 407 to a plain request (through a proxy, or one on the way that the
        // system does not name) is the proxy's as well, never the provider's.
        RawPeer asksForLogin("HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n");
        const TransferResult plain = transfer(asksForLogin.baseUrl() + QStringLiteral("/v1/models"), "GET");
        QCOMPARE(plain.failure, Failure::transport);
        QCOMPARE(plain.errorSource->key, "network.proxy_login");
    }

    // A SOCKS5 proxy is asked for the address (socks5) or, so that it resolves it, the name
    // (socks5h); a login in its address is given to it.
    void socksProxies_data()
    {
        QTest::addColumn<QString>("proxy"); // %P: its port
        QTest::addColumn<QString>("target"); // %S: the server's port
        QTest::addColumn<QString>("user");
        QTest::newRow("socks5") << QStringLiteral("socks5://127.0.0.1:%P") << QStringLiteral("127.0.0.1:%S")
                                << QString();
        QTest::newRow("socks5h") << QStringLiteral("socks5h://127.0.0.1:%P") << QStringLiteral("localhost:%S")
                                 << QString();
        QTest::newRow("socks5h with a login") << QStringLiteral("socks5h://learner:secret@127.0.0.1:%P")
                                              << QStringLiteral("localhost:%S") << QStringLiteral("learner");
    }
    void socksProxies()
    {
        QFETCH(QString, proxy);
        QFETCH(QString, target);
        QFETCH(QString, user);
        RecordingSocksProxy socks;
        const quint16 serverPort = LoopbackHttpServer::closedPort();
        const ProxyEnvironment environment(
            {QStringLiteral("http_proxy=")
             + QString(proxy).replace(QStringLiteral("%P"), QString::number(socks.port()))});
        const TransferResult result = transfer(QStringLiteral("http://localhost:%1/v1/models").arg(serverPort), "GET");
        QCOMPARE(socks.targets,
                 QStringList{QString(target).replace(QStringLiteral("%S"), QString::number(serverPort))});
        QCOMPARE(socks.users, user.isEmpty() ? QStringList() : QStringList{user});
        // The proxy said the host refused.
        QCOMPARE(result.error, NetworkError::connectionRefused);
    }

    // One rule: wherever any of curl's proxy variables is set (either case, no_proxy included),
    // the environment alone decides, with curl's meaning: a variable of another scheme, or
    // HTTP_PROXY (which curl never reads), leaves the request direct rather than handing it to
    // the desktop's query, whose own environment rules differ. Only with none set is the
    // desktop asked.
    void proxyRule_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<bool>("environmentDecides");
        QTest::addColumn<QByteArray>("proxy");
        QTest::addColumn<QByteArray>("origin");
        QTest::addColumn<QByteArray>("noProxy");
        const QString https = QStringLiteral("https://api.deepseek.com/v1/models");
        const QString http = QStringLiteral("http://updates.example.com/app-config.json");
        const QByteArray none;
        QTest::newRow("https_proxy") << https << QStringList{"https_proxy=p:1"} << true << QByteArray("p:1")
                                     << QByteArray("https_proxy") << none;
        QTest::newRow("lower case first") << https << QStringList{"HTTPS_PROXY=up:1", "https_proxy=low:1"} << true
                                          << QByteArray("low:1") << QByteArray("https_proxy") << none;
        QTest::newRow("empty counts as unset") << https << QStringList{"https_proxy=", "HTTPS_PROXY=up:1"} << true
                                               << QByteArray("up:1") << QByteArray("HTTPS_PROXY") << none;
        QTest::newRow("all_proxy after the scheme's") << https << QStringList{"all_proxy=all:1", "ALL_PROXY=ALL:1"}
                                                      << true << QByteArray("all:1") << QByteArray("all_proxy") << none;
        QTest::newRow("ALL_PROXY") << http << QStringList{"ALL_PROXY=ALL:1"} << true << QByteArray("ALL:1")
                                   << QByteArray("ALL_PROXY") << none;
        QTest::newRow("http_proxy alone, an https address: direct")
            << https << QStringList{"http_proxy=p:1"} << true << none << none << none;
        QTest::newRow("https_proxy alone, an http address: direct")
            << http << QStringList{"https_proxy=p:1"} << true << none << none << none;
        QTest::newRow("HTTP_PROXY alone: never used")
            << http << QStringList{"HTTP_PROXY=up:1"} << true << none << none << none;
        QTest::newRow("HTTP_PROXY alone, an https address")
            << https << QStringList{"HTTP_PROXY=up:1"} << true << none << none << none;
        QTest::newRow("no_proxy alone: direct")
            << https << QStringList{"no_proxy=example.com"} << true << none << none << QByteArray("example.com");
        QTest::newRow("NO_PROXY alone") << https << QStringList{"NO_PROXY=*"} << true << none << none
                                        << QByteArray("*");
        QTest::newRow("no_proxy goes along with the proxy")
            << https << QStringList{"https_proxy=p:1", "no_proxy=a,b", "NO_PROXY=c"} << true << QByteArray("p:1")
            << QByteArray("https_proxy") << QByteArray("a,b");
        QTest::newRow("nothing set: the desktop") << https << QStringList() << false << none << none << none;
        QTest::newRow("other variables do not count")
            << https << QStringList{"ftp_proxy=p:1", "SOCKS_PROXY=p:2"} << false << none << none << none;
    }
    void proxyRule()
    {
        QFETCH(QString, url);
        QFETCH(QStringList, variables);
        QFETCH(bool, environmentDecides);
        QFETCH(QByteArray, proxy);
        QFETCH(QByteArray, origin);
        QFETCH(QByteArray, noProxy);
        const EnvironmentLookup env = [&variables](const char *name) {
            for (const QString &variable : variables) {
                if (variable.section(u'=', 0, 0) == QLatin1String(name))
                    return variable.section(u'=', 1).toLatin1();
            }
            return QByteArray();
        };
        QCOMPARE(environmentNamesProxies(env), environmentDecides);
        if (!environmentDecides)
            return;
        const ProxyRoute route = environmentRoute(QUrl(url), env);
        QCOMPARE(route.proxy, proxy);
        QCOMPARE(route.origin, origin);
        QCOMPARE(route.noProxy, noProxy);
    }

    // The desktop is asked once for each origin and its answer kept until its settings change;
    // a query that takes long holds no request of another origin, and the requests of one
    // origin share one query.
    void desktopAnswersAreKept()
    {
        // Standard locks: Qt's wait condition unlocks and locks its mutex where the thread
        // sanitizer cannot see it.
        struct Desktop
        {
            std::mutex mutex;
            std::condition_variable released;
            bool slowReleased = false;
            QStringList asked;
        };
        auto desktop = std::make_shared<Desktop>();
        const DesktopProxyQuery query = [desktop](const QUrl &url) {
            std::unique_lock<std::mutex> lock(desktop->mutex);
            desktop->asked << url.host();
            if (url.host() == QLatin1String("slow.example.com"))
                desktop->released.wait(lock, [&] { return desktop->slowReleased; });
            return QList<QNetworkProxy>{
                QNetworkProxy(QNetworkProxy::HttpProxy, url.host() + QStringLiteral(".proxy"), 8080)};
        };
        QByteArray mark = "first";
        DesktopProxies proxies(query, [&mark] { return mark; });
        QList<QByteArray> slowAnswers;
        QByteArray fastAnswer;
        proxies.ask(QUrl(QStringLiteral("https://slow.example.com/a")),
                    [&](const ProxyRoute &route) { slowAnswers << route.proxy; });
        proxies.ask(QUrl(QStringLiteral("https://slow.example.com/b")),
                    [&](const ProxyRoute &route) { slowAnswers << route.proxy; });
        proxies.ask(QUrl(QStringLiteral("https://fast.example.com/")),
                    [&](const ProxyRoute &route) { fastAnswer = route.proxy; });
        QTRY_COMPARE_WITH_TIMEOUT(fastAnswer, QByteArray("http://fast.example.com.proxy:8080"), 20000);
        QVERIFY(slowAnswers.isEmpty());
        QCOMPARE(proxies.queriesStarted(), 2);
        {
            const std::lock_guard<std::mutex> lock(desktop->mutex);
            desktop->slowReleased = true;
            desktop->released.notify_all();
        }
        QTRY_COMPARE_WITH_TIMEOUT(slowAnswers.size(), 2, 20000);
        QCOMPARE(slowAnswers.first(), QByteArray("http://slow.example.com.proxy:8080"));
        // Known now, for any path of the origin; another port is another origin.
        QCOMPARE(proxies.known(QUrl(QStringLiteral("https://fast.example.com/other")))->proxy,
                 QByteArray("http://fast.example.com.proxy:8080"));
        QVERIFY(!proxies.known(QUrl(QStringLiteral("https://fast.example.com:8443/"))));
        QCOMPARE(proxies.queriesStarted(), 2);
        // The desktop's settings changed: asked again, once the change is seen.
        mark = "second";
        QTRY_VERIFY_WITH_TIMEOUT(!proxies.known(QUrl(QStringLiteral("https://fast.example.com/"))), 20000);
        bool answered = false;
        proxies.ask(QUrl(QStringLiteral("https://fast.example.com/")), [&](const ProxyRoute &) { answered = true; });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 20000);
        QCOMPARE(proxies.queriesStarted(), 3);
        // A request that ended meanwhile is not answered.
        const quint64 gone = proxies.ask(QUrl(QStringLiteral("https://gone.example.com/")),
                                         [](const ProxyRoute &) { QFAIL("answered after it was forgotten"); });
        proxies.forget(gone);
        const auto timesAsked = [&desktop](const QString &host) {
            const std::lock_guard<std::mutex> lock(desktop->mutex);
            return desktop->asked.count(host);
        };
        QTRY_COMPARE_WITH_TIMEOUT(timesAsked(QStringLiteral("gone.example.com")), 1, 20000);
        QTest::qWait(50);
    }

    // The desktop's answers as curl takes them.
    void desktopAnswers_data()
    {
        QTest::addColumn<QList<QNetworkProxy>>("answers");
        QTest::addColumn<QByteArray>("proxy");
        using P = QNetworkProxy;
        const QString host = QStringLiteral("proxy.lan");
        QTest::newRow("direct") << QList<P>{P(P::NoProxy)} << QByteArray();
        QTest::newRow("nothing") << QList<P>{} << QByteArray();
        QTest::newRow("http") << QList<P>{P(P::HttpProxy, host, 3128)} << QByteArray("http://proxy.lan:3128");
        QTest::newRow("http with a login")
            << QList<P>{P(P::HttpProxy, host, 3128, QStringLiteral("me"), QStringLiteral("p@ss:w"))}
            << QByteArray("http://me:p%40ss:w@proxy.lan:3128");
        QTest::newRow("socks5 resolves names")
            << QList<P>{P(P::Socks5Proxy, host, 1080)} << QByteArray("socks5h://proxy.lan:1080");
        QTest::newRow("an unusable kind is passed over")
            << QList<P>{P(P::FtpCachingProxy, host, 21), P(P::HttpProxy, host, 8080)}
            << QByteArray("http://proxy.lan:8080");
        QTest::newRow("direct before a proxy") << QList<P>{P(P::NoProxy), P(P::HttpProxy, host, 8080)} << QByteArray();
    }
    void desktopAnswers()
    {
        QFETCH(QList<QNetworkProxy>, answers);
        QFETCH(QByteArray, proxy);
        QCOMPARE(curlProxy(answers), proxy);
    }

    // Whether a failed connection was the proxy's or the host's is asked of curl's own no_proxy
    // matcher: a host it exempts says the host refused, any other that the proxy did.
    void failedConnectionNamesWhoRefused_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QByteArray>("noProxy");
        QTest::addColumn<QByteArray>("key");
        const QByteArray host = "network.connection_refused";
        const QByteArray proxy = "network.proxy_refused";
        QTest::newRow("star") << QStringLiteral("api.kelvarion.localhost") << QByteArray("*") << host;
        QTest::newRow("the host") << QStringLiteral("api.kelvarion.localhost") << QByteArray("api.kelvarion.localhost")
                                  << host;
        QTest::newRow("a domain above") << QStringLiteral("api.kelvarion.localhost")
                                        << QByteArray("kelvarion.localhost") << host;
        QTest::newRow("with its dot") << QStringLiteral("api.kelvarion.localhost") << QByteArray(".kelvarion.localhost")
                                      << host;
        QTest::newRow("not a tail of a label")
            << QStringLiteral("api.kelvarion.localhost") << QByteArray("elvarion.localhost") << proxy;
        QTest::newRow("another host") << QStringLiteral("api.kelvarion.localhost") << QByteArray("example.com")
                                      << proxy;
        QTest::newRow("an address") << QStringLiteral("127.0.0.1") << QByteArray("127.0.0.1") << host;
        QTest::newRow("its network") << QStringLiteral("127.0.0.1") << QByteArray("10.0.0.0/8,127.0.0.0/8") << host;
        QTest::newRow("another network") << QStringLiteral("127.0.0.1") << QByteArray("192.168.0.0/16") << proxy;
        QTest::newRow("none") << QStringLiteral("127.0.0.1") << QByteArray() << proxy;
    }
    void failedConnectionNamesWhoRefused()
    {
        QFETCH(QString, host);
        QFETCH(QByteArray, noProxy);
        QFETCH(QByteArray, key);
        QStringList variables{QStringLiteral("http_proxy=http://127.0.0.1:%1").arg(LoopbackHttpServer::closedPort())};
        if (!noProxy.isEmpty())
            variables << QStringLiteral("no_proxy=") + QString::fromLatin1(noProxy);
        const ProxyEnvironment environment(variables);
        const TransferResult result =
            transfer(QStringLiteral("http://%1:%2/v1/models").arg(host).arg(LoopbackHttpServer::closedPort()), "GET");
        QCOMPARE(result.failure, Failure::transport);
        QCOMPARE(QByteArray(result.errorSource->key), key);
    }

    // Answers no server should send are refused as not valid HTTP, never taken for an answer;
    // an interim answer is read past, and a body that ends with the connection is whole.
    void framing_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("interim answer first") << QByteArray("HTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n"
                                                            "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello")
                                              << Failure::none << QByteArray("hello");
        QTest::newRow("two interim answers")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\n\r\n"
                          "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello")
            << Failure::none << QByteArray("hello");
        QTest::newRow("ends with the connection")
            << QByteArray("HTTP/1.1 200 OK\r\n\r\nhello") << Failure::none << QByteArray("hello");
        QTest::newRow("chunked with a trailer")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\nX-Sum: 1\r\n\r\n")
            << Failure::none << QByteArray("hello");
        QTest::newRow("repeated equal lengths")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 5, 5\r\n\r\nhello") << Failure::none
            << QByteArray("hello");
        QTest::newRow("conflicting lengths")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 3\r\n\r\nhello")
            << Failure::transport << QByteArray();
        QTest::newRow("conflicting lengths in one field")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5, 3\r\n\r\nhello") << Failure::transport << QByteArray();
        QTest::newRow("negative length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nhello")
                                         << Failure::transport << QByteArray();
        QTest::newRow("chunk size past 64 bits") << QByteArray(
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nfffffffffffffffffff1\r\nhello\r\n0\r\n\r\n")
                                                 << Failure::transport << QByteArray();
        QTest::newRow("chunk size not a number")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n")
            << Failure::transport << QByteArray();
        QTest::newRow("no status line") << QByteArray("hello there\r\n\r\n") << Failure::transport << QByteArray();
        QTest::newRow("closed before any answer") << QByteArray() << Failure::transport << QByteArray();
        QTest::newRow("chunked, cut off") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel")
                                          << Failure::transport << QByteArray();
    }
    void framing()
    {
        QFETCH(QByteArray, answer);
        QFETCH(Failure, failure);
        QFETCH(QByteArray, body);
        RawPeer peer(answer);
        const TransferResult result = transfer(peer.baseUrl() + QStringLiteral("/v1/models"), "GET");
        QCOMPARE(result.failure, failure);
        QCOMPARE(result.body, body);
        if (failure == Failure::none) {
            QCOMPARE(result.status, 200);
        } else {
            QVERIFY(!result.status);
            QVERIFY(result.errorSource);
            QVERIFY(QByteArrayList({"network.invalid_answer", "network.closed_early", "network.no_answer"})
                        .contains(QByteArray(result.errorSource->key)));
        }
    }

    // The request as it goes out: the body byte for byte, the caller's headers, and of its own
    // only what HTTP needs (Host, Content-Length, the encodings we inflate); a header with an
    // empty value is sent empty, not dropped.
    void requestOnTheWire()
    {
        LoopbackHttpServer server;
        TransferRequest request;
        request.method = "POST";
        request.url = QUrl(server.baseUrl() + QStringLiteral("/v1/messages?beta=true"));
        request.headers = {{"x-api-key", ""}, {"anthropic-version", "2023-06-01"}};
        request.body =
            QByteArray("{\"text\":\"光\"}") + QByteArray(1, '\0') + "\r\n" + QByteArray(2 * 1024 * 1024, 'x');
        const TransferResult result =
            wait(transferHttp(request, TransferLimits{std::chrono::seconds(30), cap}, Redirects::refuse, nullptr));
        QVERIFY2(result.isSuccess(), qPrintable(result.errorText));
        QCOMPARE(server.requests.size(), 1);
        const LoopbackHttpServer::Request &seen = server.requests.first();
        QCOMPARE(seen.method, QByteArray("POST"));
        QCOMPARE(seen.target, QByteArray("/v1/messages?beta=true"));
        QCOMPARE(seen.body, request.body);
        QCOMPARE(QList<QByteArray>(seen.headers.keyBegin(), seen.headers.keyEnd()),
                 (QList<QByteArray>{"accept-encoding", "anthropic-version", "content-length", "host", "user-agent",
                                    "x-api-key"}));
        QCOMPARE(seen.headers.value("user-agent"), userAgent());
        QVERIFY2(QRegularExpression(QStringLiteral("^Kelvarion/\\d+\\.\\d+\\.\\d+ \\(Linux\\)$"))
                     .match(QString::fromLatin1(userAgent()))
                     .hasMatch(),
                 userAgent().constData());
        QCOMPARE(seen.headers.value("x-api-key"), QByteArray());
        QCOMPARE(seen.headers.value("accept-encoding"), QByteArray("gzip, deflate"));
        QCOMPARE(seen.headers.value("content-length"), QByteArray::number(request.body.size()));
    }

    // What cannot be sent safely is not sent: a line break in a header, a scheme other than http(s).
    void unsafeRequestsAreRefused_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("line break in a value")
            << QString() << QByteArray("sk-1\r\nX-Injected: 1") << QByteArray("network.invalid_header");
        QTest::newRow("NUL in a value") << QString() << QByteArray("sk-1\0", 5) << QByteArray("network.invalid_header");
        QTest::newRow("file scheme") << QStringLiteral("file:///etc/passwd") << QByteArray("sk-1")
                                     << QByteArray("network.unknown_protocol");
    }
    void unsafeRequestsAreRefused()
    {
        QFETCH(QString, url);
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, key);
        LoopbackHttpServer server;
        TransferRequest request;
        request.url = QUrl(url.isEmpty() ? server.baseUrl() + QStringLiteral("/v1/models") : url);
        request.headers = {{"Authorization", "Bearer " + value}};
        const TransferResult result =
            wait(transferHttp(request, TransferLimits{std::chrono::seconds(10), cap}, Redirects::refuse, nullptr));
        QCOMPARE(result.failure, Failure::transport);
        QCOMPARE(QByteArray(result.errorSource->key), key);
        QVERIFY(server.probe());
        QCOMPARE(server.connections, 0);
    }

    // A request whose owner goes away leaves at once: its connection is closed mid-body and
    // its future ends canceled.
    void ownerTakesTheRequestAlong()
    {
        FastChunkedPeer::Options options;
        options.maxBytesPerAnswer = 512 * 1024 * 1024;
        FastChunkedPeer peer(options);
        auto owner = std::make_unique<QObject>();
        TransferRequest request;
        request.url = QUrl(peer.baseUrl() + QStringLiteral("/v1/chat"));
        QFuture<TransferResult> future =
            transferHttp(request, TransferLimits{std::chrono::seconds(120), qint64(1) << 40}, Redirects::refuse,
                         owner.get());
        QTRY_VERIFY_WITH_TIMEOUT(peer.bodyBytesSent() > 0, 30000);
        owner.reset();
        QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 30000);
        QVERIFY(future.isCanceled());
        QTRY_VERIFY_WITH_TIMEOUT(peer.anyAnswerEnded(), 30000);
    }

    // An owned request's answer finishes on its owner's thread, so that a continuation with the
    // owner as its context checks the owner where it lives and may be deleted.
    void answerFinishesOnTheOwnersThread()
    {
        LoopbackHttpServer server;
        server.body = "{}";
        QObject owner;
        TransferRequest request;
        request.url = QUrl(server.baseUrl() + QStringLiteral("/v1/chat"));
        QThread *finishedOn = nullptr;
        const QFuture<void> seen =
            transferHttp(request, TransferLimits{std::chrono::seconds(30), 1024}, Redirects::refuse, &owner)
                .then([&finishedOn](const TransferResult &) { finishedOn = QThread::currentThread(); });
        QTRY_VERIFY_WITH_TIMEOUT(seen.isFinished(), 30000);
        QCOMPARE(finishedOn, QThread::currentThread());
    }

    // Each outcome has its own sentence of our table, wholly in the interface language and said
    // again in another one; the library's own words (libcurl's, OpenSSL's, zlib's) go to the log
    // only, behind the Chinese sentence, and never with a proxy's password.
    void transportTexts_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QByteArray>("value"); // a peer's answer, or a proxy variable
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QString>("chinese");
        QTest::addColumn<QString>("english");
        QTest::addColumn<bool>("libraryWords"); // the log carries the library's words after ours
        QTest::newRow("refused") << Setup::closedPort << QByteArray() << QByteArray("network.connection_refused")
                                 << QStringLiteral("连接被拒绝") << QStringLiteral("Connection refused") << false;
        QTest::newRow("a status line of four digits")
            << Setup::answer << QByteArray("HTTP/1.1 2000 OK\r\nContent-Length: 2\r\n\r\nok")
            << QByteArray("network.invalid_answer") << QStringLiteral("响应不是有效的 HTTP")
            << QStringLiteral("The answer was not valid HTTP") << true;
        QTest::newRow("no status line") << Setup::answer << QByteArray("hello there\r\n\r\n")
                                        << QByteArray("network.invalid_answer") << QStringLiteral("响应不是有效的 HTTP")
                                        << QStringLiteral("The answer was not valid HTTP") << true;
        QTest::newRow("a 407 cut short, to a plain POST")
            << Setup::postThroughProxy
            << QByteArray("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"p\"\r\n"
                          "Content-Length: 100\r\n\r\nshort")
            << QByteArray("network.proxy_login") << QStringLiteral("代理服务器要求登录")
            << QStringLiteral("The proxy asks for a login") << false;
        QTest::newRow("a proxy address that does not parse")
            << Setup::proxy << QByteArray("https_proxy=http://learner:secret@[bad")
            << QByteArray("network.proxy_invalid") << QStringLiteral("https_proxy中的代理服务器地址无效")
            << QStringLiteral("The proxy address in https_proxy is invalid") << true;
        QTest::newRow("a proxy port out of range")
            << Setup::proxy << QByteArray("all_proxy=http://learner:secret@127.0.0.1:99999")
            << QByteArray("network.proxy_invalid") << QStringLiteral("all_proxy中的代理服务器地址无效")
            << QStringLiteral("The proxy address in all_proxy is invalid") << true;
        QTest::newRow("a proxy of a kind curl does not speak")
            << Setup::proxy << QByteArray("HTTPS_PROXY=ftp://learner:secret@127.0.0.1:21")
            << QByteArray("network.proxy_invalid") << QStringLiteral("HTTPS_PROXY中的代理服务器地址无效")
            << QStringLiteral("The proxy address in HTTPS_PROXY is invalid") << true;
        QTest::newRow("a peer that does not speak TLS")
            << Setup::plainPeerOverTls << QByteArray() << QByteArray("network.secure_failed")
            << QStringLiteral("安全连接失败：该地址上的服务器不使用 TLS 安全连接")
            << QStringLiteral("The secure connection failed: the server at this address does not speak TLS") << true;
        QTest::newRow("a damaged gzip body")
            << Setup::answer
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 12\r\n\r\n\x1f\x8b"
                          "0123456789")
            << QByteArray("network.damaged_body") << QStringLiteral("响应的压缩内容已损坏")
            << QStringLiteral("The answer's compressed body is damaged") << true;
        QTest::newRow("a coding we cannot read")
            << Setup::answer << QByteArray("HTTP/1.1 200 OK\r\nContent-Encoding: br\r\nContent-Length: 4\r\n\r\nabcd")
            << QByteArray("network.unknown_coding") << QStringLiteral("响应使用了无法读取的内容编码：br")
            << QStringLiteral("The answer uses a content coding that cannot be read: br") << false;
        QTest::newRow("cut short") << Setup::answer << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc")
                                   << QByteArray("network.closed_early") << QStringLiteral("连接在响应传完之前被关闭")
                                   << QStringLiteral("The connection closed before the answer ended") << true;
        QTest::newRow("closed without an answer")
            << Setup::answer << QByteArray() << QByteArray("network.no_answer")
            << QStringLiteral("服务器未作出响应就关闭了连接")
            << QStringLiteral("The server closed the connection without answering") << false;
    }
    void transportTexts()
    {
        QFETCH(Setup, setup);
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, key);
        QFETCH(QString, chinese);
        QFETCH(QString, english);
        QFETCH(bool, libraryWords);
        RawPeer peer(value);
        PlainPeer plain;
        QStringList variables;
        QString url = peer.baseUrl() + QStringLiteral("/v1/models");
        QByteArray method = "GET";
        switch (setup) {
        case Setup::closedPort:
            url = QStringLiteral("http://127.0.0.1:%1/").arg(LoopbackHttpServer::closedPort());
            break;
        case Setup::answer:
            break;
        case Setup::postThroughProxy:
            variables << QStringLiteral("http_proxy=") + peer.baseUrl();
            url = QStringLiteral("http://api.kelvarion.localhost/v1/chat/completions");
            method = "POST";
            break;
        case Setup::proxy:
            variables << QString::fromLatin1(value);
            url = QStringLiteral("https://api.kelvarion.localhost/v1/models");
            break;
        case Setup::plainPeerOverTls:
            url = QStringLiteral("https://127.0.0.1:%1/v1/models").arg(plain.port());
            break;
        }
        const ProxyEnvironment environment(variables);
        const TransferResult result = transfer(url, method);
        QVERIFY(result.errorSource);
        QCOMPARE(QByteArray(result.errorSource->key), key);
        const TextTable zh(QStringLiteral("zh_CN"));
        const TextTable en(QStringLiteral("en"));
        QCOMPARE(result.errorSource->text(tableOf(zh)), chinese);
        QCOMPARE(result.errorSource->text(tableOf(en)), english);
        // No tables installed here: the interface language's lookup gives the key.
        QCOMPARE(result.errorText, QString::fromLatin1(result.errorSource->key));
        const QString logged = result.errorSource->logText();
        QVERIFY2(logged.startsWith(chinese), qPrintable(logged));
        QCOMPARE(logged.size() > chinese.size(), libraryWords);
        QVERIFY2(!logged.contains(QLatin1String("secret")), qPrintable(logged));
    }

    // A reason or a name inside a sentence is said in the sentence's language.
    void sentencesWithAPart()
    {
        const TextTable zh(QStringLiteral("zh_CN"));
        const TextTable en(QStringLiteral("en"));
        const TransportText expired{"network.secure_failed", {}, "network.certificate_expired"};
        QCOMPARE(expired.text(tableOf(zh)), QStringLiteral("安全连接失败：证书已过期"));
        QCOMPARE(expired.text(tableOf(en)),
                 QStringLiteral("The secure connection failed: the certificate has expired"));
        const TransportText host{"network.host_not_found", QStringLiteral("api.example.com")};
        QCOMPARE(host.text(tableOf(zh)), QStringLiteral("找不到主机 api.example.com"));
        QCOMPARE(host.text(tableOf(en)), QStringLiteral("Host api.example.com not found"));
        const TransportText desktop{"network.proxy_invalid", {}, "network.desktop_proxy_setting"};
        QCOMPARE(desktop.text(tableOf(zh)), QStringLiteral("桌面的代理设置中的代理服务器地址无效"));
        QCOMPARE(desktop.text(tableOf(en)),
                 QStringLiteral("The proxy address in the desktop's proxy setting is invalid"));
    }

    // Every text the transfer names has its words in both languages.
    void everyTransportTextIsTranslated()
    {
        QFile source(QStringLiteral(KV_NET_SOURCE_DIR "/TransportText.h"));
        QVERIFY(source.open(QIODevice::ReadOnly));
        static const QRegularExpression key(QStringLiteral("\"(network\\.[a-z_]+)\""));
        QStringList keys;
        for (auto match = key.globalMatch(QString::fromUtf8(source.readAll())); match.hasNext();)
            keys << match.next().captured(1);
        QVERIFY(keys.size() > 30);
        // Each wholly in its language: the English without Chinese, the Chinese with no English
        // word but the names that are not translated.
        static const QRegularExpression chineseCharacter(QStringLiteral("[\\x{3000}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
        static const QRegularExpression latinWord(QStringLiteral("[A-Za-z]+"));
        const QStringList names{QStringLiteral("HTTP"), QStringLiteral("TLS"), QStringLiteral("Kelvarion")};
        for (const QString &suffix : {QStringLiteral("zh_CN"), QStringLiteral("en")}) {
            const TextTable table(suffix);
            for (const QString &k : std::as_const(keys)) {
                const QString text = table.text(k.toLatin1().constData());
                QVERIFY2(text != k, qPrintable(suffix + u' ' + k));
                if (suffix == QLatin1String("en")) {
                    QVERIFY2(!text.contains(chineseCharacter), qPrintable(k + u' ' + text));
                    continue;
                }
                for (auto word = latinWord.globalMatch(text); word.hasNext();)
                    QVERIFY2(names.contains(word.next().captured()), qPrintable(k + u' ' + text));
                // One word for the answer.
                QVERIFY2(!text.contains(QStringLiteral("回答")), qPrintable(k + u' ' + text));
            }
        }
    }

    // A compressed body is inflated and handed over whole; one cut short, unfinished or
    // damaged is a failure of the exchange, as a plain body cut short is; one that inflates
    // past the cap is too large, however small it was on the wire.
    void compressedBodies_data()
    {
        QTest::addColumn<LoopbackHttpServer::Answer>("answer");
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QByteArray>("body");
        using A = LoopbackHttpServer::Answer;
        using M = LoopbackHttpServer::Mode;
        using kvtest::Compression;
        const QByteArray text = lesson();
        const QByteArray gzip = kvtest::compressed(text);
        auto encoded = [](const char *coding) {
            return QList<QPair<QByteArray, QByteArray>>{{"Content-Encoding", coding}};
        };

        QTest::newRow("gzip") << A{M::Respond, 200, gzip, encoded("gzip")} << Failure::none << text;
        QTest::newRow("deflate") << A{M::Respond, 200, kvtest::compressed(text, Compression::zlib), encoded("deflate")}
                                 << Failure::none << text;
        QTest::newRow("deflate without its zlib wrapper")
            << A{M::Respond, 200, kvtest::compressed(text, Compression::rawDeflate), encoded("deflate")}
            << Failure::none << text;
        QTest::newRow("gzip refusal") << A{M::Respond, 401, gzip, encoded("gzip")} << Failure::none << text;
        QTest::newRow("plain") << A{M::Respond, 200, text} << Failure::none << text;
        QTest::newRow("gzip, declared length not reached")
            << A{M::CutShort, 200, gzip.left(gzip.size() / 2), encoded("gzip")} << Failure::transport << QByteArray();
        QTest::newRow("gzip without its trailer")
            << A{M::Respond, 200, gzip.chopped(8), encoded("gzip")} << Failure::transport << QByteArray();
        QTest::newRow("deflate stream unfinished")
            << A{M::Respond, 200, kvtest::compressed(text, Compression::zlib).chopped(20), encoded("deflate")}
            << Failure::transport << QByteArray();
        QTest::newRow("gzip refusal cut short")
            << A{M::CutShort, 401, gzip.left(gzip.size() / 2), encoded("gzip")} << Failure::transport << QByteArray();
        QTest::newRow("plain, declared length not reached")
            << A{M::CutShort, 200, text.left(100)} << Failure::transport << QByteArray();
        QTest::newRow("damaged gzip") << A{M::Respond, 200, QByteArray(64, '\x1f'), encoded("gzip")}
                                      << Failure::transport << QByteArray();
        QTest::newRow("damaged deflate") << A{M::Respond, 200, QByteArray(64, '\xff'), encoded("deflate")}
                                         << Failure::transport << QByteArray();
        // Codings applied one after another are undone in the reverse order, each to its end.
        const QByteArray twice = kvtest::compressed(gzip);
        QTest::newRow("gzip, gzip") << A{M::Respond, 200, twice, encoded("gzip, gzip")} << Failure::none << text;
        QTest::newRow("gzip on two lines")
            << A{M::Respond, 200, twice, {{"Content-Encoding", "gzip"}, {"Content-Encoding", "gzip"}}} << Failure::none
            << text;
        QTest::newRow("deflate, then gzip")
            << A{M::Respond, 200, kvtest::compressed(kvtest::compressed(text, Compression::zlib)),
                 encoded("deflate, gzip")}
            << Failure::none << text;
        QTest::newRow("identity among them")
            << A{M::Respond, 200, twice, encoded("identity, gzip, gzip")} << Failure::none << text;
        QTest::newRow("gzip, gzip, the inner stream cut short")
            << A{M::Respond, 200, kvtest::compressed(gzip.left(gzip.size() / 2)), encoded("gzip, gzip")}
            << Failure::transport << QByteArray();
        QTest::newRow("gzip named twice, compressed once")
            << A{M::Respond, 200, gzip, encoded("gzip, gzip")} << Failure::transport << QByteArray();
        QTest::newRow("a coding we cannot undo")
            << A{M::Respond, 200, gzip, encoded("gzip, br")} << Failure::transport << QByteArray();
        QTest::newRow("gzip inflating past the cap")
            << A{M::Respond, 200, kvtest::compressed(QByteArray(4 * cap, '0')), encoded("gzip")}
            << Failure::bodyTooLarge << QByteArray();
    }
    void compressedBodies()
    {
        QFETCH(LoopbackHttpServer::Answer, answer);
        QFETCH(Failure, failure);
        QFETCH(QByteArray, body);
        LoopbackHttpServer server;
        server.answerNext(answer);
        const TransferResult result = transfer(server.baseUrl() + QStringLiteral("/doc"), "GET");
        QCOMPARE(result.failure, failure);
        QCOMPARE(result.body, body);
        if (failure == Failure::none) {
            QCOMPARE(result.status, answer.status);
        } else {
            QVERIFY(!result.status);
            QVERIFY(!result.errorText.isEmpty() || failure != Failure::transport);
        }
        QCOMPARE(server.requests.first().headers.value("accept-encoding"), QByteArray("gzip, deflate"));
    }

    // A peer writing an endless chunked body as fast as loopback allows: the exchange ends as
    // too large once the cap is passed, having read little more than the cap, and the
    // thread that draws the window kept running meanwhile.
    void fastEndlessBody_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("gzip");
        QTest::newRow("GET") << QByteArray("GET") << false;
        QTest::newRow("POST") << QByteArray("POST") << false;
        QTest::newRow("GET, gzip") << QByteArray("GET") << true;
        QTest::newRow("POST, gzip") << QByteArray("POST") << true;
    }
    void fastEndlessBody()
    {
        QFETCH(QByteArray, method);
        QFETCH(bool, gzip);
        FastChunkedPeer::Options options;
        options.gzip = gzip;
        options.maxBytesPerAnswer = 512 * 1024 * 1024; // a broken build fails here, not the machine
        FastChunkedPeer peer(options);
        TransferWatch watch;
        const TransferResult result = transfer(peer.baseUrl() + QStringLiteral("/v1/chat"), method);
        QVERIFY2(result.failure == Failure::bodyTooLarge, qPrintable(result.errorText));
        QVERIFY2(watch.readNear(cap), watch.readText());
        QVERIFY2(watch.threadKeptGoing(), watch.gapText());
        QTRY_VERIFY_WITH_TIMEOUT(peer.anyAnswerEnded(), 30000); // the connection was closed, not left to drain
    }

    // Request after request on one manager, the whole process on two cores: a fast endless
    // body stops at the cap every time, plain or compressed, never reading far past it.
    void bodyCapHoldsOnTwoCoresEveryTime()
    {
        transfer(QStringLiteral("http://127.0.0.1:%1/").arg(LoopbackHttpServer::closedPort()), "GET"); // threads up
        const TwoCores cores;
        QVERIFY(cores.held());
        const TransferLimits limits; // the cap the application uses
        for (int round = 0; round < 40; ++round) {
            FastChunkedPeer::Options options;
            options.gzip = round % 2 == 1;
            options.maxBytesPerAnswer = 512 * 1024 * 1024;
            FastChunkedPeer peer(options);
            TransferWatch watch;
            const TransferResult result = transfer(peer.baseUrl() + QStringLiteral("/v1/models"), "GET", limits);
            const QByteArray where = "round " + QByteArray::number(round) + ": " + watch.readText();
            QVERIFY2(result.failure == Failure::bodyTooLarge, where.constData());
            QVERIFY2(watch.readNear(limits.maxBodyBytes), where.constData());
        }
    }

    // A peer whose answer head never ends: the exchange stops at the head's cap, or at its
    // deadline when the head trickles in, having read little, and closes its connection;
    // the next request on the same manager goes out and succeeds.
    void endlessHeadThenNormalRequest_data()
    {
        QTest::addColumn<FastChunkedPeer::Answer>("answer");
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<Failure>("failure");
        using A = FastChunkedPeer::Answer;
        QTest::newRow("one endless header line") << A::endlessHeaderLine << 0 << Failure::bodyTooLarge;
        QTest::newRow("thousands of headers") << A::endlessHeaders << 0 << Failure::bodyTooLarge;
        QTest::newRow("header line trickling past the deadline") << A::endlessHeaderLine << 20 << Failure::timedOut;
        QTest::newRow("headers trickling past the deadline") << A::endlessHeaders << 20 << Failure::timedOut;
    }
    void endlessHeadThenNormalRequest()
    {
        QFETCH(FastChunkedPeer::Answer, answer);
        QFETCH(int, pauseMs);
        QFETCH(Failure, failure);
        FastChunkedPeer::Options options;
        options.answer = answer;
        options.headPause = std::chrono::milliseconds(pauseMs);
        options.hostileAnswers = 1;
        options.maxBytesPerAnswer = 512 * 1024 * 1024;
        FastChunkedPeer peer(options);
        const QString url = peer.baseUrl() + QStringLiteral("/v1/models");
        // Long enough that a head which is not capped runs into it, short enough for a trickle.
        const TransferLimits limits{std::chrono::milliseconds(pauseMs > 0 ? 600 : 8000), cap};
        TransferWatch watch;
        const TransferResult first = transfer(url, "GET", limits);
        QCOMPARE(first.failure, failure);
        QVERIFY2(watch.readNear(limits.maxHeaderBytes), watch.readText());
        QTRY_VERIFY_WITH_TIMEOUT(peer.anyAnswerEnded(), 10000);

        const TransferResult second = transfer(url, "GET", limits);
        QCOMPARE(second.failure, Failure::none);
        QCOMPARE(second.status, 200);
        QCOMPARE(second.body, QByteArray(R"({"ok":true})"));
        QCOMPARE(peer.requests(), 2);
    }

    // Inflating a compressed answer never holds up the thread that draws the window: an
    // endless gzip stream from a fast peer, and a small body that inflates to far past the cap.
    void inflatingLeavesTheThreadFree_data()
    {
        QTest::addColumn<bool>("endlessStream");
        QTest::newRow("endless gzip stream") << true;
        QTest::newRow("gzip bomb") << false;
    }
    void inflatingLeavesTheThreadFree()
    {
        QFETCH(bool, endlessStream);
        const TransferLimits limits; // the cap the application uses
        FastChunkedPeer::Options options;
        options.gzip = true;
        options.maxBytesPerAnswer = 512 * 1024 * 1024;
        std::optional<FastChunkedPeer> peer;
        LoopbackHttpServer server;
        QString url = server.baseUrl() + QStringLiteral("/bomb");
        if (endlessStream) {
            peer.emplace(options);
            url = peer->baseUrl() + QStringLiteral("/stream");
        } else {
            server.answerNext({LoopbackHttpServer::Mode::Respond,
                               200,
                               kvtest::compressedZeros(qint64(2) << 30), // seconds to inflate whole
                               {{"Content-Encoding", "gzip"}}});
        }
        kvtest::GuiGapRecorder gaps;
        gaps.start();
        const TransferResult result = transfer(url, "GET", limits);
        gaps.stop();
        QCOMPARE(result.failure, Failure::bodyTooLarge);
        QVERIFY2(gaps.longestMs() < kvtest::GuiGapRecorder::boundFor(TransferWatch::blockMs),
                 QByteArray::number(gaps.longestMs()));
    }
};

QTEST_GUILESS_MAIN(TestHttpTransfer)
#include "tst_http_transfer.moc"
