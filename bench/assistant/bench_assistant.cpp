// kelvarion_bench_assistant
// Prompt building and answer parsing for a two-hour transcript, and one summary request
// built, sent to a loopback provider and decoded, each against a bare baseline doing the
// least of the same work (joining the texts, splitting the lines, one JSON document, one
// plain request of the same bytes), the two taking turns. Prints figures only: medians
// with min and max of repeated runs, in milliseconds, once every run has finished; a request
// that fails ends it without figures and with a non-zero exit status.
#include "BenchFigures.h"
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
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QNetworkAccessManager>
#include <QPromise>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

using namespace kv;

namespace {

// `ours` and `bare` `runs` times each, in turn (the order flips every run), reported as two
// rows. Each returns whether it did its work; one that did not ends the benchmark.
void compare(kvbench::Report &report, const QString &label, int runs, const std::function<bool()> &ours,
             const std::function<bool()> &bare)
{
    const auto timed = [](const std::function<bool()> &work) {
        return [&work]() -> std::optional<double> {
            bool done = false;
            const double ms = kvbench::timeMs([&] { done = work(); });
            return done ? std::optional<double>(ms) : std::nullopt;
        };
    };
    kvbench::Series a{label, timed(ours)};
    kvbench::Series b{label + QStringLiteral(", bare"), timed(bare)};
    {
        kvbench::QuietLog quiet; // the services log each request
        kvbench::interleave(runs, {&a, &b});
    }
    report.row(a.name, a.figures(), "ms", 3);
    report.row(QStringLiteral("  bare"), b.figures(), "ms", 3);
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
        return QtFuture::makeReadyFuture(
            KeyringResult<std::optional<QString>>(std::optional<QString>(QStringLiteral("sk-bench"))));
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
    kvbench::Report report;
    report.line(QStringLiteral("transcript: %1 segments, %2 characters; each figure in turn with its bare baseline")
                    .arg(transcript.segments.size())
                    .arg(transcriptText.size()));

    QString prompt;
    // A prompt holds the whole transcript, whatever else it adds.
    const auto holdsTranscript = [&] { return prompt.size() >= transcriptText.size(); };
    // The least a prompt takes: the instruction and the transcript joined.
    const QString instruction = QStringLiteral("请为以下视频转录内容生成结构化摘要：\n\n");
    const auto barePrompt = [&] {
        QString joined = instruction;
        joined.reserve(instruction.size() + transcriptText.size() + 2 * transcript.segments.size());
        for (const TranscriptSegment &segment : transcript.segments) {
            joined += segment.text;
            joined += QLatin1Char('\n');
        }
        prompt = joined;
        return holdsTranscript();
    };
    compare(
        report, QStringLiteral("buildSummaryPrompt"), 51,
        [&] {
            prompt = buildSummaryPrompt(transcript, text);
            return holdsTranscript();
        },
        barePrompt);
    const PromptTemplateBuilder builder(text);
    const auto bareTemplate = [&] {
        prompt = QStringLiteral("%1\n%2\n%3").arg(instruction, transcriptText, QStringLiteral("光在哪里被吸收？"));
        return holdsTranscript();
    };
    compare(
        report, QStringLiteral("buildChatPrompt"), 51,
        [&] {
            prompt = builder.buildChatPrompt(QStringLiteral("光合作用"), 3725, 7200, transcriptText,
                                             QStringLiteral("光在哪里被吸收？"));
            return holdsTranscript();
        },
        bareTemplate);
    compare(
        report, QStringLiteral("buildPresetPrompt"), 51,
        [&] {
            prompt = builder.buildPresetPrompt(QuickActionMode::takeNotes, transcriptText, QStringLiteral("光合作用"));
            return holdsTranscript();
        },
        bareTemplate);

    // The least an answer takes: its lines split and the bullet lines kept.
    QStringList bullets;
    const auto bareParse = [&bullets](const QString &answer) {
        bullets.clear();
        for (const QStringView line : QStringView(answer).split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("- ")))
                bullets.append(line.mid(2).toString());
    };
    Summary summary;
    const QString answer = templateAnswer(12);
    const QString longAnswer = templateAnswer(1600);
    // Each answer with the key points ours finds in it and the bullets the bare split keeps
    // (the two action items are bullets too); in the transcript, which has no headings, ours
    // takes its opening as the one key point.
    for (const auto &[name, subject, points, bulletLines] :
         {std::tuple{QStringLiteral("parseSummaryText (%1 ch)").arg(answer.size()), answer, 12, 14},
          std::tuple{QStringLiteral("parseSummaryText (%1 ch)").arg(longAnswer.size()), longAnswer, 1600, 1602},
          std::tuple{QStringLiteral("parseSummaryText (transcript, no headings)"), transcriptText, 1, 0}})
        compare(
            report, name, 51,
            [&] {
                summary = parseSummaryText(subject, transcript.videoID, text);
                return summary.keyPoints.size() == points;
            },
            [&] {
                bareParse(subject);
                return bullets.size() == bulletLines;
            });

    // One request over loopback: settings and key read, request built, exchange, decoding.
    LoopbackHttpServer server;
    const int replyPoints = 8;
    const QString reply = templateAnswer(replyPoints);
    server.body = R"({"choices":[{"message":{"content":)"
        + QJsonDocument(QJsonArray{reply}).toJson(QJsonDocument::Compact).mid(1).chopped(1) + "}}]}";
    QNetworkAccessManager network;
    KeyInMemory keys;
    QTemporaryDir folder;
    ProviderEndpoints endpoints;
    endpoints.deepseek = QUrl(server.baseUrl());
    SettingsService settings(keys, endpoints, {folder.path()});
    SummaryService service(settings, text);
    const AISettings ai = settings.readSettingsFile().aiSettings;
    QByteArray bareBody;
    compare(
        report, QStringLiteral("summaryRequest build"), 51,
        [&] { return service.summaryRequest(ai, QStringLiteral("sk-bench"), transcript).has_value(); },
        [&] {
            barePrompt();
            bareBody =
                QJsonDocument(QJsonObject{{QStringLiteral("model"), QStringLiteral("deepseek-chat")},
                                          {QStringLiteral("messages"),
                                           QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                                                  {QStringLiteral("content"), prompt}}}}})
                    .toJson(QJsonDocument::Compact);
            return bareBody.size() > transcriptText.size();
        });
    const QByteArray body = server.body;
    QString content;
    const auto bareDecode = [&content, &reply](const QByteArray &bytes) {
        content = QJsonDocument::fromJson(bytes)
                      .object()
                      .value(QStringLiteral("choices"))
                      .toArray()
                      .at(0)
                      .toObject()
                      .value(QStringLiteral("message"))
                      .toObject()
                      .value(QStringLiteral("content"))
                      .toString();
        return content == reply;
    };
    const auto decoded = [&](const SummaryResult<Summary> &result) {
        return result.ok() && result.value().keyPoints.size() == replyPoints;
    };
    compare(
        report, QStringLiteral("parseResponse decode"), 51,
        [&] { return decoded(service.parseResponse(body, transcript.videoID)); }, [&] { return bareDecode(body); });
    Transcript small = transcript;
    small.segments = small.segments.mid(0, 10);
    for (const auto &[name, t] : {std::pair{"small transcript", small}, std::pair{"two-hour transcript", transcript}}) {
        const std::optional<HttpRequest> request = service.summaryRequest(ai, QStringLiteral("sk-bench"), t);
        if (!request)
            kvbench::unfinished(QStringLiteral("no summary request for the default provider"));
        compare(
            report, QStringLiteral("loopback summary round trip, ") + QString::fromLatin1(name), 21,
            [&] {
                QObject owner;
                return decoded(kvbench::waitForResult(service.generateSummary(t, &owner)));
            },
            [&] {
                // The same bytes sent plainly, the answer read and decoded.
                QNetworkRequest plain(request->url);
                for (const auto &[header, value] : request->headers)
                    plain.setRawHeader(header, value);
                std::unique_ptr<QNetworkReply> answer(network.post(plain, request->body));
                QEventLoop loop;
                QObject::connect(answer.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
                if (!answer->isFinished())
                    loop.exec();
                return answer->error() == QNetworkReply::NoError && bareDecode(answer->readAll());
            });
    }
    report.print();
    return 0;
}
