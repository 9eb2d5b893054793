/*
 * Checks the usage report sent at launch, a small JSON record posted over HTTP, and the install
 * identifier it carries. A Fixture joins a loopback server, an identifier and a reporter; its
 * report() sends one report, waits for the end and hands back the printed lines, after which a
 * test looks at what the server received. Many tests settle which failures earn further attempts,
 * such as lost or silent connections, and which end the report at once, such as error statuses,
 * redirects and oversized answers. The identifier lives in QSettings, which is pointed at a
 * temporary folder and emptied of it before each test.
 */
#include "Compressed.h"
#include "FastChunkedPeer.h"
#include "LoopbackHttpServer.h"
#include "LogCapture.h"
#include "QueueRoundTrip.h"
#include "app/KVClientID.h"
#include "app/UsageReporter.h"
#include "net/NetworkError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <thread>
#include <vector>

using namespace kv;
using namespace std::chrono_literals;

// The data tables below hold these enums as columns, so their types must be known to Qt's
// meta-type system. The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(LoopbackHttpServer::Mode)
Q_DECLARE_METATYPE(FastChunkedPeer::Answer)

namespace {

const QString secretKey = QStringLiteral("anon-secret-key-123");
// Upper case and without braces. QUuid's own text is lower case in braces and would not match.
const QRegularExpression upperUuid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));

// Millisecond retry delays, and the given limit of each attempt.
UsageReportOptions quickRetries(std::chrono::milliseconds delay = 10ms, std::chrono::milliseconds timeout = 60s)
{
    UsageReportOptions options;
    // Three delays mean at most four attempts. The default of 10 ms gives waits of 10, 20 and 40
    // ms, 70 ms in all; a delay of 0 makes all three retries due at once.
    options.retryDelays = {delay, 2 * delay, 4 * delay};
    options.requestTimeout = timeout;
    return options;
}

// A reporter against a loopback server, by default with millisecond retry delays.
struct Fixture
{
    using UrlFor = std::function<QString(quint16 port)>;
    // The order of these members matters: they are built from top to bottom, and the reporter's
    // initializer asks the server for its port and is given the identifier. They are destroyed in
    // reverse, so the reporter goes first.
    LoopbackHttpServer server;
    KVClientID clientId;
    KelvarionUsageReporter reporter;

    // The address comes from a function because the port is known only once the server member
    // exists. A test can ignore the port and point the reporter somewhere else.
    explicit Fixture(
        const QString &version = QStringLiteral("1.2.3"),
        const UrlFor &urlFor = [](quint16 port) { return QStringLiteral("http://127.0.0.1:%1").arg(port); },
        const QString &key = secretKey, UsageReportOptions options = quickRetries())
        : reporter(urlFor(server.port()), key, version, clientId, options)
    { }
    // Default arguments cannot be skipped from the left, so the first three are repeated here to
    // change the options alone.
    explicit Fixture(UsageReportOptions options)
        : Fixture(
            QStringLiteral("1.2.3"), [](quint16 port) { return QStringLiteral("http://127.0.0.1:%1").arg(port); },
            secretKey, options)
    { }
    Fixture(const QString &version, const UrlFor &urlFor, UsageReportOptions options)
        : Fixture(version, urlFor, secretKey, options)
    { }

    // Reports once and waits for the last attempt; returns the printed lines.
    QStringList report(bool *delivered = nullptr)
    {
        LogCapture capture;
        // Has to be connected before reportLaunch, or a report that ends at once would be missed.
        QSignalSpy finished(&reporter, &KelvarionUsageReporter::finished);
        reporter.reportLaunch();
        // QTRY_COMPARE leaves its function with a plain return on failure, which a function
        // returning QStringList cannot have. The lambda takes that return, so after a timeout the
        // code below still runs with an empty spy.
        [&] { QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000); }();
        const QStringList lines = capture.finish();
        // Without a finished signal the caller's flag is left as it was. Tests therefore start it
        // at the opposite of what they expect, so a report that never ended cannot pass for the
        // right answer.
        if (delivered && !finished.isEmpty())
            *delivered = finished.first().first().toBool();
        return lines;
    }

    // Lets whatever the reporter had queued run (retries are due at once), then waits until
    // `to` has taken a request of the test's own: an attempt sent before has reached it by then.
    void settle(LoopbackHttpServer &to)
    {
        // A QVERIFY that fails in here marks the test as failed but returns only from settle; the
        // calling test goes on.
        QVERIFY(kvtest::roundTripThroughQueue());
        // Callers compare the server's request or connection counts afterwards with the reporter's
        // own attempts, so the probe has to stay out of those counts.
        QVERIFY(to.probe());
    }
};

} // namespace

class TestUsageReport : public QObject
{
    Q_OBJECT
    QTemporaryDir settingsDir;

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("kelvarion"));
        QCoreApplication::setApplicationName(QStringLiteral("kelvarion"));
        // QSettings() without arguments finds its file through the two names above and this path.
        // setPath does not reach QSettings objects that already exist, so it is done before the
        // first one is made; the tests then leave the user's real settings alone.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    }

    // The tests of a first launch need no identifier to be stored, and the one that stores a text
    // edited by hand must not pass it on to a later test.
    void init() { QSettings().remove(QLatin1String(KVClientID::key)); }

    void serviceUrlValidation_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("placeholder") << "https://<YOUR_PROJECT>.example.co" << false;
        QTest::newRow("https") << "https://abc.example.co" << true;
        QTest::newRow("https with path") << "https://abc.example.co/base/" << true;
        QTest::newRow("plain http elsewhere") << "http://abc.example.co" << false;
        // Plain http is accepted only for this machine, by number or as localhost; the same scheme
        // to another host is refused two rows up.
        QTest::newRow("plain http loopback") << "http://127.0.0.1:8000" << true;
        QTest::newRow("plain http localhost") << "http://localhost:8000" << true;
        // Without a scheme QUrl reads the whole text as a relative path, which leaves no host to
        // send to.
        QTest::newRow("not a url") << "abc.example.co" << false;
        QTest::newRow("space in host") << "https://abc example.co" << false;
        QTest::newRow("other scheme") << "ftp://abc.example.co" << false;
    }

    void serviceUrlValidation()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        // Only acceptance is compared here. How an accepted address is joined with the endpoint's
        // path is checked by requestIsExact.
        QCOMPARE(KelvarionUsageReporter::validatedServiceUrl(text).has_value(), accepted);
    }

    void anonKeyValidation_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key"); // empty: rejected
        QTest::newRow("plain") << "abc.def"
                               << "abc.def";
        QTest::newRow("trailing line break") << "abc.def\n"
                                             << "abc.def";
        QTest::newRow("blanks around") << "  abc.def\t"
                                       << "abc.def";
        // Blanks and line breaks are dropped at the ends only. The key is sent in request headers,
        // where a line break inside it would end the header, so such a key is refused and not
        // repaired.
        QTest::newRow("line break inside") << "abc\ndef"
                                           << "";
        QTest::newRow("only blanks") << " \t\n "
                                     << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("placeholder") << "<YOUR_ANON_KEY>"
                                     << "";
    }

    void anonKeyValidation()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QCOMPARE(KelvarionUsageReporter::validatedAnonKey(text).value_or(QString()), key);
    }

    void requestIsExact_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("bare") << "" << QByteArray("/rest/v1/kv_app_usage_users?on_conflict=client_id");
        QTest::newRow("trailing slash") << "/" << QByteArray("/rest/v1/kv_app_usage_users?on_conflict=client_id");
        // The base path is kept and joined with a single slash, while the base's own query is
        // dropped: "/api/?x=1" turns into "/api/rest/v1/..." with on_conflict as the only
        // parameter.
        QTest::newRow("path and query") << "/api/?x=1"
                                        << QByteArray("/api/rest/v1/kv_app_usage_users?on_conflict=client_id");
    }

    void requestIsExact()
    {
        QFETCH(QString, suffix);
        QFETCH(QByteArray, target);
        // The key is passed with a line break at its end, so the header comparisons below also
        // show that the trimmed key is the one sent.
        Fixture f(
            QStringLiteral("1.2.3"),
            [&](quint16 port) { return QStringLiteral("http://127.0.0.1:%1").arg(port) + suffix; },
            secretKey + QStringLiteral("\n"));
        f.server.status = 201;
        bool delivered = false;
        QVERIFY(f.report(&delivered).isEmpty());
        QVERIFY(delivered);

        QCOMPARE(f.server.requests.size(), 1);
        const LoopbackHttpServer::Request &request = f.server.requests.first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, target);
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(request.headers.value("apikey"), secretKey.toUtf8());
        QCOMPARE(request.headers.value("authorization"), "Bearer " + secretKey.toUtf8());
        // Together with on_conflict=client_id in the target, this asks the service to merge the
        // record into the row with the same client_id, so a later launch updates that row and adds
        // no second one.
        QCOMPARE(request.headers.value("prefer"), QByteArray("resolution=merge-duplicates,return=minimal"));

        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        // QJsonObject returns its keys sorted, so this order does not depend on how the body was
        // written. Comparing the whole list also catches a field too many.
        QCOMPARE(body.keys(), (QStringList{"client_id", "last_seen", "platform", "version"}));
        QCOMPARE(body.value("client_id").toString(), f.clientId.value());
        QVERIFY(upperUuid.match(body.value("client_id").toString()).hasMatch());
        QCOMPARE(body.value("platform").toString(), QStringLiteral("Linux"));
        QCOMPARE(body.value("version").toString(), QStringLiteral("1.2.3"));
        const QString lastSeen = body.value("last_seen").toString();
        // Whole seconds and a literal Z: neither a fraction nor a numeric offset is accepted.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"))
                     .match(lastSeen)
                     .hasMatch(),
                 qPrintable(lastSeen));
        // Ten minutes of slack in either direction, enough for a slow run, yet less than any
        // whole-hour time zone error.
        QVERIFY(qAbs(QDateTime::fromString(lastSeen, Qt::ISODate).secsTo(QDateTime::currentDateTimeUtc())) < 600);
    }

    void missingVersionIsUnknown()
    {
        // The braces matter: with round brackets, Fixture f(QString()) would declare a function
        // and build no fixture.
        Fixture f{QString()};
        QCOMPARE(QJsonDocument::fromJson(f.reporter.makeBody(QDateTime::currentDateTimeUtc()))
                     .object()
                     .value("version")
                     .toString(),
                 QStringLiteral("unknown"));
    }

    void launchTimeIsUtc()
    {
        Fixture f;
        // 08:30:15.250 at eight hours ahead of UTC is 00:30:15 on the same day in UTC, and the 250
        // ms are dropped.
        const QDateTime eastern(QDate(2026, 3, 1), QTime(8, 30, 15, 250), Qt::OffsetFromUTC, 8 * 3600);
        QCOMPARE(QJsonDocument::fromJson(f.reporter.makeBody(eastern)).object().value("last_seen").toString(),
                 QStringLiteral("2026-03-01T00:30:15Z"));
    }

    void defaultRetryDelaysDouble()
    {
        KVClientID id;
        // No address or key is needed, because only the options are read. These delays add up to
        // 14 s, which is why the tests that really send use quickRetries.
        KelvarionUsageReporter reporter(QString(), QString(), QString(), id);
        const std::array<std::chrono::milliseconds, 3> expected{2s, 4s, 8s};
        QVERIFY(reporter.options().retryDelays == expected);
    }

    void lostConnectionIsRetriedThreeTimes()
    {
        Fixture f;
        f.server.mode = LoopbackHttpServer::Mode::CloseConnection;
        bool delivered = true;
        const QStringList lines = f.report(&delivered);
        // Qt may resend once on its own when a connection drops before any answer,
        // so the server can see more requests than the reporter's four attempts.
        QVERIFY(f.server.requests.size() >= 4);
        // The flag started as true, so this also shows that finished was emitted after the last
        // attempt.
        QVERIFY(!delivered);
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n'))); // given up without a word
        for (const auto &request : std::as_const(f.server.requests))
            QCOMPARE(request.body, f.server.requests.first().body); // the same record each time
    }

    void timeoutIsRetried()
    {
        // Four attempts of 100 ms with waits of 10, 20 and 40 ms take about 470 ms. The default
        // limit of 60 s for each attempt would outlast the 30 s that report() waits.
        Fixture f(quickRetries(10ms, 100ms));
        f.server.mode = LoopbackHttpServer::Mode::Silent;
        f.report();
        QCOMPARE(f.server.requests.size(), 4);
    }

    void refusedConnectionIsRetried()
    {
        const quint16 closed = LoopbackHttpServer::closedPort();
        // The port of the fixture's own server is ignored; the reporter is sent to one where
        // nobody listens.
        Fixture f(QStringLiteral("1"), [closed](quint16) { return QStringLiteral("http://127.0.0.1:%1").arg(closed); });
        bool delivered = true;
        QCOMPARE(f.report(&delivered), QStringList());
        QVERIFY(!delivered);
    }

    void statusErrorsAreNotRetried_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("unauthorized") << 401;
        QTest::newRow("server error") << 500;
    }

    void statusErrorsAreNotRetried()
    {
        QFETCH(int, status);
        // With no delay a wrong retry would be due at once, so settle can bring it out before the
        // requests are counted. With longer delays it might come after the check and go unnoticed.
        Fixture f(quickRetries(0ms));
        f.server.status = status;
        bool delivered = true;
        const QStringList lines = f.report(&delivered);
        QVERIFY(!delivered);
        f.settle(f.server);
        QCOMPARE(f.server.requests.size(), 1);
        QCOMPARE(lines, QStringList());
    }

    // The key and the install identifier go to the configured host only: a redirect to
    // another host is not followed, and the report counts as not delivered.
    void redirectIsNotFollowed_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("moved") << 301;
        // Following a 307 repeats the POST with its body at the new address, so this is the case
        // in which the identifier itself would travel to the other host.
        QTest::newRow("temporary, keeps the method") << 307;
    }
    void redirectIsNotFollowed()
    {
        QFETCH(int, status);
        LoopbackHttpServer elsewhere;
        elsewhere.status = 201;
        Fixture f;
        f.server.status = status;
        f.server.headers = {{"Location", (elsewhere.baseUrl() + QStringLiteral("/collect")).toUtf8()}};
        bool delivered = true;
        QCOMPARE(f.report(&delivered), QStringList());
        QVERIFY(!delivered);
        // Settles on the other server, not the fixture's, since that is where a followed redirect
        // would arrive.
        f.settle(elsewhere);
        // Counts connections and not requests, so even one opened and then dropped would show.
        QCOMPARE(elsewhere.connections, 0);
        QCOMPARE(f.server.requests.size(), 1);
    }

    // An answer cut short is a lost connection, retried like one, whatever its status line
    // said, and compressed or not.
    void answerCutShortIsRetried_data()
    {
        QTest::addColumn<LoopbackHttpServer::Mode>("mode");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("encoding");
        // A gzip stream ends with 8 bytes holding a checksum and the length. chopped(8) removes
        // just these, so all the compressed data is there but the stream never properly ends.
        const QByteArray gzip = kvtest::compressed(R"({"status":"stored","client":"one of many"})");
        QTest::newRow("plain") << LoopbackHttpServer::Mode::CutShort << QByteArray("{}") << QByteArray();
        QTest::newRow("gzip, declared length not reached")
            << LoopbackHttpServer::Mode::CutShort << gzip.chopped(8) << QByteArray("gzip");
        // Here the HTTP answer itself is complete. Only unpacking it can show that something is
        // missing, unlike the row above, where the connection already ends too early.
        QTest::newRow("gzip, trailer missing")
            << LoopbackHttpServer::Mode::Respond << gzip.chopped(8) << QByteArray("gzip");
    }
    void answerCutShortIsRetried()
    {
        QFETCH(LoopbackHttpServer::Mode, mode);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, encoding);
        Fixture f;
        f.server.mode = mode;
        f.server.status = 201;
        f.server.body = body;
        if (!encoding.isEmpty())
            f.server.headers = {{"Content-Encoding", encoding}};
        bool delivered = true;
        f.report(&delivered);
        QVERIFY(!delivered);
        QVERIFY(f.server.requests.size() >= 4);
    }

    // A peer writing an endless chunked answer as fast as loopback allows, from a thread of
    // its own: the report ends at the cap, having read little more than it, is not retried,
    // and the window's thread kept running.
    void fastEndlessAnswerEndsAtTheCap()
    {
        FastChunkedPeer::Options options;
        options.status = 201;
        // 512 MiB is 512 times the 1 MiB cap checked below, so a reader without a cap would stand
        // out clearly and yet stop in the end.
        options.maxBytesPerAnswer = 512 * 1024 * 1024; // a broken build fails here, not the machine
        FastChunkedPeer peer(options);
        Fixture f(QStringLiteral("1"), [&peer](quint16) { return peer.baseUrl(); });
        // Made before the report starts, so that what is read and any pause of this thread are
        // measured across the whole of it.
        TransferWatch watch;
        bool delivered = true;
        QCOMPARE(f.report(&delivered), QStringList());
        QVERIFY(!delivered);
        QVERIFY2(watch.readNear(1024 * 1024), watch.readText()); // the report's own cap
        QVERIFY2(watch.threadKeptGoing(), watch.gapText());
        // A retry would have made a second request. Running into the cap is not treated as a lost
        // connection.
        QCOMPARE(peer.requests(), 1);
    }

    // A service whose answer head never ends: the attempt stops at the head's cap and
    // closes its connection, and the next report reaches the service and is delivered.
    void endlessHeadThenNextReportGoesOut_data()
    {
        QTest::addColumn<FastChunkedPeer::Answer>("answer");
        QTest::newRow("one endless header line") << FastChunkedPeer::Answer::endlessHeaderLine;
        QTest::newRow("thousands of headers") << FastChunkedPeer::Answer::endlessHeaders;
    }
    void endlessHeadThenNextReportGoesOut()
    {
        QFETCH(FastChunkedPeer::Answer, answer);
        FastChunkedPeer::Options options;
        options.answer = answer;
        // Only the first request gets the endless head. A wrong retry would then be answered
        // properly and turn delivered to true, which the check after the first report would catch.
        options.hostileAnswers = 1;
        options.maxBytesPerAnswer = 512 * 1024 * 1024;
        FastChunkedPeer peer(options);
        Fixture f(
            QStringLiteral("1"), [&peer](quint16) { return peer.baseUrl(); }, quickRetries(10ms, 5s));
        bool delivered = true;
        QCOMPARE(f.report(&delivered), QStringList());
        QVERIFY(!delivered); // too large is not a lost connection: not retried
        QCOMPARE(f.report(&delivered), QStringList());
        QVERIFY(delivered);
        // One request for each of the two reports, with no retry in between.
        QCOMPARE(peer.requests(), 2);
    }

    void failedSecureHandshakeIsNotRetried()
    {
        // https to a plain-text server: the TLS handshake fails, which is not a connectivity problem.
        Fixture f(
            QStringLiteral("1"), [](quint16 port) { return QStringLiteral("https://127.0.0.1:%1").arg(port); },
            quickRetries(0ms));
        bool delivered = true;
        f.report(&delivered);
        QVERIFY(!delivered);
        f.settle(f.server);
        // A failed handshake never gets as far as an HTTP request, so the attempts have to be
        // counted as connections.
        QCOMPARE(f.server.connections, 1);
    }

    void unconfiguredReporterSkipsSilently_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("key");
        QTest::newRow("no url") << ""
                                << "k";
        QTest::newRow("no key") << "https://abc.example.co"
                                << "";
        QTest::newRow("placeholder key") << "https://abc.example.co"
                                         << "<YOUR_ANON_KEY>";
        QTest::newRow("placeholder url") << "https://<YOUR_PROJECT>.example.co"
                                         << "k";
        // Both values are present, but the key fails validation, and that has to silence the
        // reporter just as a missing one does.
        QTest::newRow("line break inside key") << "https://abc.example.co"
                                               << "ab\ncd";
        QTest::newRow("blank key") << "https://abc.example.co"
                                   << " \t ";
    }

    void unconfiguredReporterSkipsSilently()
    {
        QFETCH(QString, url);
        QFETCH(QString, key);
        // Making the object stores nothing. The identifier is created and written on the first
        // call of value(), which a reporter without a usable address and key must not reach.
        KVClientID id;
        KelvarionUsageReporter reporter(url, key, QStringLiteral("1.0.0"), id);
        LogCapture capture;
        reporter.reportLaunch();
        QCOMPARE(capture.finish(), QStringList());
        QVERIFY(!QSettings().contains(QLatin1String(KVClientID::key))); // no identifier made for nothing
    }

    void identifierIsMadeOnceAndKept()
    {
        QString first;
        {
            KVClientID id;
            first = id.value();
            QCOMPARE(id.value(), first);
        }
        QVERIFY(upperUuid.match(first).hasMatch());
        QCOMPARE(QSettings().value(QLatin1String(KVClientID::key)).toString(), first);
        // The first object is gone by now, so the same value can only have come from the settings.
        KVClientID nextLaunch;
        QCOMPARE(nextLaunch.value(), first);
    }

    void storedIdentifierIsUsedUnchanged()
    {
        // Not a UUID on purpose: whatever text is stored is used as it stands, with no check of
        // its form, and reaches the report's body unchanged.
        QSettings().setValue(QLatin1String(KVClientID::key), QStringLiteral("edited-by-hand"));
        KVClientID id;
        QCOMPARE(id.value(), QStringLiteral("edited-by-hand"));
        Fixture f;
        const QJsonObject body = QJsonDocument::fromJson(f.reporter.makeBody(QDateTime::currentDateTimeUtc())).object();
        QCOMPARE(body.value("client_id").toString(), QStringLiteral("edited-by-hand"));
    }

    // Only connectivity failures are worth another attempt; a refusal by the service,
    // a cancelled request or a failed secure handshake are not.
    void retryableErrors_data()
    {
        // The enum value travels as an int and is cast back in the test, so it needs no meta-type
        // declaration like the two at the top.
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("retried");
        QTest::newRow("timed out") << int(NetworkError::timedOut) << true;
        QTest::newRow("connection lost") << int(NetworkError::closedEarly) << true;
        QTest::newRow("closed without an answer") << int(NetworkError::noAnswer) << true;
        QTest::newRow("broke while sending") << int(NetworkError::sendFailed) << true;
        QTest::newRow("cannot find host") << int(NetworkError::hostNotFound) << true;
        QTest::newRow("cannot connect") << int(NetworkError::connectionRefused) << true;
        QTest::newRow("network gone") << int(NetworkError::unreachable) << true;
        QTest::newRow("secure handshake") << int(NetworkError::secureFailed) << false;
        QTest::newRow("proxy login") << int(NetworkError::proxyLogin) << false;
        // This is the rule that ends the tests with endless answers after a single request for
        // each such report.
        QTest::newRow("answer too large") << int(NetworkError::tooLarge) << false;
        QTest::newRow("protocol") << int(NetworkError::invalidAnswer) << false;
        QTest::newRow("module missing") << int(NetworkError::componentUnavailable) << false;
    }
    void retryableErrors()
    {
        QFETCH(int, error);
        QFETCH(bool, retried);
        QCOMPARE(KelvarionUsageReporter::isRetryable(NetworkError(error)), retried);
    }

    void concurrentFirstCallsMakeOneIdentifier()
    {
        KVClientID id;
        // Sized before the threads start, so each writes an element of its own and the vector
        // never moves. That needs no lock; the only thing the threads compete for is the
        // identifier.
        std::vector<QString> seen(8);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < seen.size(); ++i)
            threads.emplace_back([&id, &seen, i] { seen[i] = id.value(); });
        // All threads are joined before the first comparison. A failing QCOMPARE returns from the
        // test, and destroying a thread that is still joinable would end the whole program.
        for (auto &t : threads)
            t.join();
        for (const QString &value : seen)
            QCOMPARE(value, seen.front());
        // The stored value has to be the one handed out. Otherwise this run and the next launch
        // would report different identifiers.
        QCOMPARE(QSettings().value(QLatin1String(KVClientID::key)).toString(), seen.front());
    }
};

// Runs with a QCoreApplication, so no display is needed; timers and network signals still have
// their event loop.
QTEST_GUILESS_MAIN(TestUsageReport)
#include "tst_usage_report.moc"
