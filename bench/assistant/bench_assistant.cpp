// kelvarion_bench_assistant
// Prompt building and answer parsing for a two-hour transcript, and one summary request
// built, sent to a loopback provider and decoded. Prints figures only (medians of repeated
// runs, in milliseconds).
#include "LoopbackHttpServer.h"
#include "assistant/PromptTemplateBuilder.h"
#include "assistant/SettingsService.h"
#include "assistant/SummaryService.h"
#include "assistant/SummaryText.h"
#include "model/AtomicFile.h"
#include "model/TextTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QPromise>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kv;

namespace {

double medianMs(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Two hours of speech: one segment every 5 s, about 40 000 characters in all.
Transcript twoHourTranscript()
{
    Transcript t;
    t.videoID = QUuid::createUuid();
    const QString sentence = QStringLiteral("这一段讲的是光合作用在叶绿体中如何把光能转化为化学能量。");
    for (int i = 0; i < 1440; ++i)
        t.segments.append({QUuid::createUuid(), i * 5.0, i * 5.0 + 4.8, sentence, 0.9, std::nullopt});
    return t;
}

QString templateAnswer(int points)
{
    QString answer = QStringLiteral("## 核心摘要\n本视频系统介绍了光合作用的过程与意义。\n\n## 关键要点\n");
    for (int i = 0; i < points; ++i)
        answer += QStringLiteral("- 第 %1 个要点：叶绿体吸收光能并产生氧气。\n").arg(i + 1);
    answer += QStringLiteral("\n## 行动建议\n- 画一张示意图\n- 复习课后练习\n");
    return answer;
}

class KeyInMemory : public SecretStore
{
public:
    QFuture<KeyringResult<std::optional<QString>>> read() override
    {
        return QtFuture::makeReadyFuture(KeyringResult<std::optional<QString>>(std::optional<QString>(QStringLiteral("sk-bench"))));
    }
    QFuture<KeyringResult<std::monostate>> write(const QString &) override
    {
        return QtFuture::makeReadyFuture(KeyringResult<std::monostate>(std::monostate{}));
    }
    QFuture<KeyringResult<std::monostate>> remove() override { return write({}); }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const TextTable table(QStringLiteral("zh_CN"));
    const TextLookup text = [&table](const char *key) { return table.text(key); };
    const Transcript transcript = twoHourTranscript();
    const QString transcriptText = transcript.text();
    std::printf("transcript: %d segments, %lld characters\n", int(transcript.segments.size()),
                static_cast<long long>(transcriptText.size()));

    QString prompt;
    std::printf("buildSummaryPrompt            %8.3f ms\n", medianMs(51, [&] { prompt = buildSummaryPrompt(transcript, text); }));
    const PromptTemplateBuilder builder(text);
    std::printf("buildChatPrompt               %8.3f ms\n", medianMs(51, [&] {
                    prompt = builder.buildChatPrompt(QStringLiteral("光合作用"), 3725, 7200, transcriptText,
                                                     QStringLiteral("光在哪里被吸收？"));
                }));
    std::printf("buildPresetPrompt            %8.3f ms\n", medianMs(51, [&] {
                    prompt = builder.buildPresetPrompt(QuickActionMode::takeNotes, transcriptText, QStringLiteral("光合作用"));
                }));
    const QString answer = templateAnswer(12);
    Summary summary;
    std::printf("parseSummaryText (%5lld ch)   %8.3f ms\n", static_cast<long long>(answer.size()),
                medianMs(51, [&] { summary = parseSummaryText(answer, transcript.videoID, text); }));
    const QString longAnswer = templateAnswer(1600);
    std::printf("parseSummaryText (%5lld ch)   %8.3f ms\n", static_cast<long long>(longAnswer.size()),
                medianMs(51, [&] { summary = parseSummaryText(longAnswer, transcript.videoID, text); }));
    std::printf("parseSummaryText (transcript as answer, no headings) %8.3f ms\n",
                medianMs(51, [&] { summary = parseSummaryText(transcriptText, transcript.videoID, text); }));

    // One request over loopback: settings and key read, request built, exchange, decoding.
    LoopbackHttpServer server;
    const QString reply = templateAnswer(8);
    server.body = R"({"choices":[{"message":{"content":)" + QJsonDocument(QJsonArray{reply}).toJson(QJsonDocument::Compact).mid(1).chopped(1) + "}}]}";
    QNetworkAccessManager network;
    KeyInMemory keys;
    QTemporaryDir folder;
    ProviderEndpoints endpoints;
    endpoints.deepseek = QUrl(server.baseUrl());
    SettingsService settings(keys, network, endpoints, folder.path());
    SummaryService service(settings, text);
    const AISettings ai = settings.loadSettings().aiSettings;
    std::printf("summaryRequest build          %8.3f ms\n",
                medianMs(51, [&] { (void)service.summaryRequest(ai, QStringLiteral("sk-bench"), transcript); }));
    const QByteArray body = server.body;
    std::printf("parseResponse decode          %8.3f ms\n",
                medianMs(51, [&] { (void)service.parseResponse(body, transcript.videoID); }));
    Transcript small = transcript;
    small.segments = small.segments.mid(0, 10);
    for (const auto &[name, t] : {std::pair{"small transcript", small}, std::pair{"two-hour transcript", transcript}}) {
        const double ms = medianMs(21, [&] {
            QObject owner;
            QFutureWatcher<SummaryResult<Summary>> watcher;
            QEventLoop loop;
            QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
            watcher.setFuture(service.generateSummary(t, &owner));
            loop.exec();
        });
        std::printf("loopback summary round trip, %-20s %8.3f ms\n", name, ms);
    }
    return 0;
}
