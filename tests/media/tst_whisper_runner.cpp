#include "MediaFixtures.h"

#include "media/LocalWhisperTranscriptionService.h"

#include "OutputCapture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace kv;
using Kind = TranscriptionError::Kind;

Q_DECLARE_METATYPE(kv::TranscriptionError::Kind)

namespace {

struct Report
{
    double fraction;
    TranscriptionStage stage;
    QString message;
    bool operator==(const Report &) const = default;
};

const QList<Report> kStartReports{{0.05, TranscriptionStage::preparing, QStringLiteral("准备转录...")},
                                  {0.3, TranscriptionStage::processing, QStringLiteral("正在处理音频...")}};

} // namespace

// The runner against a stand-in recognizer: arguments, progress and every way a run can fail.
class TestWhisperRunner : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_resources;
    QString m_work;
    QString m_audio;
    QString m_argsFile;
    QList<Report> m_reports;

    TranscriptionResult run(LocalWhisperTranscriptionService &service, const TranscriptionOptions &options = {},
                            const QString &audio = QString())
    {
        m_reports.clear();
        QFuture<TranscriptionResult> future = service.transcribe(audio.isEmpty() ? m_audio : audio, options, this,
                                                                 [this](const TranscriptionProgress &p) {
                                                                     m_reports.append({p.progress, p.stage, p.message});
                                                                 });
        TranscriptionResult result =
            kvtest::waitFor(std::move(future),
                            TranscriptionResult(TranscriptionError::networkError(QStringLiteral("timed out"))));
        QCoreApplication::processEvents(); // progress reports are queued
        return result;
    }

    QStringList recordedArguments()
    {
        QFile file(m_argsFile);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        lines.removeLast();
        return lines;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_resources = m_dir.filePath(QStringLiteral("resources"));
        m_work = m_dir.filePath(QStringLiteral("work"));
        QVERIFY(QDir().mkpath(m_resources));
        QVERIFY(QFile::link(QStringLiteral(KELVARION_FAKE_WHISPER_CLI), m_resources + QStringLiteral("/whisper-cli")));
        QFile model(m_resources + QStringLiteral("/ggml-small.bin"));
        QVERIFY(model.open(QIODevice::WriteOnly));
        m_audio = m_dir.filePath(QStringLiteral("piece.wav"));
        QVERIFY(kvtest::writeWav(m_audio, {0, 1, 2}));
        m_argsFile = m_dir.filePath(QStringLiteral("args.txt"));
        qputenv("KELVARION_FAKE_WHISPER_ARGS", QFile::encodeName(m_argsFile));
    }

    void init() { qputenv("KELVARION_FAKE_WHISPER_MODE", "ok"); }

    void passesNineArgumentsAndReportsInOrder_data()
    {
        QTest::addColumn<std::optional<QString>>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no language") << std::optional<QString>() << QStringLiteral("auto");
        QTest::newRow("auto") << std::optional<QString>(QStringLiteral("auto")) << QStringLiteral("auto");
        QTest::newRow("two-letter code") << std::optional<QString>(QStringLiteral("zh")) << QStringLiteral("zh");
        QTest::newRow("empty language") << std::optional<QString>(QString()) << QString();
    }

    void passesNineArgumentsAndReportsInOrder()
    {
        QFETCH(std::optional<QString>, language);
        QFETCH(QString, expected);
        LocalWhisperTranscriptionService service(m_resources, m_work);
        TranscriptionOptions options;
        options.language = language;
        options.speakerDiarization = true;
        options.customVocabulary = QStringList{QStringLiteral("ignored")};
        const TranscriptionResult result = run(service, options);
        QVERIFY(result.ok());

        const QStringList args = recordedArguments();
        QCOMPARE(args.size(), 9);
        const QStringList expectedArgs{QStringLiteral("-m"),
                                       QFileInfo(m_resources + QStringLiteral("/ggml-small.bin")).absoluteFilePath(),
                                       QStringLiteral("-l"),
                                       expected,
                                       QStringLiteral("-f"),
                                       m_audio,
                                       QStringLiteral("-oj"),
                                       QStringLiteral("-of"),
                                       args.last()};
        QCOMPARE(args, expectedArgs);
        QVERIFY(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(m_work)
                                   + QStringLiteral("/whisper-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"))
                    .match(args.last())
                    .hasMatch());

        const QList<Report> expectedReports =
            kStartReports + QList<Report>{{1.0, TranscriptionStage::completed, QStringLiteral("转录完成")}};
        QCOMPARE(m_reports, expectedReports);
        QCOMPARE(result->segments.size(), 2);
        QCOMPARE(result->segments.at(0).text, QStringLiteral("hello\tworld"));
        QCOMPARE(result->segments.at(0).endTime, 1.5);
        QCOMPARE(result->segments.at(1).text, QStringLiteral("你好"));
        QCOMPARE(result->segments.at(1).startTime, 1.5);
        QCOMPARE(result->segments.at(1).endTime, 3.25);
        QCOMPARE(result->text, QStringLiteral("hello\tworld 你好"));
        // The recognizer's output is read once and not left behind.
        QCOMPARE(QDir(m_work).entryList(QDir::Files), QStringList());
    }

    void everyCallHasItsOwnOutputBase()
    {
        LocalWhisperTranscriptionService service(m_resources, m_work);
        QVERIFY(run(service).ok());
        const QString first = recordedArguments().value(8);
        QVERIFY(run(service).ok());
        QVERIFY(!first.isEmpty());
        QVERIFY(first != recordedArguments().value(8));
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QString>("description");
        QTest::newRow("exit 1, silent") << QByteArray("exit1-silent") << QStringLiteral("转录失败：");
        QTest::newRow("exit 3 with a reason")
            << QByteArray("exit3-stderr")
            << QStringLiteral(
                   "转录失败：whisper_init_from_file_with_params_no_state: failed to initialize whisper context\n");
        QTest::newRow("standard error not UTF-8") << QByteArray("invalid-utf8-stderr") << QStringLiteral("转录失败：");
        QTest::newRow("exit 0 without output")
            << QByteArray("no-json") << QStringLiteral("转录失败：未找到 Whisper 输出文件");
        QTest::newRow("truncated output")
            << QByteArray("bad-json") << QStringLiteral("转录失败：无法解析 Whisper 输出：");
        QTest::newRow("crash") << QByteArray("crash") << QStringLiteral("转录失败：");
    }

    void failures()
    {
        QFETCH(QByteArray, mode);
        QFETCH(QString, description);
        qputenv("KELVARION_FAKE_WHISPER_MODE", mode);
        LocalWhisperTranscriptionService service(m_resources, m_work);
        const TranscriptionResult result = run(service);
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind(), Kind::transcriptionFailed);
        QVERIFY2(result.error().description().startsWith(description), qPrintable(result.error().description()));
        if (!description.endsWith(QStringLiteral("："))) // the open-ended rows are checked by prefix only
            QCOMPARE(result.error().description(), description);
        QCOMPARE(m_reports, kStartReports);
        QCOMPARE(QDir(m_work).entryList(QDir::Files), QStringList());

        // The runner is ready for the next call.
        qputenv("KELVARION_FAKE_WHISPER_MODE", "ok");
        QVERIFY(run(service).ok());
    }

    void drainsLargeOutputWhileRunning()
    {
        qputenv("KELVARION_FAKE_WHISPER_MODE", "flood");
        LocalWhisperTranscriptionService service(m_resources, m_work);
        const TranscriptionResult result = run(service);
        QVERIFY(result.ok());
        QCOMPARE(result->segments.size(), 2);
    }

    void floodedStandardErrorKeepsItsEnd_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::newRow("one-byte characters") << QByteArray("flood-fail");
        QTest::newRow("the cut falls inside a character") << QByteArray("flood-fail-wide");
    }

    void floodedStandardErrorKeepsItsEnd()
    {
        QFETCH(QByteArray, mode);
        qputenv("KELVARION_FAKE_WHISPER_MODE", mode);
        LocalWhisperTranscriptionService service(m_resources, m_work);
        const TranscriptionResult result = run(service);
        QVERIFY(!result.ok());
        QVERIFY(result.error().message.endsWith(QStringLiteral("last line of standard error\n")));
        QVERIFY(result.error().message.size() <= LocalWhisperTranscriptionService::maxStandardErrorBytes);
    }

    void missingInputsFailBeforeAnyReport_data()
    {
        QTest::addColumn<bool>("audio");
        QTest::addColumn<bool>("executable");
        QTest::addColumn<bool>("model");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("logged"); // "@" stands for the resources folder; empty: none
        const QString noRecognizer = QStringLiteral("❌ 找不到 whisper-cli 可执行文件，查找位置: @");
        QTest::newRow("no audio file") << false << true << true << Kind::audioFileNotFound
                                       << QStringLiteral("找不到音频文件") << QString();
        QTest::newRow("no audio, no recognizer")
            << false << false << false << Kind::audioFileNotFound << QStringLiteral("找不到音频文件") << QString();
        QTest::newRow("no recognizer") << true << false << true << Kind::transcriptionFailed
                                       << QStringLiteral("转录失败：找不到 whisper-cli 可执行文件") << noRecognizer;
        QTest::newRow("no model") << true << true << false << Kind::transcriptionFailed
                                  << QStringLiteral("转录失败：找不到 Whisper 模型文件")
                                  << QStringLiteral("❌ 找不到 Whisper 模型文件 ggml-small.bin，查找位置: @");
        QTest::newRow("neither") << true << false << false << Kind::transcriptionFailed
                                 << QStringLiteral("转录失败：找不到 whisper-cli 可执行文件") << noRecognizer;
    }

    void missingInputsFailBeforeAnyReport()
    {
        QFETCH(bool, audio);
        QFETCH(bool, executable);
        QFETCH(bool, model);
        QFETCH(Kind, kind);
        QFETCH(QString, description);
        QFETCH(QString, logged);
        QTemporaryDir dir;
        if (executable)
            QVERIFY(
                QFile::link(QStringLiteral(KELVARION_FAKE_WHISPER_CLI), dir.filePath(QStringLiteral("whisper-cli"))));
        if (model) {
            QFile file(dir.filePath(QStringLiteral("ggml-small.bin")));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QFile::remove(m_argsFile);
        // Given as a relative path: the log line names the folder in full.
        const QString resources = QDir::current().relativeFilePath(dir.path());
        LocalWhisperTranscriptionService service(resources, m_work);
        OutputCapture capture;
        const TranscriptionResult result = run(service, {}, audio ? m_audio : dir.filePath(QStringLiteral("gone.wav")));
        const std::optional<TranscriptionError> unavailable = service.unavailableReason();
        const QStringList lines = capture.finish();
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind(), kind);
        QCOMPARE(result.error().description(), description);
        QCOMPARE(m_reports, QList<Report>());
        QVERIFY(!QFileInfo::exists(m_argsFile));
        // Looked for before any work (the run asks first) and again by the call itself.
        QCOMPARE(unavailable.has_value(), !executable || !model);
        if (!logged.isEmpty()) {
            const QString line = QString(logged).replace(QLatin1Char('@'), QFileInfo(dir.path()).absoluteFilePath());
            QCOMPARE(lines.count(line), audio ? 2 : 1);
        }
    }

    void recognizerThatCannotStart()
    {
        QTemporaryDir dir;
        for (const char *name : {"whisper-cli", "ggml-small.bin"}) {
            QFile file(dir.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a program");
        }
        LocalWhisperTranscriptionService service(dir.path(), m_work);
        const TranscriptionResult result = run(service);
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind(), Kind::transcriptionFailed);
        QVERIFY(result.error().message.startsWith(QStringLiteral("无法启动 whisper-cli：")));
    }

    void cancelStopsARunningRecognizer_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::newRow("ends on request") << QByteArray("slow");
        QTest::newRow("ignores the request and is killed") << QByteArray("stubborn");
    }

    void cancelStopsARunningRecognizer()
    {
        QFETCH(QByteArray, mode);
        qputenv("KELVARION_FAKE_WHISPER_MODE", mode);
        LocalWhisperTranscriptionService service(m_resources, m_work);
        service.setTerminateGracePeriod(300);
        m_reports.clear();
        QFuture<TranscriptionResult> future =
            service.transcribe(m_audio, {}, this, [&](const TranscriptionProgress &p) {
                m_reports.append({p.progress, p.stage, p.message});
                if (p.stage == TranscriptionStage::processing) {
                    // It has written its output already; a cancelled run ignores it all the same.
                    QTRY_VERIFY(!QDir(m_work).entryList({QStringLiteral("*.json")}, QDir::Files).isEmpty());
                    service.cancel();
                }
            });
        const TranscriptionResult result =
            kvtest::waitFor(std::move(future),
                            TranscriptionResult(TranscriptionError::networkError(QStringLiteral("timed out"))));
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind(), Kind::cancelledByUser);
        QCOMPARE(m_reports, kStartReports);
        QCOMPARE(QDir(m_work).entryList(QDir::Files), QStringList());
    }

    void cancelBeforeACallDoesNotAffectIt()
    {
        LocalWhisperTranscriptionService service(m_resources, m_work);
        service.cancel();
        QVERIFY(run(service).ok());
    }
};

QTEST_GUILESS_MAIN(TestWhisperRunner)
#include "tst_whisper_runner.moc"
