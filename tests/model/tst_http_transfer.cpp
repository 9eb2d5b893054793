#include "Compressed.h"
#include "FastChunkedPeer.h"
#include "LoopbackHttpServer.h"

#include "model/HttpTransfer.h"

#include <QNetworkAccessManager>
#include <QTest>

using namespace kv;
using Failure = TransferResult::Failure;

Q_DECLARE_METATYPE(LoopbackHttpServer::Answer)
Q_DECLARE_METATYPE(kv::TransferResult::Failure)

namespace {

constexpr qint64 cap = 1024 * 1024;

QByteArray lesson()
{
    QByteArray text;
    for (int i = 0; i < 400; ++i)
        text += R"({"segment":)" + QByteArray::number(i) + R"(,"text":"光合作用发生在叶绿体中。"})" + "\n";
    return text;
}

} // namespace

class TestHttpTransfer : public QObject
{
    Q_OBJECT

    QNetworkAccessManager network;

    TransferResult transfer(const QString &url, const QByteArray &method)
    {
        auto future = transferHttp(network, QNetworkRequest(QUrl(url)), method, method == "GET" ? "" : "{}",
                                   TransferLimits{std::chrono::seconds(60), cap}, Redirects::refuse, nullptr);
        if (!QTest::qWaitFor([&future] { return future.isFinished(); }, 60000)) {
            TransferResult unfinished;
            unfinished.failure = Failure::timedOut;
            return unfinished;
        }
        return future.result();
    }

private slots:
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
        const TransferWatch watch;
        const TransferResult result = transfer(peer.baseUrl() + QStringLiteral("/v1/chat"), method);
        QCOMPARE(result.failure, Failure::bodyTooLarge);
        QVERIFY2(watch.readNear(cap), watch.readText());
        QVERIFY(watch.frames() > 0);
        QTRY_VERIFY_WITH_TIMEOUT(peer.anyAnswerEnded(), 30000); // the connection was closed, not left to drain
    }
};

QTEST_GUILESS_MAIN(TestHttpTransfer)
#include "tst_http_transfer.moc"
