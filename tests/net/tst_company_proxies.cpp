// What a company network does: a proxy that takes a login by Digest only, named with its login
// in the environment; requests say who sends them, to the proxy too.
#include "DigestProxy.h"
#include "LogCapture.h"
#include "LoopbackHttpServer.h"
#include "ProxyEnvironment.h"
#include "QueueRoundTrip.h"
#include "TlsLoopbackPeer.h"

#include "app/RemoteConfig.h"
#include "net/HttpTransfer.h"

#include <QPromise>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kv;

namespace {

struct NoAlerts : UpgradeAlertPresenter
{
    QFuture<AlertResponse> present(const UpgradeAlert &) override
    {
        QPromise<AlertResponse> answered;
        answered.start();
        answered.addResult(AlertResponse::Dismissed);
        answered.finish();
        return answered.future();
    }
};

struct NoHost : UpgradeHost
{
    bool openUrl(const QUrl &) override { return false; }
    void quit() override { }
    bool isOffline() const override { return false; }
};

TransferResult wait(QFuture<TransferResult> future)
{
    if (!QTest::qWaitFor([&future] { return future.isFinished(); }, 60000))
        return TransferResult::failed(NetworkError::timedOut, {netText::timedOut});
    return future.result();
}

const QByteArray user = "learner";
const QByteArray password = "pa@ss:w0rd";

QString proxyWithLogin(const DigestProxy &proxy, const QByteArray &secret = password)
{
    // Put together by hand: the encoded login holds what QString::arg takes for its markers.
    return QStringLiteral("http://") + QString::fromLatin1(user + ':' + secret.toPercentEncoding())
        + QStringLiteral("@127.0.0.1:") + QString::number(proxy.port());
}

} // namespace

class TestCompanyProxies : public QObject
{
    Q_OBJECT
private slots:
    // A proxy that bans Basic: the login written into https_proxy or all_proxy gets a keyed
    // request and the update check through its tunnel to the provider, whose certificate is
    // still checked with its host name. The CONNECT says who sends it.
    void digestOnlyProxy_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::newRow("https_proxy") << QStringLiteral("https_proxy");
        QTest::newRow("all_proxy") << QStringLiteral("all_proxy");
    }
    void digestOnlyProxy()
    {
        QFETCH(QString, variable);
        if (!TlsLoopbackPeer::available())
            QSKIP("no openssl tool or no TLS backend");
        QTemporaryDir folder;
        TlsLoopbackPeer provider;
        QVERIFY(provider.start(folder.path()));
        DigestProxy proxy(user, password);
        const ProxyEnvironment environment({variable + u'=' + proxyWithLogin(proxy)});

        TransferRequest keyed;
        keyed.url = QUrl(provider.baseUrl() + QStringLiteral("/v1/models"));
        keyed.headers = {{"Authorization", "Bearer sk-company-0123456789"}};
        keyed.extraTrustedCertificates = provider.certificatePem;
        const TransferResult answer = wait(transferHttp(keyed, TransferLimits{}, Redirects::refuse, nullptr));
        QVERIFY2(answer.isSuccess(), qPrintable(answer.errorText));
        QCOMPARE(answer.body, QByteArray("ok"));
        QVERIFY(proxy.challenges >= 1);
        QCOMPARE(proxy.admitted, 1);
        const DigestProxy::Head &tunnel = proxy.heads.last();
        QCOMPARE(tunnel.requestLine, "CONNECT localhost:" + QByteArray::number(provider.port()) + " HTTP/1.1");
        QCOMPARE(tunnel.headers.value("user-agent"), userAgent());
        QVERIFY(provider.received.contains("Authorization: Bearer sk-company-0123456789"));
        QVERIFY(provider.received.contains("User-Agent: " + userAgent()));

        // The update check, through the same proxy to a host of its own.
        TlsLoopbackPeer updates;
        QVERIFY(updates.start(folder.path()));
        updates.answerBody = R"({"forceUpgrade":false,"message":"","downloadUrl":"","version":"1.0.0"})";
        NoAlerts alerts;
        NoHost host;
        RemoteConfigOptions options;
        options.extraTrustedCertificates = updates.certificatePem;
        RemoteConfigService check(updates.baseUrl() + QStringLiteral("/app-config.json"), QStringLiteral("1.0.0"),
                                  &alerts, host, options);
        LogCapture capture;
        QSignalSpy finished(&check, &RemoteConfigService::checkFinished);
        check.checkForUpdates();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
        const QStringList lines = capture.finish();
        QVERIFY2(lines.contains(QStringLiteral("✅ RemoteConfig: 应用已是最新版本")), qPrintable(lines.join(u'\n')));
        QCOMPARE(proxy.heads.last().requestLine,
                 "CONNECT localhost:" + QByteArray::number(updates.port()) + " HTTP/1.1");
        QCOMPARE(proxy.admitted, 2);
    }

    // A proxy that takes Basic and closes the connection after its challenge: libcurl does not
    // go on there, so the request is tried once more offering Basic alone, which gives the
    // login at once; later requests through that proxy give it at once too.
    void basicProxyClosingAfterItsChallenge()
    {
        if (!TlsLoopbackPeer::available())
            QSKIP("no openssl tool or no TLS backend");
        QTemporaryDir folder;
        TlsLoopbackPeer first;
        TlsLoopbackPeer second;
        QVERIFY(first.start(folder.path()));
        QVERIFY(second.start(folder.path()));
        DigestProxy proxy(user, password, DigestProxy::Scheme::basic, true);
        const ProxyEnvironment environment({QStringLiteral("https_proxy=") + proxyWithLogin(proxy)});
        for (const TlsLoopbackPeer *provider : {&first, &second}) {
            TransferRequest keyed;
            keyed.url = QUrl(provider->baseUrl() + QStringLiteral("/v1/models"));
            keyed.headers = {{"Authorization", "Bearer sk-company-0123456789"}};
            keyed.extraTrustedCertificates = provider->certificatePem;
            const TransferResult answer = wait(transferHttp(keyed, TransferLimits{}, Redirects::refuse, nullptr));
            QVERIFY2(answer.isSuccess(), qPrintable(answer.errorText));
        }
        QCOMPARE(proxy.challenges, 1);
        QCOMPARE(proxy.admitted, 2);
        QCOMPARE(proxy.heads.size(), 3);
        QVERIFY(proxy.heads.at(2).headers.value("proxy-authorization").startsWith("Basic "));
    }

    // A plain request goes to the proxy as a whole address, its body as it stands, and is let
    // through once the login is given by Digest.
    void plainRequestThroughDigestProxy()
    {
        LoopbackHttpServer provider;
        provider.body = "{}";
        DigestProxy proxy(user, password);
        const ProxyEnvironment environment({QStringLiteral("http_proxy=") + proxyWithLogin(proxy)});
        TransferRequest request;
        request.method = "POST";
        request.url = QUrl(provider.baseUrl() + QStringLiteral("/v1/chat/completions"));
        request.headers = {{"Authorization", "Bearer sk-company-0123456789"}, {"Content-Type", "application/json"}};
        request.body = QByteArray(R"({"model":"deepseek-chat","messages":[]})") + QByteArray(300 * 1024, ' ');
        const TransferResult answer = wait(transferHttp(request, TransferLimits{}, Redirects::refuse, nullptr));
        QVERIFY2(answer.isSuccess(), qPrintable(answer.errorText));
        QCOMPARE(proxy.admitted, 1);
        QCOMPARE(provider.requests.size(), 1);
        QCOMPARE(provider.requests.first().body, request.body);
        QCOMPARE(provider.requests.first().headers.value("user-agent"), userAgent());
    }

    // A login the proxy refuses, or none, says that the proxy asks for one: through a tunnel,
    // and for a plain request (a POST whose body the proxy does not wait for) alike.
    void refusedLogin_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QByteArray>("secret"); // empty: no login at all
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("tunnel, wrong password") << QStringLiteral("https") << QByteArray("wrong") << QByteArray("GET");
        QTest::newRow("tunnel, no login") << QStringLiteral("https") << QByteArray() << QByteArray("GET");
        QTest::newRow("plain POST, wrong password")
            << QStringLiteral("http") << QByteArray("wrong") << QByteArray("POST");
        QTest::newRow("plain POST, no login") << QStringLiteral("http") << QByteArray() << QByteArray("POST");
    }
    void refusedLogin()
    {
        QFETCH(QString, scheme);
        QFETCH(QByteArray, secret);
        QFETCH(QByteArray, method);
        DigestProxy proxy(user, password);
        const QString address =
            secret.isEmpty() ? QStringLiteral("http://127.0.0.1:%1").arg(proxy.port()) : proxyWithLogin(proxy, secret);
        const ProxyEnvironment environment({scheme + QStringLiteral("_proxy=") + address});
        TransferRequest request;
        request.method = method;
        request.url = QUrl(scheme + QStringLiteral("://api.kelvarion.localhost/v1/chat/completions"));
        request.body = method == "POST" ? QByteArray(2 * 1024 * 1024, 'x') : QByteArray();
        const TransferResult answer = wait(transferHttp(request, TransferLimits{}, Redirects::refuse, nullptr));
        QCOMPARE(answer.error, NetworkError::proxyLogin);
        QCOMPARE(QByteArray(answer.errorSource->key), QByteArray("network.proxy_login"));
        QCOMPARE(proxy.admitted, 0);
        QVERIFY(proxy.challenges >= 1);
    }
};

QTEST_GUILESS_MAIN(TestCompanyProxies)
#include "tst_company_proxies.moc"
