#include "Compressed.h"
#include "FastChunkedPeer.h"
#include "GuiGapRecorder.h"
#include "LoopbackHttpServer.h"

#include "model/HttpTransfer.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sched.h>

using namespace kv;
using Failure = TransferResult::Failure;

Q_DECLARE_METATYPE(LoopbackHttpServer::Answer)
Q_DECLARE_METATYPE(kv::TransferResult::Failure)
Q_DECLARE_METATYPE(FastChunkedPeer::Answer)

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

// A TLS peer on loopback with a certificate made for "localhost" only, by the openssl tool.
// It answers "ok" to the first request it reads whole and keeps every byte it was sent.
class TlsPeer : public QObject
{
public:
    bool start(const QString &folder)
    {
        const QString certPath = folder + QStringLiteral("/cert.pem");
        const QString keyPath = folder + QStringLiteral("/key.pem");
        QProcess openssl;
        openssl.start(QStandardPaths::findExecutable(QStringLiteral("openssl")),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                       QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                       QStringLiteral("-addext"), QStringLiteral("subjectAltName=DNS:localhost"),
                       QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certPath});
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
            return false;
        QFile certFile(certPath);
        QFile keyFile(keyPath);
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
            return false;
        certificate = QSslCertificate(certFile.readAll(), QSsl::Pem);
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(certificate);
        config.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem));
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(config);
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
        return !certificate.isNull() && m_server.listen(QHostAddress::LocalHost);
    }

    quint16 port() const { return m_server.serverPort(); }

    QSslCertificate certificate;
    QByteArray received;

private:
    void serve(QTcpSocket *socket)
    {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            received += socket->readAll();
            if (received.contains("\r\n\r\n{}")) {
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                socket->disconnectFromHost();
            }
        });
    }

    QSslServer m_server;
};

} // namespace

class TestHttpTransfer : public QObject
{
    Q_OBJECT

    QNetworkAccessManager network;

    TransferResult transfer(const QString &url, const QByteArray &method,
                            TransferLimits limits = TransferLimits{std::chrono::seconds(60), cap})
    {
        auto future = transferHttp(network, QNetworkRequest(QUrl(url)), method, method == "GET" ? "" : "{}", limits,
                                   Redirects::refuse, nullptr);
        if (!QTest::qWaitFor([&future] { return future.isFinished(); }, 60000)) {
            TransferResult unfinished;
            unfinished.failure = Failure::timedOut;
            return unfinished;
        }
        return future.result();
    }

private slots:
    // HTTPS is spoken with the peer's certificate checked, as Qt's own transfers do: a
    // certificate no trusted authority signed, or one made for another host name, ends the
    // exchange before a byte of the request (and its key) is sent.
    void tlsPeersAreVerified_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("answered");
        QTest::newRow("trusted, its own name") << true << QStringLiteral("localhost") << true;
        QTest::newRow("signed by nobody we trust") << false << QStringLiteral("localhost") << false;
        QTest::newRow("trusted, another name") << true << QStringLiteral("127.0.0.1") << false;
    }

    void tlsPeersAreVerified()
    {
        QFETCH(bool, trusted);
        QFETCH(QString, host);
        QFETCH(bool, answered);
        if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty() || !QSslSocket::supportsSsl())
            QSKIP("no openssl tool or no TLS backend");
        QTemporaryDir folder;
        TlsPeer peer;
        QVERIFY(peer.start(folder.path()));
        const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
        if (trusted) {
            QSslConfiguration config = before;
            config.addCaCertificate(peer.certificate);
            QSslConfiguration::setDefaultConfiguration(config);
        }
        QNetworkRequest request(QUrl(QStringLiteral("https://%1:%2/v1/chat").arg(host).arg(peer.port())));
        request.setRawHeader("Authorization", "Bearer sk-secret-0123456789");
        auto future = transferHttp(network, request, "POST", "{}", TransferLimits{std::chrono::seconds(30), cap},
                                   Redirects::refuse, nullptr);
        const bool finished = QTest::qWaitFor([&future] { return future.isFinished(); }, 30000);
        QSslConfiguration::setDefaultConfiguration(before);
        QVERIFY(finished);
        const TransferResult result = future.result();
        if (answered) {
            QVERIFY2(result.isSuccess(), qPrintable(result.errorText));
            QCOMPARE(result.body, QByteArray("ok"));
            QVERIFY(peer.received.startsWith("POST /v1/chat HTTP/1.1\r\n"));
        } else {
            QCOMPARE(result.failure, Failure::transport);
            QCOMPARE(result.error, QNetworkReply::SslHandshakeFailedError);
            QVERIFY(!peer.received.contains("sk-secret"));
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
