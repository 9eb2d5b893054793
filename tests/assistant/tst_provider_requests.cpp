/*
 * Drives the summary, the chat and the API key test through real HTTP against servers on the
 * loopback address, then checks both what went out and what came back. Before each row a new
 * fixture gives an in-memory key store, a private settings folder and a server with a canned
 * answer; a test writes the settings, sets the answer and calls a service, and the helpers turn
 * the event loop until the future is done. The checks then read the recorded requests, the error's
 * kind and text, the progress texts and the captured log lines. The fixture is shared by all of a
 * row's calls, so the services must be set up again before anything is configured on it, never
 * after.
 */
#include "AssistantFixtures.h"
#include "Compressed.h"
#include "FastChunkedPeer.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include "assistant/AIChatService.h"
#include "assistant/SummaryText.h"

#include <QJsonArray>
#include <QSettings>
#include <QJsonDocument>
#include <QJsonObject>

using namespace kv;
using namespace kv::test;
using Kind = SummaryServiceError::Kind;

// Data columns carry their values as QVariant, so a type of our own has to be declared as a
// metatype before the first addColumn or QFETCH that names it. The macro has to stand at global
// scope, hence its place above the unnamed namespace.
Q_DECLARE_METATYPE(kv::ModelProvider)
Q_DECLARE_METATYPE(LoopbackHttpServer::Answer)

namespace {

// The key that useServices puts in the store for every test unless the test sets another. The log
// and error checks search for exactly this text, so it should stay long and unlike anything a
// service would write by itself.
const QString key = QStringLiteral("sk-SECRET-0123456789abcdef");

// Two short segments, 0 to 4 and 4 to 8. Each call makes new ids, and the tests build their
// expected prompts from a further call, so the comparisons hold only while the prompt is made from
// the text and not from the ids.
Transcript lesson()
{
    Transcript t;
    t.videoID = QUuid::createUuid();
    t.segments.append({QUuid::createUuid(), 0, 4, QStringLiteral("光合作用发生在叶绿体中。"), 0.9, std::nullopt});
    t.segments.append({QUuid::createUuid(), 4, 8, QStringLiteral("它需要光。"), 0.9, std::nullopt});
    return t;
}

// A body that is empty or is not a JSON object gives an empty object instead of a failure. A
// broken request therefore shows up as missing fields in the comparisons that follow, and the GET
// requests of the key test can go through here too.
QJsonObject bodyOf(const LoopbackHttpServer::Request &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// Keeps the order of the messages, and a message without a role still adds an empty string, so
// comparing with a list checks the number of messages, their order and their roles at once.
QStringList roles(const QJsonArray &messages)
{
    QStringList list;
    for (const QJsonValue &m : messages)
        list << m.toObject().value(QLatin1String("role")).toString();
    return list;
}

} // namespace

// One object serves all the tests, so state that must not leak from row to row lives in the two
// pointers that init() fills and cleanup() empties. Only the interface language is set once for
// the whole run.
class TestProviderRequests : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServiceFixture> f;
    // Built over the summary service inside f, so it is declared after f, which makes it go first
    // on destruction, and it is reset before f wherever the two are replaced.
    std::unique_ptr<AIChatService> chat;
    // A network failure's own words speak the interface language: Chinese here.
    std::unique_ptr<LocalizationService> language;

    // Starts a summary and waits for its end. If settle() gives up after its 20 seconds, the
    // result is requestCancelled, a kind no row expects, so a hang fails the test instead of
    // passing for a real error. The default service time-out of 10 seconds is shorter, so a
    // time-out of the service itself arrives first. Texts are collected only when the caller
    // passes a list.
    SummaryResult<Summary> summarize(const Transcript &t = lesson(), QStringList *progress = nullptr)
    {
        QObject owner;
        auto future = f->summary.generateSummary(t, &owner, [progress](const QString &text) {
            if (progress)
                *progress << text;
        });
        if (!settle(future))
            return SummaryServiceError::of(Kind::requestCancelled);
        return future.result();
    }

    // The chat counterpart of summarize(), with the same treatment of a wait that gives up. The
    // question, the third argument and the numbers 65 and 600 are written again in
    // chatRequestOnTheWire, where the expected prompt is built, so a change here needs the same
    // change there.
    SummaryResult<QString> ask(QStringList *progress = nullptr)
    {
        QObject owner;
        auto future = chat->sendChatMessage(lesson(), QStringLiteral("光在哪里被吸收？"), QStringLiteral("光合作用"),
                                            65, 600, &owner, [progress](const QString &text) {
                                                if (progress)
                                                    *progress << text;
                                            });
        if (!settle(future))
            return SummaryServiceError::of(Kind::requestCancelled);
        return future.result();
    }

    // A generous time-out, or a short one where a test waits for the silence to end.
    void useServices(std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        // The chat goes first because it was made over the old fixture's summary service, which
        // the next line destroys. Everything is new afterwards: server, settings folder and key
        // store. A test that wants another time-out must therefore call this before it configures
        // anything, or its settings and canned answer are lost.
        chat.reset();
        f = std::make_unique<ServiceFixture>(QStringLiteral("zh_CN"), timeout);
        chat = std::make_unique<AIChatService>(f->summary, PromptTemplateBuilder(f->lookup()));
        // Set straight on the store, not through write(), so the key is there at once and no turn
        // of the event loop is needed.
        f->secrets.item = key;
    }

private slots:
    // The language choice is stored before the service is built, so that the service can find it
    // from the start. Several tests compare whole Chinese sentences and would fail in another
    // language.
    void initTestCase()
    {
        QSettings().setValue(QString::fromLatin1(LocalizationService::settingsKey), QStringLiteral("zh-Hans"));
        language = std::make_unique<LocalizationService>();
    }
    // Qt Test calls this before every data row, not just once per test function, so each row
    // starts with an empty request list. The checks that read requests.first() or expect exactly
    // one request rely on that.
    void init() { useServices(); }
    // Also runs after a row that failed, so a failed row leaves no server or settings folder
    // behind for the next. The order is that of useServices: the chat before the services under
    // it.
    void cleanup()
    {
        chat.reset();
        f.reset();
    }

    // The stream column says whether the field is present at all, not what it holds. A deepseek
    // summary has a system message and the field; those of openai and anthropic have one user
    // message and no such field.
    void summaryRequestOnTheWire_data()
    {
        QTest::addColumn<ModelProvider>("provider");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QStringList>("roles");
        QTest::addColumn<bool>("stream");
        QTest::newRow("deepseek") << ModelProvider::deepseek << QByteArray("/chat/completions")
                                  << QStringList{"system", "user"} << true;
        QTest::newRow("openai") << ModelProvider::openai << QByteArray("/v1/chat/completions") << QStringList{"user"}
                                << false;
        QTest::newRow("anthropic") << ModelProvider::anthropic << QByteArray("/v1/messages") << QStringList{"user"}
                                   << false;
    }
    // Sends one summary request and takes it apart: path, headers, settings and messages. The
    // canned answer has to be in the provider's own form, since the summary must succeed before
    // the request is looked at; a bare "x" without headings is enough for that.
    void summaryRequestOnTheWire()
    {
        QFETCH(ModelProvider, provider);
        QFETCH(QByteArray, path);
        QFETCH(QStringList, roles);
        QFETCH(bool, stream);
        f->configure(provider, QStringLiteral("model-x"), 321, 0.7);
        f->server.body = provider == ModelProvider::anthropic ? messagesAnswer(QStringLiteral("x"))
                                                              : chatCompletionsAnswer(QStringLiteral("x"));
        QVERIFY(summarize().ok());
        QCOMPARE(f->server.requests.size(), 1);
        const LoopbackHttpServer::Request &r = f->server.requests.first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.target, path);
        QCOMPARE(r.headers.value("content-type"), QByteArray("application/json"));
        // Each form of sending the key excludes the other, so both directions are checked: the
        // expected header holds the key, and the header the other providers use is absent.
        if (provider == ModelProvider::anthropic) {
            QCOMPARE(r.headers.value("x-api-key"), key.toUtf8());
            QCOMPARE(r.headers.value("anthropic-version"), QByteArray("2023-06-01"));
            QVERIFY(!r.headers.contains("authorization"));
        } else {
            QCOMPARE(r.headers.value("authorization"), "Bearer " + key.toUtf8());
            QVERIFY(!r.headers.contains("x-api-key"));
        }
        const QJsonObject body = bodyOf(r);
        QCOMPARE(body.value(QLatin1String("model")).toString(), QStringLiteral("model-x"));
        QCOMPARE(body.value(QLatin1String("temperature")).toDouble(), 0.7);
        QCOMPARE(body.value(QLatin1String("max_tokens")).toInteger(), 321);
        QVERIFY(!r.body.contains("321.")); // an integer, not a number with fraction
        // A missing field and a false one would both read as false through toBool(), so presence
        // is compared first. Where the field is expected, it must then be a real JSON false.
        QCOMPARE(body.contains(QLatin1String("stream")), stream);
        if (stream)
            QCOMPARE(body.value(QLatin1String("stream")), QJsonValue(false));
        const QJsonArray messages = body.value(QLatin1String("messages")).toArray();
        // The qualified name reaches the helper above; the fetched column of the same name hides
        // it inside this function.
        QCOMPARE(::roles(messages), roles);
        // The prompt must be the last message whatever stands before it. For openai and anthropic
        // the last message is also the only one.
        QCOMPARE(messages.last().toObject().value(QLatin1String("content")).toString(),
                 buildSummaryPrompt(lesson(), f->lookup()));
        if (provider == ModelProvider::deepseek)
            QCOMPARE(messages.first().toObject().value(QLatin1String("content")).toString(),
                     f->texts.text("prompt.summary_system_message"));
    }

    // The paths are those of the summary requests; what differs between the two requests is the
    // messages and the stream field, which the test below checks per provider.
    void chatRequestOnTheWire_data()
    {
        QTest::addColumn<ModelProvider>("provider");
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("deepseek") << ModelProvider::deepseek << QByteArray("/chat/completions");
        QTest::newRow("openai") << ModelProvider::openai << QByteArray("/v1/chat/completions");
        QTest::newRow("anthropic") << ModelProvider::anthropic << QByteArray("/v1/messages");
    }
    // Uses another model, token limit and temperature than the summary test, 900 and 1.5 in place
    // of 321 and 0.7, so fixed numbers in the request code could not satisfy both tests.
    void chatRequestOnTheWire()
    {
        QFETCH(ModelProvider, provider);
        QFETCH(QByteArray, path);
        f->configure(provider, QStringLiteral("model-y"), 900, 1.5);
        f->server.body = provider == ModelProvider::anthropic ? messagesAnswer(QStringLiteral(" 答案 \n"))
                                                              : chatCompletionsAnswer(QStringLiteral(" 答案 \n"));
        const SummaryResult<QString> answer = ask();
        QVERIFY(answer.ok());
        // The canned answer has a blank before the text and a blank and a line break after it. The
        // chat returns it trimmed at both ends.
        QCOMPARE(*answer, QStringLiteral("答案"));
        const LoopbackHttpServer::Request &r = f->server.requests.first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.target, path);
        const QJsonObject body = bodyOf(r);
        QCOMPARE(body.value(QLatin1String("model")).toString(), QStringLiteral("model-y"));
        QCOMPARE(body.value(QLatin1String("temperature")).toDouble(), 1.5);
        QCOMPARE(body.value(QLatin1String("max_tokens")).toInteger(), 900);
        const QJsonArray messages = body.value(QLatin1String("messages")).toArray();
        // The expected texts come from the chat's own prompt builder, so this checks that they
        // reach the request whole and in the right place, not how they are worded.
        const QString system = chat->promptBuilder().chatSystemPrompt();
        const QString prompt =
            chat->promptBuilder().buildChatPrompt(QStringLiteral("光合作用"), 65, 600, lesson().text(),
                                                  QStringLiteral("光在哪里被吸收？"));
        QCOMPARE(messages.last().toObject().value(QLatin1String("content")).toString(), prompt);
        if (provider == ModelProvider::anthropic) {
            // The messages API takes the system prompt at the top, not as a message.
            QCOMPARE(body.value(QLatin1String("system")).toString(), system);
            QCOMPARE(::roles(messages), QStringList{"user"});
            QVERIFY(!body.contains(QLatin1String("stream")));
            QCOMPARE(r.headers.value("x-api-key"), key.toUtf8());
            QCOMPARE(r.headers.value("anthropic-version"), QByteArray("2023-06-01"));
        } else {
            // Here openai is treated like deepseek: a chat request has the system message and
            // stream set to false for both, while an openai summary has neither.
            QCOMPARE(::roles(messages), (QStringList{"system", "user"}));
            QCOMPARE(messages.first().toObject().value(QLatin1String("content")).toString(), system);
            QCOMPARE(body.value(QLatin1String("stream")), QJsonValue(false));
            QCOMPARE(r.headers.value("authorization"), "Bearer " + key.toUtf8());
        }
    }

    // What each kind of answer becomes, for summary and chat requests alike.
    void answers_data()
    {
        // An empty detail means the message is not compared, either because the row succeeds or
        // because the text comes from the transport or is not fixed by the row.
        QTest::addColumn<bool>("isChat");
        QTest::addColumn<LoopbackHttpServer::Answer>("answer");
        QTest::addColumn<int>("kind"); // -1: success
        QTest::addColumn<QString>("detail");
        using A = LoopbackHttpServer::Answer;
        using M = LoopbackHttpServer::Mode;
        // The line breaks become the escapes \r\n in the JSON body. The decoded text has two
        // headings, so the summary's overview must be just the line between them, without a
        // carriage return left at its end.
        const QByteArray crlf = chatCompletionsAnswer(QStringLiteral("## 核心摘要\r\n概述\r\n## 关键要点\r\n- 点\r\n"));
        for (const bool isChat : {false, true}) {
            const char *kindName = isChat ? "chat: " : "summary: ";
            // The joined name is a temporary that lives only until newRow returns, which is enough
            // because Qt Test keeps its own copy of the tag. The prefix keeps the tags of the
            // summary and chat rows apart.
            auto row = [&](const char *name) -> QTestData & {
                return QTest::newRow((QByteArray(kindName) + name).constData());
            };
            row("200 good") << isChat << A{M::Respond, 200, chatCompletionsAnswer(QStringLiteral("好"))} << -1
                            << QString();
            row("200 CRLF") << isChat << A{M::Respond, 200, crlf} << -1 << QString();
            // Valid JSON with an empty list counts as an invalid response, while the next row,
            // where an entry exists but its content is null, counts as a decoding error. The two
            // kinds must not be merged.
            row("empty choices") << isChat << A{M::Respond, 200, "{\"choices\":[]}"} << int(Kind::invalidResponse)
                                 << QString();
            row("null content") << isChat << A{M::Respond, 200, R"({"choices":[{"message":{"content":null}}]})"}
                                << int(Kind::decodingError)
                                << (isChat ? QStringLiteral("无法解析响应格式")
                                           : QStringLiteral("无法解析 AI 服务的响应"));
            row("malformed JSON") << isChat << A{M::Respond, 200, "{\"choices\":"} << int(Kind::decodingError)
                                  << (isChat ? QStringLiteral("无法解析响应格式")
                                             : QStringLiteral("无法解析 AI 服务的响应"));
            row("401") << isChat << A{M::Respond, 401, "{\"error\":\"bad key\"}"} << int(Kind::apiError)
                       << QStringLiteral("HTTP 401: {\"error\":\"bad key\"}");
            row("429") << isChat << A{M::Respond, 429, "slow down"} << int(Kind::apiError)
                       << QStringLiteral("HTTP 429: slow down");
            // These three bytes cannot be decoded as UTF-8, so the message falls back to a fixed
            // phrase after the status instead of showing replacement characters.
            row("500 not UTF-8") << isChat << A{M::Respond, 500, "\xff\xfe\xfd"} << int(Kind::apiError)
                                 << QStringLiteral("HTTP 500: Unknown error");
            row("silence past the time-out") << isChat << A{M::Silent} << int(Kind::networkError) << QString();
            row("connection closed") << isChat << A{M::CloseConnection} << int(Kind::networkError) << QString();
        }
    }
    // Runs each row through either the summary or the chat and reduces both results to one text or
    // error, so that the same checks serve both.
    void answers()
    {
        QFETCH(bool, isChat);
        QFETCH(LoopbackHttpServer::Answer, answer);
        QFETCH(int, kind);
        QFETCH(QString, detail);
        // The silent row ends only when the time-out does, so it gets 500 ms in place of 10
        // seconds. This has to come before the settings and the answer are set, because it
        // replaces the whole fixture.
        if (answer.mode == LoopbackHttpServer::Mode::Silent)
            useServices(std::chrono::milliseconds(500));
        f->configure(ModelProvider::deepseek);
        // The fixed answer, not a scripted one: Qt sends a request again once when the
        // connection closes before any answer.
        f->server.mode = answer.mode;
        f->server.status = answer.status;
        f->server.body = answer.body;
        SummaryResult<QString> text = SummaryServiceError::of(Kind::requestCancelled);
        if (isChat) {
            text = ask();
        } else {
            const SummaryResult<Summary> s = summarize();
            // Only the overview stands for the summary here. It is enough to show that the text
            // was read and split, and the error is handed on unchanged.
            text = s ? SummaryResult<QString>(s->overview) : SummaryResult<QString>(s.error());
        }
        if (kind < 0) {
            QVERIFY2(text.ok(), qPrintable(text.ok() ? QString() : text.error().message));
            QVERIFY(!text->isEmpty());
            // The C++ literal is a backslash and a letter, twice, which is how JSON writes the
            // line break. Only the CRLF row's body contains it, so only that row has its exact
            // overview compared.
            if (!isChat && answer.body.contains("\\r\\n"))
                QCOMPARE(*text, QStringLiteral("概述"));
            // The checks below read the error, which a successful result does not have.
            return;
        }
        QVERIFY(!text.ok());
        QCOMPARE(int(text.error().kind()), kind);
        if (!detail.isEmpty())
            QCOMPARE(text.error().message, detail);
        if (kind == int(Kind::networkError))
            QVERIFY(!text.error().message.isEmpty());
    }

    // The fixture's own services point at a server that is listening, so this test builds its own
    // over a closed port. They share the fixture's key store and settings folder, so f->configure
    // also writes the settings file for them.
    void refusedConnectionIsANetworkError()
    {
        ProviderEndpoints endpoints =
            loopbackEndpoints(QStringLiteral("http://127.0.0.1:%1").arg(LoopbackHttpServer::closedPort()),
                              std::chrono::milliseconds(2000));
        SettingsService settings(f->secrets, endpoints, {f->dir.path()});
        SummaryService service(settings, f->lookup());
        f->configure(ModelProvider::openai);
        QObject owner;
        auto future = service.generateSummary(lesson(), &owner);
        QVERIFY(settle(future));
        QVERIFY(!future.result().ok());
        QCOMPARE(future.result().error().kind(), Kind::networkError);
    }

    // A redirect is not followed: the key would travel to whatever host it names.
    void redirectIsNotFollowed()
    {
        LoopbackHttpServer elsewhere;
        elsewhere.body = chatCompletionsAnswer(QStringLiteral("stolen"));
        f->configure(ModelProvider::deepseek);
        // One redirect for the summary and one for the chat, as each of the two calls uses up one
        // scripted answer.
        for (int i = 0; i < 2; ++i)
            f->server.answerNext(
                {LoopbackHttpServer::Mode::Respond,
                 301,
                 {},
                 {{"Location", (elsewhere.baseUrl() + QStringLiteral("/chat/completions")).toUtf8()}}});
        const SummaryResult<Summary> s = summarize();
        QVERIFY(!s.ok());
        QCOMPARE(s.error().kind(), Kind::apiError);
        QVERIFY(s.error().message.startsWith(QStringLiteral("HTTP 301: ")));
        const SummaryResult<QString> a = ask();
        QVERIFY(!a.ok());
        QCOMPARE(a.error().kind(), Kind::apiError);
        // Zero connections would prove little if the second server could not be reached, so its
        // probe must succeed first. The probe itself does not add to the connection count, or the
        // next line would fail.
        QVERIFY(elsewhere.probe());
        QCOMPARE(elsewhere.connections, 0);
        QCOMPARE(elsewhere.requests.size(), 0);
    }

    // A provider that stalls, never ends, sends too much or cuts its answer short ends the
    // summary, the chat turn and the key test as a network failure, within the time-out.
    void misbehavingProviders_data()
    {
        QTest::addColumn<LoopbackHttpServer::Answer>("answer");
        QTest::addColumn<QString>("detail"); // empty: the transport's own text
        using A = LoopbackHttpServer::Answer;
        using M = LoopbackHttpServer::Mode;
        // Each of the 2000 characters takes three bytes in UTF-8, so the body is over 6000 bytes
        // long and sent one by one it gives the time-out plenty of time to strike in the middle.
        const QByteArray longAnswer = chatCompletionsAnswer(QString(2000, u'字'));
        QTest::newRow("1 byte at a time") << A{M::Drip, 200, longAnswer} << QStringLiteral("请求超时");
        QTest::newRow("endless body") << A{M::Stream, 200} << QString();
        // One byte over the cap of 262144. Passing the cap wins over the status: although the
        // server said 500, the result must be a network error and not an API error.
        QTest::newRow("huge error page") << A{M::Respond, 500, QByteArray(loopbackBodyCap + 1, 'e')} << QString();
        QTest::newRow("cut mid-body") << A{M::CutShort, 200, chatCompletionsAnswer(QStringLiteral("半个"))}
                                      << QString();
    }
    // Puts the summary, the chat and the key test in turn through the same misbehaviour. The
    // server's mode is set once for the row and not as a scripted answer, so all three requests,
    // and any repeated one, meet it.
    void misbehavingProviders()
    {
        QFETCH(LoopbackHttpServer::Answer, answer);
        QFETCH(QString, detail);
        // In the dripping row data never stops arriving, so a time-out that started anew with each
        // byte would let the whole answer through. The limit has to cover the request as a whole;
        // 400 ms keeps that row quick.
        useServices(std::chrono::milliseconds(answer.mode == LoopbackHttpServer::Mode::Drip ? 400 : 10000));
        f->server.mode = answer.mode;
        f->server.status = answer.status;
        f->server.body = answer.body;
        f->configure(ModelProvider::deepseek);

        const SummaryResult<Summary> s = summarize();
        const SummaryResult<QString> a = ask();
        for (const SummaryServiceError &error :
             {s.ok() ? SummaryServiceError{} : s.error(), a.ok() ? SummaryServiceError{} : a.error()}) {
            QVERIFY(!s.ok() && !a.ok());
            QCOMPARE(error.kind(), Kind::networkError);
            QVERIFY(!error.message.isEmpty());
            // Keeps the message short enough to show: the page that is one byte over the cap must
            // not end up in it.
            QVERIFY(error.message.size() < 1000);
            if (!detail.isEmpty())
                QCOMPARE(error.message, detail);
        }
        QObject owner;
        auto test = f->settings.testAPIKey(key, ModelProvider::openai, &owner);
        QVERIFY(settle(test));
        QVERIFY(!test.result().ok());
        // The code -1 says that no HTTP status decided the outcome. That holds even for the huge
        // error page, where a 500 did arrive but its body could not be read to the end.
        QCOMPARE(test.result().error().code(), -1);
        // Each client stopped reading on its own, before the server's end of the stream.
        QVERIFY(f->server.longestStream < f->server.streamLimit);
    }

    // A provider writing an endless chunked body as fast as loopback allows: the summary, the
    // chat turn and the key test each end with the cap's network error, having read little
    // more than the cap, while the window's thread kept running.
    void fastEndlessBodyEndsAtTheCap_data()
    {
        // The rows cover the three kinds of caller, and for the key test both a GET and a POST,
        // since every one of these paths has to apply the cap.
        QTest::addColumn<QString>("request");
        QTest::addColumn<ModelProvider>("provider");
        QTest::newRow("summary, deepseek") << "summary" << ModelProvider::deepseek;
        QTest::newRow("summary, anthropic") << "summary" << ModelProvider::anthropic;
        QTest::newRow("chat, openai") << "chat" << ModelProvider::openai;
        QTest::newRow("key test, deepseek (GET)") << "key test" << ModelProvider::deepseek;
        QTest::newRow("key test, anthropic (POST)") << "key test" << ModelProvider::anthropic;
    }
    // Uses services of its own over the fast peer, with 60 seconds of time-out, so that the cap
    // and not the clock is what ends each transfer.
    void fastEndlessBodyEndsAtTheCap()
    {
        QFETCH(QString, request);
        QFETCH(ModelProvider, provider);
        FastChunkedPeer::Options options;
        options.maxBytesPerAnswer = 512 * 1024 * 1024; // a broken build fails here, not the machine
        FastChunkedPeer peer(options);
        SettingsService settings(f->secrets, loopbackEndpoints(peer.baseUrl(), std::chrono::seconds(60)),
                                 {f->dir.path()});
        SummaryService summary(settings, f->lookup());
        AIChatService chatService(summary, PromptTemplateBuilder(f->lookup()));
        AppSettings stored;
        // The same values that ServiceFixture::configure uses by default, but written through this
        // test's own settings service.
        stored.aiSettings = {provider, QStringLiteral("test-model"), 321, 0.7};
        QVERIFY(!writeFileAtomically(settings.settingsURL(), SettingsService::settingsFileText(stored)));

        // Made only after the servers and settings are ready, right before the request, so that
        // what it measures is the transfer and not the set-up.
        TransferWatch watch;
        QObject owner;
        QString shown;
        if (request == QLatin1String("key test")) {
            auto test = settings.testAPIKey(key, provider, &owner);
            QVERIFY(settle(test, 60000));
            QVERIFY(!test.result().ok());
            QCOMPARE(test.result().error().kind(), KeyTestError::Kind::transport);
            shown = test.result().error().description();
        } else {
            // The chat gives a text and the summary a Summary, so the summary's future is mapped
            // to its overview or its error. Both then have one type and can be awaited and checked
            // by the same lines.
            QFuture<SummaryResult<QString>> answer = request == QLatin1String("chat")
                ? chatService.sendChatMessage(lesson(), QStringLiteral("光在哪里被吸收？"), QStringLiteral("光合作用"),
                                              65, 600, &owner)
                : summary.generateSummary(lesson(), &owner).then([](const SummaryResult<Summary> &s) {
                      return s ? SummaryResult<QString>(s->overview) : SummaryResult<QString>(s.error());
                  });
            QVERIFY(settle(answer, 60000));
            QVERIFY(!answer.result().ok());
            QCOMPARE(answer.result().error().kind(), Kind::networkError);
            shown = answer.result().error().message;
        }
        // This sentence belongs to the cap. A time-out reads differently, as the dripping row
        // above shows, so comparing the text tells which of the two limits ended the transfer.
        QCOMPARE(shown, QStringLiteral("响应内容过大，已停止接收"));
        QVERIFY2(watch.readNear(loopbackBodyCap), watch.readText());
        QVERIFY2(watch.threadKeptGoing(), watch.gapText());
        // Stopping at the cap must not lead to a second attempt, which would read the same endless
        // body again.
        QCOMPARE(peer.requests(), 1);
    }

    // A compressed answer is read like a plain one; cut short, it is a network failure and
    // nothing of it is taken as the answer.
    void compressedAnswers_data()
    {
        QTest::addColumn<LoopbackHttpServer::Answer>("answer");
        QTest::addColumn<bool>("answered");
        using A = LoopbackHttpServer::Answer;
        using M = LoopbackHttpServer::Mode;
        // A gzip stream ends with eight bytes holding a checksum and the length of the plain data.
        // Chopping exactly those leaves all the text readable but unconfirmed, which is the
        // hardest case to notice: the text looks complete, yet it must be refused.
        const QByteArray gzip = kvtest::compressed(chatCompletionsAnswer(QStringLiteral("## 核心摘要\n光合作用。")));
        const QList<QPair<QByteArray, QByteArray>> encoded{{"Content-Encoding", "gzip"}};
        QTest::newRow("whole") << A{M::Respond, 200, gzip, encoded} << true;
        QTest::newRow("cut short") << A{M::CutShort, 200, gzip.chopped(8), encoded} << false;
        // Unlike the row before, the shortened body is sent as an ordinary answer, so the missing
        // end of the gzip stream is the sign that something is wrong.
        QTest::newRow("trailer missing") << A{M::Respond, 200, gzip.chopped(8), encoded} << false;
    }
    void compressedAnswers()
    {
        QFETCH(LoopbackHttpServer::Answer, answer);
        QFETCH(bool, answered);
        f->configure(ModelProvider::deepseek);
        f->server.mode = answer.mode;
        f->server.status = answer.status;
        f->server.body = answer.body;
        f->server.headers = answer.headers;
        const SummaryResult<Summary> s = summarize();
        const SummaryResult<QString> a = ask();
        QCOMPARE(s.ok(), answered);
        QCOMPARE(a.ok(), answered);
        if (answered) {
            // The chat returns the text as it was sent, heading included, while a summary would
            // split it into sections. Comparing the chat's text therefore shows that all of it was
            // unpacked.
            QCOMPARE(*a, QStringLiteral("## 核心摘要\n光合作用。"));
        } else {
            QCOMPARE(s.error().kind(), Kind::networkError);
            QCOMPARE(a.error().kind(), Kind::networkError);
        }
    }

    // The key in every form a provider may quote it in becomes "***"; anything that only
    // looks like part of it stays as it was.
    void keyFormsAreMasked_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("masked");
        // Has a slash and a plus because these are the characters that JSON, URLs and base64 may
        // write differently. Most rows below are this one key in another spelling.
        const QString k = QStringLiteral("sk-ab/cd+ef");
        QTest::newRow("as it is") << k << "bad key sk-ab/cd+ef here"
                                  << "bad key *** here";
        QTest::newRow("twice, at both ends") << k << "sk-ab/cd+ef,sk-ab/cd+ef"
                                             << "***,***";
        QTest::newRow("slashes escaped") << k << "\"sk-ab\\/cd+ef\""
                                         << "\"***\"";
        // The escapes stand for s, / and +, with the hexadecimal digits in both cases. The
        // remaining characters are plain, so a match has to be able to change between the two
        // spellings within one key.
        QTest::newRow("unicode escapes, either case") << k << "\\u0073k-ab\\u002Fcd\\u002bef."
                                                      << "***.";
        QTest::newRow("trimmed of its space") << k + " "
                                              << "key sk-ab/cd+ef."
                                              << "key ***.";
        QTest::newRow("trimmed of a tab, escaped") << "\t" + k << "key sk-ab\\/cd+ef."
                                                   << "key ***.";
        // When the text holds the key together with its space, the space is masked too. If only
        // the trimmed form were replaced, the result would be "[*** ]".
        QTest::newRow("with its space") << k + " "
                                        << "[sk-ab/cd+ef ]"
                                        << "[***]";
        // Ten of the key's eleven characters are not the key, so running text that stops just
        // short stays readable.
        QTest::newRow("cut before its end") << k << "sk-ab/cd+e"
                                            << "sk-ab/cd+e";
        QTest::newRow("a broken escape") << k << "sk-ab\\u002gcd+ef"
                                         << "sk-ab\\u002gcd+ef";
        QTest::newRow("other escapes untouched") << k << "line\\nnext \\/ sk"
                                                 << "line\\nnext \\/ sk";
        QTest::newRow("URL-encoded") << k << "?key=sk-ab%2Fcd%2Bef&x=1"
                                     << "?key=***&x=1";
        QTest::newRow("URL-encoded, lower-case, every unit") << k << "key=%73%6b%2d%61%62%2f%63%64%2b%65%66."
                                                             << "key=***.";
        // In form encoding a space is written as + and a real plus as %2B, so the same sign has
        // another meaning here than in the key itself.
        QTest::newRow("form-encoded space") << QStringLiteral("sk-ab cd+ef") << "key=sk-ab+cd%2Bef"
                                            << "key=***";
        // base64("sk-ab/cd+ef") is "c2stYWIvY2QrZWY=".
        QTest::newRow("base64, padded") << k << "token c2stYWIvY2QrZWY= end"
                                        << "token *** end";
        QTest::newRow("base64, without padding") << k << "\"c2stYWIvY2QrZWY\""
                                                 << "\"***\"";
        // base64("x:sk-ab/cd+ef") is "eDpzay1hYi9jZCtlZg==", the key's bytes shifted by two;
        // "eD" is "x" and part of ":" alone.
        QTest::newRow("base64 inside a longer value") << k << "Basic eDpzay1hYi9jZCtlZg=="
                                                      << "Basic eD***";
        // base64("sk-ab?cd>ef") is "c2stYWI/Y2Q+ZWY=", URL-safe "c2stYWI_Y2Q-ZWY".
        QTest::newRow("URL-safe base64") << QStringLiteral("sk-ab?cd>ef") << "jwt.c2stYWI_Y2Q-ZWY.sig"
                                         << "jwt.***.sig";
        QTest::newRow("standard base64, slash escaped") << QStringLiteral("sk-ab?cd>ef") << "\"c2stYWI\\/Y2Q+ZWY=\""
                                                        << "\"***\"";
        // The pieces have 14 and 10 characters and together make up the whole 24-character key, so
        // each field is masked although neither holds the key. In the next row the pieces have
        // only 7 and 4 characters and stay.
        QTest::newRow("split over two JSON fields") << QStringLiteral("sk-proj-0123456789abcdef")
                                                    << R"({"key_start":"sk-proj-012345","key_end":"6789abcdef","n":2})"
                                                    << R"({"key_start":"***","key_end":"***","n":2})";
        QTest::newRow("a short piece in a field stays")
            << QStringLiteral("sk-proj-0123456789abcdef") << R"({"prefix":"sk-proj","hint":"cdef"})"
            << R"({"prefix":"sk-proj","hint":"cdef"})";
        // Masking a key this short would blot out ordinary words wherever the same three letters
        // occur.
        QTest::newRow("a short key is left alone") << "abc"
                                                   << "abc abc"
                                                   << "abc abc";
        // The key holds one backslash. The text has it first doubled, as JSON would write it, and
        // then single, and both must go.
        QTest::newRow("backslash in the key, escaped") << "sk\\12345"
                                                       << "a sk\\\\12345 b sk\\12345"
                                                       << "a *** b ***";
    }
    // Calls the masking function directly, without a server. The fetched key hides the file-wide
    // one here.
    void keyFormsAreMasked()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QString, masked);
        QCOMPARE(withoutKey(text, key), masked);
    }

    // A provider quoting the key back in a refusal, trimmed of the space it was pasted with
    // or written inside JSON with escapes: neither the error shown nor any log line holds it.
    void keyEchoedInRefusalIsMasked_data()
    {
        // The stored column is what the user saved; the echoed column is how a provider might
        // write it back. A plain search for the stored text would find none of these echoes.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QByteArray>("echoed"); // as the key stands in the refusal's body
        QTest::addColumn<int>("status");
        QTest::newRow("trailing space, trimmed")
            << "sk-proj-AbC0123456789xyz " << QByteArray("sk-proj-AbC0123456789xyz") << 401;
        QTest::newRow("slashes escaped") << "sk-ab/CD/ef0123456789+z" << QByteArray("sk-ab\\/CD\\/ef0123456789+z")
                                         << 401;
        QTest::newRow("trailing space, trimmed, slashes escaped")
            << "sk-ab/CD/ef0123456789 " << QByteArray("sk-ab\\/CD\\/ef0123456789") << 403;
        // The escapes are s, k and d, so they stand both at the start of the key and near its end.
        QTest::newRow("units as \\u escapes")
            << "sk-0123456789abcdef" << QByteArray("\\u0073\\u006B-0123456789abc\\u0064ef") << 403;
        QTest::newRow("quote and backslash escaped")
            << "sk-\"quoted\"\\back-0123" << QByteArray("sk-\\\"quoted\\\"\\\\back-0123") << 401;
    }
    void keyEchoedInRefusalIsMasked()
    {
        QFETCH(QString, stored);
        QFETCH(QByteArray, echoed);
        QFETCH(int, status);
        f->secrets.item = stored;
        f->configure(ModelProvider::openai);
        f->server.status = status;
        // The key is quoted twice: inside a sentence, followed by a full stop, and as the whole
        // value of a field. The full stop and the closing quote must survive the masking, as the
        // checks below compare them.
        f->server.body = "{\"error\":{\"message\":\"Incorrect API key provided: " + echoed
            + ". You can find your API key at https://example.test/keys.\",\"key\":\"" + echoed + "\"}}";
        LogCapture capture;
        const SummaryResult<Summary> s = summarize();
        const SummaryResult<QString> a = ask();
        QObject owner;
        auto test = f->settings.testAPIKey(stored, ModelProvider::openai, &owner);
        QVERIFY(settle(test));
        QVERIFY(!test.result().ok());
        QStringList texts = capture.finish();
        QVERIFY(!s.ok() && !a.ok());
        // Both the raw message and the sentence shown to the user are collected, together with the
        // log lines and the key test's text, so that one loop can search everything the key might
        // have reached.
        texts << s.error().message << a.error().message << s.error().description(f->lookup())
              << a.error().description(f->lookup()) << test.result().error().description();
        QVERIFY(s.error().message.contains(QStringLiteral("Incorrect API key provided: ***.")));
        QVERIFY(a.error().message.contains(QStringLiteral("\"key\":\"***\"")));
        for (const QString &text : std::as_const(texts)) {
            QVERIFY2(!text.contains(QString::fromUtf8(echoed)), qPrintable(text));
            // Searches for the trimmed key, because with its trailing space it would not be found
            // in a text that holds it without the space. The line above looks for the escaped
            // spelling the server sent.
            QVERIFY2(!text.contains(stored.trimmed()), qPrintable(text));
        }
    }

    // A refusal quotes the start of its body, with the key masked, on screen and in the log.
    void refusalQuotesTheStartOfItsBody()
    {
        f->configure(ModelProvider::openai);
        f->server.status = 401;
        // The key stands near the start and again after 100000 bytes of filler. The body stays
        // below the cap of 262144 bytes, so it is read in full and the result is an API error, not
        // a network error. The message must then be cut to a short beginning.
        f->server.body = "{\"error\":\"Incorrect API key: " + key.toUtf8() + "\",\"trace\":\"" + QByteArray(100000, 't')
            + key.toUtf8() + "\"}";
        LogCapture capture;
        const SummaryResult<Summary> s = summarize();
        const SummaryResult<QString> a = ask();
        const QStringList lines = capture.finish();
        for (const SummaryServiceError &error : {s.error(), a.error()}) {
            QCOMPARE(error.kind(), Kind::apiError);
            QVERIFY(error.message.startsWith(QStringLiteral("HTTP 401: {\"error\":\"Incorrect API key: ***\"")));
            QVERIFY(error.message.size() < 2000);
            QVERIFY(!error.message.contains(key));
        }
        for (const QString &line : lines) {
            // The limit applies to every line logged during both calls, so the long body may not
            // be written out in the log either.
            QVERIFY(line.size() < 2000);
            QVERIFY(!line.contains(key));
        }
    }

    void unsupportedProvidersSendNothing_data()
    {
        QTest::addColumn<ModelProvider>("provider");
        QTest::newRow("zhipuai") << ModelProvider::zhipuai;
        QTest::newRow("kimi") << ModelProvider::kimi;
        QTest::newRow("minimax") << ModelProvider::minimax;
    }
    // These providers can be chosen in the settings, but neither the summary nor the chat has a
    // request for them.
    void unsupportedProvidersSendNothing()
    {
        QFETCH(ModelProvider, provider);
        f->configure(provider);
        QStringList progress;
        const SummaryResult<Summary> s = summarize(lesson(), &progress);
        QVERIFY(!s.ok());
        QCOMPARE(s.error().kind(), Kind::apiError);
        QCOMPARE(s.error().message, f->texts.text("error.summary_unsupported_provider"));
        // Only the first progress text appears: the refusal comes after the work is announced and
        // before any text about connecting.
        QCOMPARE(progress, QStringList{f->texts.text("summary.progress_generating")});

        progress.clear();
        const SummaryResult<QString> a = ask(&progress);
        QVERIFY(!a.ok());
        QCOMPARE(a.error().kind(), Kind::apiError);
        // The chat has a sentence of its own for this case, different from the summary's, though
        // the kind of the error is the same.
        QCOMPARE(a.error().message, QStringLiteral("暂不支持该 AI 提供商的对话功能"));
        QCOMPARE(progress, QStringList{QStringLiteral("正在生成回答...")});
        QVERIFY(f->server.probe());
        QCOMPARE(f->server.connections, 0);
    }

    // Checks run in order: key before transcript before provider; nothing is sent.
    void refusedBeforeSending_data()
    {
        QTest::addColumn<QString>("storedKey");
        QTest::addColumn<bool>("keyringFails");
        QTest::addColumn<bool>("emptyTranscript");
        QTest::addColumn<int>("kind");
        // The transcript is empty as well, so the expected kind shows that the missing key is
        // noticed first.
        QTest::newRow("no key") << QString() << false << true << int(Kind::noAPIKey);
        QTest::newRow("empty key") << QStringLiteral("") << false << false << int(Kind::noAPIKey);
        QTest::newRow("keyring unavailable") << key << true << false << int(Kind::keyringError);
        // The test sets a provider without summary support, so this row shows that an empty
        // transcript is reported before the unsupported provider would be.
        QTest::newRow("empty transcript") << key << false << true << int(Kind::invalidTranscript);
    }
    void refusedBeforeSending()
    {
        QFETCH(QString, storedKey);
        QFETCH(bool, keyringFails);
        QFETCH(bool, emptyTranscript);
        QFETCH(int, kind);
        f->configure(ModelProvider::minimax);
        // A null string leaves the store without an item; any other string, even an empty one,
        // becomes the item. Both cases have to end as a missing key.
        f->secrets.item = storedKey.isNull() ? std::nullopt : std::optional(storedKey);
        if (keyringFails)
            f->secrets.readFailure = KeyringError{KeyringError::Kind::unavailable, QStringLiteral("no bus")};
        Transcript t = lesson();
        if (emptyTranscript)
            t.segments.clear();
        const SummaryResult<Summary> s = summarize(t);
        QVERIFY(!s.ok());
        QCOMPARE(int(s.error().kind()), kind);
        // The sentence for the user must be real words and not the name of a text entry, which
        // would begin with "error." as in error.summary_unsupported_provider.
        QVERIFY(!s.error().description(f->lookup()).contains(QLatin1String("error.")));
        QCOMPARE(f->server.connections, 0);
    }

    // A key with a line break would split its header: refused before anything is sent.
    void keyWithLineBreakIsNotSent()
    {
        f->configure(ModelProvider::deepseek);
        // Without the check, what follows the line break would reach the server as a header line
        // of its own.
        f->secrets.item = key + QStringLiteral("\r\nX-Injected: 1");
        const SummaryResult<Summary> s = summarize();
        QVERIFY(!s.ok());
        QCOMPARE(s.error().kind(), Kind::networkError);
        QVERIFY(s.error().message.contains(QStringLiteral("API Key")));
        QObject owner;
        // A single line break at the very end is refused too, and the key test must do this by
        // itself, since it takes the key as an argument and not from the store.
        auto test = f->settings.testAPIKey(QStringLiteral("sk\n"), ModelProvider::openai, &owner);
        QVERIFY(settle(test));
        QVERIFY(!test.result().ok());
        QVERIFY(f->server.probe());
        QCOMPARE(f->server.connections, 0);
    }

    // A transcript without segments is still usable when it has a full text; only with both empty
    // is it refused, as in refusedBeforeSending. The full text must be the end of the prompt.
    void fullTextAloneIsEnough()
    {
        f->configure(ModelProvider::openai);
        f->server.body = chatCompletionsAnswer(QStringLiteral("x"));
        Transcript t = lesson();
        t.segments.clear();
        t.fullText = QStringLiteral("只有全文");
        QVERIFY(summarize(t).ok());
        QVERIFY(bodyOf(f->server.requests.first())
                    .value(QLatin1String("messages"))
                    .toArray()
                    .last()
                    .toObject()
                    .value(QLatin1String("content"))
                    .toString()
                    .endsWith(QStringLiteral("只有全文")));
    }

    // Fixes both the texts and their order for a request that succeeds. The summary's are looked
    // up in the text table, the chat's are compared word for word, and the step of connecting
    // names the provider.
    void progressTexts()
    {
        f->configure(ModelProvider::anthropic);
        f->server.body = messagesAnswer(QStringLiteral("x"));
        QStringList progress;
        QVERIFY(summarize(lesson(), &progress).ok());
        const auto t = [this](const char *k) { return f->texts.text(k); };
        QCOMPARE(progress,
                 (QStringList{t("summary.progress_generating"), t("summary.progress_connecting_anthropic"),
                              t("summary.progress_processing_request"), t("summary.progress_parsing_response"),
                              t("summary.progress_completed")}));
        progress.clear();
        QVERIFY(ask(&progress).ok());
        QCOMPARE(progress,
                 (QStringList{"正在生成回答...", "正在连接 Anthropic...", "正在处理请求...", "正在解析响应...",
                              "回答生成完成"}));
    }

    // Whatever happens, the key appears in no output line, even when a provider quotes it.
    void keyNeverInOutput()
    {
        LogCapture capture;
        f->configure(ModelProvider::deepseek);
        f->server.answerNext(
            {LoopbackHttpServer::Mode::Respond, 401, "{\"error\":\"Incorrect API key: " + key.toUtf8() + "\"}"});
        // Qt may repeat this request once after the connection closes, and the repeat then takes
        // the next scripted answer. Which later call gets which answer is therefore open, so the
        // results are ignored and only the log is checked.
        f->server.answerNext({LoopbackHttpServer::Mode::CloseConnection});
        f->server.answerNext({LoopbackHttpServer::Mode::Respond, 200, chatCompletionsAnswer(QStringLiteral("ok"))});
        ask();
        ask();
        ask();
        summarize();
        for (const ModelProvider p : allCases<ModelProvider>()) {
            QObject owner;
            auto test = f->settings.testAPIKey(key, p, &owner);
            settle(test);
        }
        const QStringList lines = capture.finish();
        // An empty capture would pass the loop below without testing anything, so a fair number of
        // lines must be there, and the last check asks for the line about the 401 answer.
        QVERIFY(lines.size() > 10);
        for (const QString &line : lines)
            QVERIFY2(!line.contains(key), qPrintable(line));
        QVERIFY(lines.contains(QStringLiteral("HTTP 状态码: 401")));
    }

    // The connection test: one request per provider, judged by the status alone.
    void keyTest_data()
    {
        QTest::addColumn<ModelProvider>("provider");
        QTest::addColumn<LoopbackHttpServer::Answer>("answer");
        QTest::addColumn<bool>("passes");
        QTest::addColumn<QString>("message"); // empty: the transport's own text
        QTest::addColumn<int>("code");
        QTest::addColumn<KeyTestError::Kind>("kind");
        using K = KeyTestError::Kind;
        using A = LoopbackHttpServer::Answer;
        using M = LoopbackHttpServer::Mode;
        for (const ModelProvider p : allCases<ModelProvider>()) {
            const QByteArray name = rawValue(p).toUtf8() + ": ";
            auto row = [&](const char *what) -> QTestData & { return QTest::newRow((name + what).constData()); };
            // The body speaks of an error, yet the test passes because the status is 200. The code
            // and the kind in this row are only fillers, as they are compared just for failures.
            row("200") << p << A{M::Respond, 200, "{\"error\":\"ignored\"}"} << true << QString() << 0
                       << K::serverError;
            row("401") << p << A{M::Respond, 401} << false << QStringLiteral("API Key 无效或已过期") << 401
                       << K::rejectedKey;
            row("403") << p << A{M::Respond, 403} << false << QStringLiteral("API Key 无效或已过期") << 403
                       << K::rejectedKey;
            row("404") << p << A{M::Respond, 404} << false << QStringLiteral("客户端请求错误 (HTTP 404)") << 404
                       << K::clientError;
            row("429") << p << A{M::Respond, 429} << false << QStringLiteral("客户端请求错误 (HTTP 429)") << 429
                       << K::clientError;
            row("500") << p << A{M::Respond, 500} << false << QStringLiteral("服务器错误 (HTTP 500)") << 500
                       << K::serverError;
            // A redirect is not followed but reported with its status, and it falls in with the
            // server errors because it is neither a success nor a 4xx.
            row("301") << p << A{M::Respond, 301, "<html>moved</html>", {{"Location", "http://127.0.0.1:1/"}}} << false
                       << QStringLiteral("服务器错误 (HTTP 301)") << 301 << K::serverError;
            row("silence") << p << A{M::Silent} << false << QString() << -1 << K::transport;
        }
    }
    void keyTest()
    {
        QFETCH(ModelProvider, provider);
        QFETCH(LoopbackHttpServer::Answer, answer);
        QFETCH(bool, passes);
        QFETCH(QString, message);
        QFETCH(int, code);
        QFETCH(KeyTestError::Kind, kind);
        // As in answers(), the short time-out replaces the fixture and so has to come before the
        // answer is set. No settings file is written: the key and the provider are passed to the
        // test directly.
        if (answer.mode == LoopbackHttpServer::Mode::Silent)
            useServices(std::chrono::milliseconds(500));
        f->server.mode = answer.mode;
        f->server.status = answer.status;
        f->server.body = answer.body;
        f->server.headers = answer.headers;
        QObject owner;
        // The blank inside the key checks that the header carries it exactly as given, neither
        // encoded nor cut.
        auto future = f->settings.testAPIKey(QStringLiteral("k 1"), provider, &owner);
        QVERIFY(settle(future));
        const KeyTestResult result = future.result();
        QCOMPARE(result.ok(), passes);
        if (!passes) {
            QCOMPARE(result.error().code(), code);
            QCOMPARE(result.error().kind(), kind);
            if (message.isEmpty())
                QVERIFY(!result.error().description().isEmpty());
            else
                QCOMPARE(result.error().description(), message);
        }

        // Holds for every row, so neither the redirect nor the silence may cause a second request.
        QCOMPARE(f->server.requests.size(), 1);
        const LoopbackHttpServer::Request &r = f->server.requests.first();
        const QJsonObject body = bodyOf(r);
        // There is no default branch: a provider added later would pass the checks above but have
        // its request unchecked until it gets a case here.
        switch (provider) {
        case ModelProvider::deepseek:
        case ModelProvider::openai:
        case ModelProvider::kimi:
        case ModelProvider::zhipuai:
            QCOMPARE(r.method, QByteArray("GET"));
            // These four send the same request, a GET without a body and with the key as a bearer
            // token; only the path differs for zhipuai.
            QCOMPARE(r.target,
                     provider == ModelProvider::zhipuai ? QByteArray("/api/paas/v4/models") : QByteArray("/v1/models"));
            QCOMPARE(r.headers.value("authorization"), QByteArray("Bearer k 1"));
            QVERIFY(r.body.isEmpty());
            QVERIFY(!r.headers.contains("content-type"));
            break;
        case ModelProvider::anthropic:
            QCOMPARE(r.method, QByteArray("POST"));
            QCOMPARE(r.target, QByteArray("/v1/messages"));
            QCOMPARE(r.headers.value("x-api-key"), QByteArray("k 1"));
            QCOMPARE(r.headers.value("anthropic-version"), QByteArray("2023-06-01"));
            QCOMPARE(r.headers.value("content-type"), QByteArray("application/json"));
            // The model is fixed by the key test and does not come from the settings, and the
            // answer is limited to one token, so the check asks the provider for as little as
            // possible.
            QCOMPARE(body.value(QLatin1String("model")).toString(), QStringLiteral("claude-3-5-haiku-20241022"));
            QCOMPARE(body.value(QLatin1String("max_tokens")).toInt(), 1);
            QCOMPARE(::roles(body.value(QLatin1String("messages")).toArray()), QStringList{"user"});
            break;
        case ModelProvider::minimax:
            QCOMPARE(r.method, QByteArray("POST"));
            QCOMPARE(r.target, QByteArray("/v1/query"));
            QCOMPARE(r.headers.value("authorization"), QByteArray("Bearer k 1"));
            QCOMPARE(body.value(QLatin1String("model")).toString(), QStringLiteral("abab6.5-chat"));
            QCOMPARE(body.value(QLatin1String("stream")), QJsonValue(false));
            QCOMPARE(body.value(QLatin1String("max_tokens")).toInt(), 1);
            break;
        }
    }

    // One settings service over a closed port serves all providers in turn, so both the GET and
    // the POST forms of the key test meet a refused connection and must report it in the same way,
    // with -1 as the code.
    void keyTestRefusedConnection()
    {
        ProviderEndpoints endpoints =
            loopbackEndpoints(QStringLiteral("http://127.0.0.1:%1").arg(LoopbackHttpServer::closedPort()),
                              std::chrono::milliseconds(2000));
        SettingsService settings(f->secrets, endpoints, {f->dir.path()});
        for (const ModelProvider p : allCases<ModelProvider>()) {
            QObject owner;
            auto future = settings.testAPIKey(key, p, &owner);
            QVERIFY(settle(future));
            QVERIFY(!future.result().ok());
            QCOMPARE(future.result().error().code(), -1);
            QCOMPARE(future.result().error().kind(), KeyTestError::Kind::transport);
            QVERIFY(!future.result().error().description().isEmpty());
        }
    }
};

KV_APP_TEST_MAIN(TestProviderRequests)
#include "tst_provider_requests.moc"
