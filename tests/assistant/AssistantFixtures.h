#pragma once

#include "LoopbackHttpServer.h"
#include "app/LocalizationService.h"
#include "assistant/SecretStore.h"
#include "assistant/SettingsService.h"
#include "assistant/SummaryService.h"
#include "model/AtomicFile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace kv::test {

// The keyring of unit tests: one item in memory, answers delivered on a later turn of the
// event loop as the real keyring's are. Failures and held reads are set per test.
class MemorySecretStore : public SecretStore
{
public:
    std::optional<QString> item;
    std::optional<KeyringError> readFailure;
    std::optional<KeyringError> writeFailure;
    std::optional<KeyringError> removeFailure;
    bool holdReads = false; // reads wait for releaseReads()
    int reads = 0;
    int writes = 0;
    int removes = 0;

    QFuture<KeyringResult<std::optional<QString>>> read() override
    {
        ++reads;
        return later<std::optional<QString>>(holdReads, [this]() -> KeyringResult<std::optional<QString>> {
            if (readFailure)
                return *readFailure;
            return item;
        });
    }
    QFuture<KeyringResult<std::monostate>> write(const QString &secret) override
    {
        ++writes;
        return later<std::monostate>(false, [this, secret]() -> KeyringResult<std::monostate> {
            if (writeFailure)
                return *writeFailure;
            item = secret;
            return std::monostate{};
        });
    }
    QFuture<KeyringResult<std::monostate>> remove() override
    {
        ++removes;
        return later<std::monostate>(false, [this]() -> KeyringResult<std::monostate> {
            if (removeFailure)
                return *removeFailure;
            item.reset();
            return std::monostate{};
        });
    }

    void releaseReads()
    {
        for (auto &deliver : std::exchange(m_held, {}))
            deliver();
    }

private:
    template <typename T> QFuture<KeyringResult<T>> later(bool hold, std::function<KeyringResult<T>()> make)
    {
        auto promise = std::make_shared<QPromise<KeyringResult<T>>>();
        promise->start();
        QFuture<KeyringResult<T>> future = promise->future();
        auto deliver = [promise, make] {
            promise->addResult(make());
            promise->finish();
        };
        if (hold)
            m_held.append(deliver);
        else
            QTimer::singleShot(0, &m_context, deliver);
        return future;
    }

    QObject m_context;
    QList<std::function<void()>> m_held;
};

// Runs the event loop until the future is done (or a generous cap passes, so a broken
// test fails instead of hanging). Says whether it finished.
template <typename T> bool settle(const QFuture<T> &future, int capMs = 20000)
{
    return QTest::qWaitFor([&future] { return future.isFinished(); }, capMs);
}

// Every provider pointed at one loopback server, with a short time-out for the tests
// of a silent server and a body cap small enough for oversize bodies to stay cheap.
inline constexpr qint64 loopbackBodyCap = 256 * 1024;
inline ProviderEndpoints loopbackEndpoints(const QString &base, std::chrono::milliseconds timeout)
{
    ProviderEndpoints e;
    e.deepseek = e.openai = e.anthropic = e.zhipuai = e.kimi = e.minimax = QUrl(base);
    e.deepseekTimeout = e.requestTimeout = e.keyTestTimeout = timeout;
    e.maxBodyBytes = loopbackBodyCap;
    return e;
}

// The assistant's services over a loopback server, an in-memory keyring and a private
// settings folder. Texts come from the real tables of the given language.
struct ServiceFixture
{
    LoopbackHttpServer server;
    MemorySecretStore secrets;
    QTemporaryDir dir;
    TextTable texts;
    SettingsService settings;
    SummaryService summary;

    explicit ServiceFixture(const QString &language = QStringLiteral("zh_CN"),
                            std::chrono::milliseconds timeout = std::chrono::milliseconds(10000))
        : texts(language)
        , settings(secrets, loopbackEndpoints(server.baseUrl(), timeout), {dir.path()})
        , summary(settings, lookup())
    { }

    TextLookup lookup() const
    {
        return [this](const char *key) { return texts.text(key); };
    }

    // Writes the settings file as the settings window would.
    void configure(ModelProvider provider, const QString &model = QStringLiteral("test-model"), qint64 maxTokens = 321,
                   double temperature = 0.7)
    {
        AppSettings s;
        s.aiSettings = {provider, model, maxTokens, temperature};
        QVERIFY(!writeFileAtomically(settings.settingsURL(), SettingsService::settingsFileText(s)));
    }
};

// The answer forms the providers send.
inline QByteArray chatCompletionsAnswer(const QString &text)
{
    return R"({"id":"x","choices":[{"index":0,"message":{"role":"assistant","content":)"
        + QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1) + "}}]}";
}
inline QByteArray messagesAnswer(const QString &text)
{
    return R"({"id":"x","type":"message","content":[{"type":"text","text":)"
        + QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1) + "}]}";
}

} // namespace kv::test
