/*
 * Drives the update check end to end against local servers and compares its printed lines with the
 * expected ones. A fixture owns the server, a presenter that answers at once and a host that
 * records opened links and quit requests; a test sets the server's answer first and then calls
 * check(), which waits for the service's signal and for queued follow-up work. Table-driven tests
 * cover the pure helpers for versions, keys and links without a server. A second class tests the
 * window presenter's queue, and main runs both classes in one process.
 */
#include "Compressed.h"
#include "FastChunkedPeer.h"
#include "LoopbackHttpServer.h"
#include "LogCapture.h"
#include "QueueRoundTrip.h"
#include "app/RemoteConfig.h"
#include "app/WindowAlertPresenter.h"

#include <QPromise>
#include <QSignalSpy>
#include <QTest>

using namespace kv;
using namespace std::chrono_literals;

// Registers the enums with the meta-type system so that they can be columns of a data table and be
// read back with QFETCH.
Q_DECLARE_METATYPE(LoopbackHttpServer::Mode)
Q_DECLARE_METATYPE(FastChunkedPeer::Answer)

namespace {

// Answers each alert at once with the preset response and keeps a copy of it, so a test can read
// afterwards what would have been on screen.
struct FakePresenter : UpgradeAlertPresenter
{
    AlertResponse answer = AlertResponse::Dismissed;
    QList<UpgradeAlert> shown;

    QFuture<AlertResponse> present(const UpgradeAlert &alert) override
    {
        shown.append(alert);
        QPromise<AlertResponse> answered;
        // The future is already finished when it is returned, so a continuation of the service has
        // nothing to wait for and the test needs no user.
        answered.start();
        answered.addResult(answer);
        answered.finish();
        return answered.future();
    }
};

// One service against a loopback server, with the system's URL handler and quit replaced.
struct Fixture : UpgradeHost
{
    // Members are built in this order and destroyed in reverse: the server must exist before the
    // constructor asks for its address, and the service goes first, while the presenter and the
    // records its host calls write to are still there.
    LoopbackHttpServer server;
    FakePresenter presenter;
    QList<QUrl> opened;
    int quitRequests = 0;
    bool offline = false;
    RemoteConfigService service;

    // An absent url means the loopback server; a given one, even an empty string, is passed on as
    // it is, which lets tests aim at a closed port or at no host.
    explicit Fixture(const QString &currentVersion = QStringLiteral("1.2.5"), std::optional<QString> url = {},
                     RemoteConfigOptions options = {})
        : service(url.value_or(server.baseUrl() + QStringLiteral("/app-config.json")), currentVersion, &presenter,
                  *this, options)
    { }
    explicit Fixture(RemoteConfigOptions options)
        : Fixture(QStringLiteral("1.2.5"), std::nullopt, options)
    { }

    bool openUrl(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }
    void quit() override { ++quitRequests; }
    bool isOffline() const override { return offline; }

    // Runs one check to its end, the alert it schedules and the handling of its answer too;
    // returns the printed lines and keeps those at the warning level in `warnings`.
    QStringList check()
    {
        // Capturing and spying start before the check, so a line or a signal given off immediately
        // is not missed.
        LogCapture capture;
        QSignalSpy finished(&service, &RemoteConfigService::checkFinished);
        service.checkForUpdates();
        // The macro contains a plain return, which a function returning a list cannot hold, so it
        // sits in a lambda. After a time-out just the lambda is left: the failure is recorded and
        // the rest of check() still runs.
        [&] { QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000); }();
        settleQueue(capture);
        warnings = capture.warnings();
        return capture.finish();
    }
    QStringList warnings;

    // Lets queued work run until a pass through the queue changes nothing the test can see
    // (a line, an alert, an opened link, a quit): an alert and its answer each take a turn
    // of their own, however many that is.
    void settleQueue(const LogCapture &capture)
    {
        // A snapshot of four counts; two equal snapshots around a queue pass mean the work has
        // come to rest. With an alert shown in one pass and its link opened in the next, the loop
        // needs a third pass to see no change.
        auto seen = [&] {
            return std::tuple{capture.lines().size(), presenter.shown.size(), opened.size(), quitRequests};
        };
        for (auto before = seen();; before = seen()) {
            QVERIFY(kvtest::roundTripThroughQueue());
            if (seen() == before)
                return;
        }
    }
};

// Builds a complete configuration document. The three values go into one arg() call, so a percent
// sign in a link is not taken for a placeholder; note that the link fills %2 and the version %3,
// unlike the parameter order. Nothing is escaped, so values must not hold quotes or backslashes.
QByteArray document(bool force, const QString &version, const QString &downloadUrl)
{
    return QStringLiteral("{\"forceUpgrade\":%1,\"message\":\"新版本可用\",\"downloadUrl\":\"%2\",\"version\":\"%3\"}")
        .arg(force ? QStringLiteral("true") : QStringLiteral("false"), downloadUrl, version)
        .toUtf8();
}

} // namespace

class TestRemoteConfig : public QObject
{
    Q_OBJECT
private slots:
    void answerIsClassified_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("line");

        QTest::newRow("server error") << 500 << QByteArray("oops") << "❌ RemoteConfig: HTTP 错误 - 状态码 500";
        QTest::newRow("no content") << 204 << QByteArray() << "❌ RemoteConfig: HTTP 错误 - 状态码 204";
        QTest::newRow("html page") << 200 << QByteArray("<html><body>Not here</body></html>")
                                   << "❌ RemoteConfig: 数据格式损坏";
        QTest::newRow("empty body") << 200 << QByteArray() << "❌ RemoteConfig: 数据格式损坏";
        QTest::newRow("empty object") << 200 << QByteArray("{}") << "❌ RemoteConfig: 缺少必需字段 - forceUpgrade";
        QTest::newRow("array") << 200 << QByteArray("[1,2]") << "❌ RemoteConfig: 字段类型不匹配 - 期望 Object";
        QTest::newRow("force as text")
            << 200
            << QByteArray("{\"forceUpgrade\":\"yes\",\"message\":\"m\",\"downloadUrl\":\"u\",\"version\":\"9.0\"}")
            << "❌ RemoteConfig: 字段类型不匹配 - 期望 Bool";
        QTest::newRow("force as number")
            << 200 << QByteArray("{\"forceUpgrade\":1,\"message\":\"m\",\"downloadUrl\":\"u\",\"version\":\"9.0\"}")
            << "❌ RemoteConfig: 字段类型不匹配 - 期望 Bool";
        QTest::newRow("version as number")
            << 200 << QByteArray("{\"forceUpgrade\":false,\"message\":\"m\",\"downloadUrl\":\"u\",\"version\":2}")
            << "❌ RemoteConfig: 字段类型不匹配 - 期望 String";
        // The underscore spelling of the first key is accepted, so the complaint is about the link
        // that is absent.
        QTest::newRow("snake case, missing link")
            << 200 << QByteArray("{\"force_upgrade\":false,\"message\":\"m\",\"version\":\"9.0\"}")
            << "❌ RemoteConfig: 缺少必需字段 - downloadUrl";
        QTest::newRow("null message")
            << 200 << QByteArray("{\"forceUpgrade\":false,\"message\":null,\"downloadUrl\":\"u\",\"version\":\"9.0\"}")
            << "❌ RemoteConfig: 配置解析失败 - 字段 message 的值为 null";
        // Both underscore keys are read and the unknown one is ignored. Version 1.2.0 against the
        // fixture's 1.2.5 compares 1.2 with 1.2, so even a forced upgrade raises no alert.
        QTest::newRow("snake case, same version")
            << 200
            << QByteArray(
                   "{\"force_upgrade\":true,\"message\":\"m\",\"download_url\":\"https://x.test/k\",\"version\":\"1.2.0\",\"extra\":1}")
            << "✅ RemoteConfig: 应用已是最新版本";
    }

    void answerIsClassified()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, line);
        Fixture f;
        f.server.status = status;
        f.server.body = body;
        const QStringList lines = f.check();
        // value() yields an empty string when no line was printed, so the comparison fails instead
        // of indexing out of range.
        QCOMPARE(lines.value(lines.size() - 1), line);
        // Failures at the warning level, so that rules showing failures only keep them.
        QCOMPARE(f.warnings, line.startsWith(u'❌') ? QStringList{line} : QStringList{});
        QCOMPARE(f.server.requests.size(), 1);
        QCOMPARE(f.server.requests.first().method, QByteArray("GET"));
        QCOMPARE(f.server.requests.first().target, QByteArray("/app-config.json"));
        QVERIFY(f.presenter.shown.isEmpty());
        QCOMPARE(f.quitRequests, 0);
    }

    void successIsLoggedWithBothVersions()
    {
        // 1.2.9 differs from 1.2.5 in the third number alone, which the comparison leaves out, so
        // a forced document still ends as up to date.
        Fixture f(QStringLiteral("1.2.5"));
        f.server.body = document(true, QStringLiteral("1.2.9"), QStringLiteral("https://x.test/k"));
        const QStringList lines = f.check();
        QCOMPARE(lines,
                 (QStringList{"✅ RemoteConfig: 配置获取成功 - forceUpgrade: true, 远程版本: 1.2.9, 当前版本: 1.2.5",
                              "✅ RemoteConfig: 应用已是最新版本"}));
        QVERIFY(f.presenter.shown.isEmpty());
    }

    void slowServerTimesOut()
    {
        Fixture f(RemoteConfigOptions{250ms});
        f.server.mode = LoopbackHttpServer::Mode::Silent;
        QCOMPARE(f.check(), QStringList{"⏱️ RemoteConfig: 请求超时 (0.25s)"});
        QCOMPARE(f.warnings, QStringList{"⏱️ RemoteConfig: 请求超时 (0.25s)"});
    }

    // The document is read up to a cap: an endless body ends as a network error, not as
    // the memory filling up.
    void endlessDocumentIsCut()
    {
        // The ten seconds leave room for the 256 KiB cap to act first; the later comparison shows
        // that the service, not the server's own limit, ended the stream.
        Fixture f(RemoteConfigOptions{10s, 256 * 1024});
        f.server.mode = LoopbackHttpServer::Mode::Stream;
        QCOMPARE(f.check(), QStringList{"❌ RemoteConfig: 网络错误 - 响应内容过大，已停止接收"});
        QVERIFY(f.server.streamed < f.server.streamLimit);
    }

    // The same from a peer writing its endless chunked body as fast as loopback allows, from
    // a thread of its own: the check stops at the cap, having read little more than it, and
    // the window's thread kept running.
    void fastEndlessDocumentIsCutAtTheCap()
    {
        FastChunkedPeer::Options options;
        options.maxBytesPerAnswer = 512 * 1024 * 1024; // a broken build fails here, not the machine
        FastChunkedPeer peer(options);
        // Just the time-out is set, so the default cap of the service applies; a minute is long
        // enough that the cap, not the clock, should end the transfer.
        Fixture f(QStringLiteral("1.2.5"), peer.baseUrl() + QStringLiteral("/app-config.json"), {60s});
        TransferWatch watch;
        LogCapture capture;
        QSignalSpy finished(&f.service, &RemoteConfigService::checkFinished);
        f.service.checkForUpdates();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
        QCOMPARE(capture.finish(), QStringList{"❌ RemoteConfig: 网络错误 - 响应内容过大，已停止接收"});
        QVERIFY2(watch.readNear(1024 * 1024), watch.readText()); // the check's own cap
        QVERIFY2(watch.threadKeptGoing(), watch.gapText());
        QVERIFY(f.presenter.shown.isEmpty());
    }

    // A host whose answer head never ends: the check stops at the head's cap and closes its
    // connection, so the next check reaches the host and reads its document.
    void endlessHeadThenNextCheckGoesOut_data()
    {
        QTest::addColumn<FastChunkedPeer::Answer>("answer");
        QTest::newRow("one endless header line") << FastChunkedPeer::Answer::endlessHeaderLine;
        QTest::newRow("thousands of headers") << FastChunkedPeer::Answer::endlessHeaders;
    }
    void endlessHeadThenNextCheckGoesOut()
    {
        QFETCH(FastChunkedPeer::Answer, answer);
        FastChunkedPeer::Options options;
        options.answer = answer;
        // The first request gets the endless head and the second the ordinary document, which is
        // why the peer must count two requests.
        options.hostileAnswers = 1;
        options.normalBody = document(false, QStringLiteral("1.2.5"), QStringLiteral("https://x.test/k"));
        options.maxBytesPerAnswer = 512 * 1024 * 1024;
        FastChunkedPeer peer(options);
        Fixture f(QStringLiteral("1.2.5"), peer.baseUrl() + QStringLiteral("/app-config.json"), {5s});
        QCOMPARE(f.check(), QStringList{"❌ RemoteConfig: 网络错误 - 响应内容过大，已停止接收"});
        const QStringList lines = f.check();
        QCOMPARE(lines.value(lines.size() - 1), QStringLiteral("✅ RemoteConfig: 应用已是最新版本"));
        QCOMPARE(peer.requests(), 2);
    }

    // A compressed document cut short is a network error, as a plain one is.
    void compressedDocumentCutShort_data()
    {
        QTest::addColumn<LoopbackHttpServer::Mode>("mode");
        QTest::addColumn<int>("keep"); // bytes of the compressed document sent
        QTest::addColumn<bool>("read");
        // The rows cut by 8 bytes remove the gzip trailer, which holds the checksum and the
        // length: the compressed data itself is complete, so a reader that stops checking there
        // would accept the document.
        const int whole = int(kvtest::compressed(document(false, "1.2.5", "https://x.test/k")).size());
        QTest::newRow("whole") << LoopbackHttpServer::Mode::Respond << whole << true;
        QTest::newRow("declared length not reached") << LoopbackHttpServer::Mode::CutShort << whole - 8 << false;
        QTest::newRow("trailer missing") << LoopbackHttpServer::Mode::Respond << whole - 8 << false;
    }
    void compressedDocumentCutShort()
    {
        QFETCH(LoopbackHttpServer::Mode, mode);
        QFETCH(int, keep);
        QFETCH(bool, read);
        Fixture f;
        f.server.mode = mode;
        // The length is kept from the data function, so both must compress the same document; a
        // change of either text shifts the cut.
        f.server.body = kvtest::compressed(document(false, "1.2.5", "https://x.test/k")).left(keep);
        f.server.headers = {{"Content-Encoding", "gzip"}};
        const QStringList lines = f.check();
        if (read) {
            QCOMPARE(lines.value(lines.size() - 1), QStringLiteral("✅ RemoteConfig: 应用已是最新版本"));
        } else {
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines.first().startsWith(QStringLiteral("❌ RemoteConfig: 网络错误 - ")),
                     qPrintable(lines.first()));
        }
    }

    // A trickling server is held to the time-out of the whole exchange.
    void tricklingServerTimesOut()
    {
        Fixture f(RemoteConfigOptions{250ms});
        f.server.mode = LoopbackHttpServer::Mode::Drip;
        // The repeated document gives the server more to send bit by bit; data keeps arriving, so
        // a time-out that restarted with each piece would not end the check at 0.25 s.
        f.server.body = document(false, QStringLiteral("9.0"), QStringLiteral("https://x.test/k")).repeated(20);
        QCOMPARE(f.check(), QStringList{"⏱️ RemoteConfig: 请求超时 (0.25s)"});
    }

    void timeoutTextKeepsOneDecimal_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<QString>("text");
        // The text is in seconds with at least one decimal and more when needed: 10000 ms gives
        // 10.0 and 250 ms gives 0.25, not 0.3.
        QTest::newRow("default") << 10000 << "10.0";
        QTest::newRow("fraction") << 1500 << "1.5";
        QTest::newRow("short") << 250 << "0.25";
    }

    void timeoutTextKeepsOneDecimal()
    {
        QFETCH(int, ms);
        QFETCH(QString, text);
        QCOMPARE(RemoteConfigService::timeoutText(std::chrono::milliseconds(ms)), text);
    }

    void refusedConnectionIsANetworkError()
    {
        Fixture f(QStringLiteral("1.0.0"),
                  QStringLiteral("http://127.0.0.1:%1/app-config.json").arg(LoopbackHttpServer::closedPort()));
        const QStringList lines = f.check();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith("❌ RemoteConfig: 网络错误 - "), qPrintable(lines.first()));
    }

    void failureWithoutNetworkSaysSo()
    {
        Fixture f(QStringLiteral("1.0.0"),
                  QStringLiteral("http://127.0.0.1:%1/app-config.json").arg(LoopbackHttpServer::closedPort()));
        // The refused connection is the same as in the test before; the offline flag alone changes
        // the printed line.
        f.offline = true;
        QCOMPARE(f.check(), QStringList{"🌐 RemoteConfig: 网络未连接"});
    }

    void timeoutWinsOverMissingNetwork()
    {
        Fixture f(RemoteConfigOptions{100ms});
        f.server.mode = LoopbackHttpServer::Mode::Silent;
        // Both causes hold here: the silent server runs out the 100 ms and the host reports no
        // network. The time-out has to be the one reported.
        f.offline = true;
        QCOMPARE(f.check(), QStringList{"⏱️ RemoteConfig: 请求超时 (0.1s)"});
    }

    void droppedConnectionIsANetworkError()
    {
        Fixture f;
        f.server.mode = LoopbackHttpServer::Mode::CloseConnection;
        const QStringList lines = f.check();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith("❌ RemoteConfig: 网络错误 - "), qPrintable(lines.first()));
    }

    void unconfiguredHostSkipsWithOneLine()
    {
        // An empty host gives an empty address, which the service takes as not configured: one
        // informational line and no connection, rather than an invalid URL.
        Fixture f(QStringLiteral("1.0.0"), configURLForHost(QString()));
        QCOMPARE(f.check(), QStringList{"ℹ️ RemoteConfig: 未配置配置主机，跳过版本检查"});
        QCOMPARE(f.server.connections, 0);
    }

    void invalidUrlIsLogged()
    {
        // The space inside the host name makes the address unparsable, so the check ends before a
        // request.
        Fixture f(QStringLiteral("1.0.0"), QStringLiteral("https://exa mple.com/app-config.json"));
        QCOMPARE(f.check(), QStringList{"❌ RemoteConfig: 无效的 URL - https://exa mple.com/app-config.json"});
    }

    void missingVersionFallsBack()
    {
        // Braces with a null string select the version constructor. The fallback 1.0.0 then meets
        // remote 1.0, whose missing parts count as 0, so no update is found.
        Fixture f{QString()};
        f.server.body = document(false, QStringLiteral("1.0"), QStringLiteral("https://x.test/k"));
        const QStringList lines = f.check();
        QVERIFY(lines.contains("⚠️ RemoteConfig: 无法获取应用版本号，使用默认值 1.0.0"));
        QVERIFY(lines.contains("✅ RemoteConfig: 配置获取成功 - forceUpgrade: false, 远程版本: 1.0, 当前版本: 1.0.0"));
        QCOMPARE(lines.last(), QStringLiteral("✅ RemoteConfig: 应用已是最新版本"));
    }

    // Three spellings of an unset host give an empty address. Otherwise the https scheme is added
    // when absent, a closing slash is not doubled, and a port is kept.
    void configUrlComesFromTheHost_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("url");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("blank") << "  "
                               << "";
        QTest::newRow("placeholder") << "<YOUR_HOST>"
                                     << "";
        QTest::newRow("host") << "updates.example.com"
                              << "https://updates.example.com/app-config.json";
        QTest::newRow("with scheme and slash") << "https://updates.example.com/"
                                               << "https://updates.example.com/app-config.json";
        QTest::newRow("with port") << "updates.example.com:8443"
                                   << "https://updates.example.com:8443/app-config.json";
    }

    void configUrlComesFromTheHost()
    {
        QFETCH(QString, host);
        QFETCH(QString, url);
        QCOMPARE(configURLForHost(host), url);
    }

    // Just major and minor count. Pieces between dots that are not whole numbers are expected to
    // drop out, and later ones move up: 1.x.5 is read as 1.5 and beats 1.4, while v2.0 leaves 0
    // and loses to 1.5. Absent parts are 0, so 1.1 beats 1.
    void versionComparison_data()
    {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("newer");
        QTest::newRow("minor up") << "1.3.0"
                                  << "1.2.5" << true;
        QTest::newRow("patch ignored") << "1.2.9"
                                       << "1.2.0" << false;
        QTest::newRow("major up") << "2"
                                  << "1.9.9" << true;
        QTest::newRow("missing minor is 0") << "1.1"
                                            << "1" << true;
        QTest::newRow("equal pairs") << "1.0"
                                     << "1.0.0" << false;
        QTest::newRow("older") << "1.1.0"
                               << "1.2.0" << false;
        QTest::newRow("major down, minor up") << "1.9"
                                              << "2.0" << false;
        QTest::newRow("letter prefix dropped") << "v2.0"
                                               << "1.5" << false;
        QTest::newRow("word shifts numbers") << "1.x.5"
                                             << "1.4" << true;
        QTest::newRow("empty pieces dropped") << "1..3"
                                              << "1.2" << true;
        QTest::newRow("signs accepted") << "+1.+3"
                                        << "1.2" << true;
        QTest::newRow("blank inside piece") << "1. 3"
                                            << "1.2" << false;
        // The oversized piece drops out instead of being clamped: what stays is 1, read as 1.0 and
        // below 1.5.
        QTest::newRow("beyond 64 bits") << "99999999999999999999.1"
                                        << "1.5" << false;
        QTest::newRow("empty remote") << ""
                                      << "0.0" << false;
        // Compared as numbers, 10 is above 9; a text comparison would say the opposite.
        QTest::newRow("double-digit minor") << "1.10"
                                            << "1.9" << true;
    }

    void versionComparison()
    {
        QFETCH(QString, remote);
        QFETCH(QString, current);
        QFETCH(bool, newer);
        QCOMPARE(isNewerVersion(remote, current), newer);
    }

    // Underscores at either edge stay and just the inner ones join words, a double one counting as
    // a single break. Names already in camel case pass unchanged, so both spellings of a key meet
    // in one.
    void snakeCaseKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("converted");
        QTest::newRow("camel stays") << "forceUpgrade"
                                     << "forceUpgrade";
        QTest::newRow("snake") << "force_upgrade"
                               << "forceUpgrade";
        QTest::newRow("double underscore") << "download__url"
                                           << "downloadUrl";
        QTest::newRow("edges kept") << "_download_url_"
                                    << "_downloadUrl_";
        QTest::newRow("only underscores") << "__"
                                          << "__";
        QTest::newRow("single word") << "version"
                                     << "version";
    }

    void snakeCaseKeys()
    {
        QFETCH(QString, key);
        QFETCH(QString, converted);
        QCOMPARE(convertFromSnakeCase(key), converted);
    }

    void alerts_data()
    {
        QTest::addColumn<bool>("force");
        QTest::addColumn<QString>("downloadUrl");
        // Carried as a plain int and cast back in the test, so the enum needs no meta-type
        // registration of its own.
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<bool>("quits");
        // An empty text in this column means that nothing was printed after the success line.
        QTest::addColumn<QString>("lastLine");

        const QString https = QStringLiteral("https://dl.example.com/kelvarion.deb");
        const QStringList forcedButtons{QStringLiteral("前往下载")};
        const QStringList optionalButtons{QStringLiteral("立即更新"), QStringLiteral("稍后提醒")};
        const int first = int(AlertResponse::First), second = int(AlertResponse::Second),
                  dismissed = int(AlertResponse::Dismissed);

        QTest::newRow("optional, update now") << false << https << first << "发现新版本" << optionalButtons << true
                                              << false << "🔗 RemoteConfig: 用户选择更新，已打开下载链接 - " + https;
        QTest::newRow("optional, later") << false << https << second << "发现新版本" << optionalButtons << false
                                         << false << "⏰ RemoteConfig: 用户选择稍后更新，继续使用软件";
        QTest::newRow("optional, closed") << false << https << dismissed << "发现新版本" << optionalButtons << false
                                          << false << "⏰ RemoteConfig: 用户关闭更新提示，继续使用软件";
        QTest::newRow("optional, plain http link")
            << false << "http://dl.example.com/k.deb" << first << "发现新版本" << optionalButtons << false << false
            << "⚠️ RemoteConfig: 下载链接不是 https 地址，未打开 - http://dl.example.com/k.deb";
        QTest::newRow("forced, download") << true << https << first << "版本已不再支持" << forcedButtons << true << true
                                          << "🔗 RemoteConfig: 已打开下载链接 - " + https;
        QTest::newRow("forced, empty link")
            << true << "" << first << "版本已不再支持" << forcedButtons << false << true << "";
        QTest::newRow("forced, file link")
            << true << "file:///usr/bin/xterm" << first << "版本已不再支持" << forcedButtons << false << true
            << "⚠️ RemoteConfig: 下载链接不是 https 地址，未打开 - file:///usr/bin/xterm";
        // Closing a forced alert quits like pressing its button does, but opens no link.
        QTest::newRow("forced, closed") << true << https << dismissed << "版本已不再支持" << forcedButtons << false
                                        << true << "";
    }

    void alerts()
    {
        QFETCH(bool, force);
        QFETCH(QString, downloadUrl);
        QFETCH(int, answer);
        QFETCH(QString, title);
        QFETCH(QStringList, buttons);
        QFETCH(bool, opened);
        QFETCH(bool, quits);
        QFETCH(QString, lastLine);

        Fixture f(QStringLiteral("1.2.5"));
        f.server.body = document(force, QStringLiteral("1.3.0"), downloadUrl);
        f.presenter.answer = AlertResponse(answer);
        const QStringList lines = f.check();

        QCOMPARE(f.presenter.shown.size(), 1);
        const UpgradeAlert &alert = f.presenter.shown.first();
        QCOMPARE(alert.title, title);
        QCOMPARE(alert.text, QStringLiteral("新版本可用"));
        QCOMPARE(alert.buttons, buttons);
        QCOMPARE(alert.warning, force);
        QCOMPARE(f.opened, opened ? QList<QUrl>{QUrl(downloadUrl)} : QList<QUrl>{});
        QCOMPARE(f.quitRequests, quits ? 1 : 0);
        // The fallback can state forceUpgrade: true outright because the rows with an empty last
        // line are all forced ones.
        const QString expectedLast = lastLine.isEmpty()
            ? QStringLiteral("✅ RemoteConfig: 配置获取成功 - forceUpgrade: true, 远程版本: 1.3.0, 当前版本: 1.2.5")
            : lastLine;
        QCOMPARE(lines.last(), expectedLast);
    }

    void httpsRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << "https://dl.example.com/a.deb" << true;
        QTest::newRow("upper-case scheme") << "HTTPS://dl.example.com/a.deb" << true;
        QTest::newRow("http") << "http://dl.example.com/a.deb" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("custom scheme") << "kelvarion://update" << false;
        // The scheme alone is not enough: an address without a host is refused.
        QTest::newRow("no host") << "https:///a.deb" << false;
        QTest::newRow("relative") << "a.deb" << false;
        QTest::newRow("empty") << "" << false;
    }

    void httpsRule()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(httpsDownloadUrl(text).has_value(), accepted);
    }
};

// The window's presenter shows one alert at a time and routes each answer to its own alert.
class TestWindowAlertPresenter : public QObject
{
    Q_OBJECT
private slots:
    // Both alerts are requested before either is answered, yet the signal comes once; the second
    // is announced as soon as the first has its answer.
    void alertsWaitTheirTurn()
    {
        WindowAlertPresenter presenter;
        QSignalSpy requested(&presenter, &WindowAlertPresenter::alertRequested);
        QFuture<AlertResponse> optional = presenter.present({false, "发现新版本", "a", {"立即更新", "稍后提醒"}});
        QFuture<AlertResponse> forced = presenter.present({true, "版本已不再支持", "b", {"前往下载"}});
        QCOMPARE(requested.size(), 1);
        QCOMPARE(requested.first().at(0).toString(), QStringLiteral("发现新版本"));

        // The number is the button's index: 1 is the second button, 0 would be the first, and -1
        // below stands for closing without a choice.
        presenter.respond(1);
        QVERIFY(optional.isFinished() && !forced.isFinished());
        QCOMPARE(requested.size(), 2);
        QCOMPARE(requested.last().at(0).toString(), QStringLiteral("版本已不再支持"));
        QCOMPARE(requested.last().at(3).toBool(), true);

        presenter.respond(-1);
        presenter.respond(0); // nothing is waiting any more
        // One result each shows that the surplus respond(0) changed neither future.
        QCOMPARE(optional.results(), QList<AlertResponse>{AlertResponse::Second});
        QCOMPARE(forced.results(), QList<AlertResponse>{AlertResponse::Dismissed});
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestRemoteConfig config;
    TestWindowAlertPresenter presenter;
    // The bitwise or runs both classes whatever the first returns and gives a non-zero exit code
    // if either failed; a logical or would skip the second after a failure.
    return QTest::qExec(&config, argc, argv) | QTest::qExec(&presenter, argc, argv);
}
#include "tst_remote_config.moc"
