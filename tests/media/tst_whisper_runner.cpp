/*
 * Drives LocalWhisperTranscriptionService against a fake whisper-cli whose behaviour is picked
 * through environment variables, so success, failure, overload, cancellation and sudden death can
 * be played without a real model. A typical test sets the mode, builds a service over a resources
 * folder and a work folder, calls run() and compares the result, the progress reports and what is
 * left in the work folder. The tests share one temporary directory and the process environment;
 * init() restores the common settings before every test row. Error texts depend on the system
 * language as well as on the failure, and some of them are compared literally.
 */
#include "MediaFixtures.h"

#include "media/AudioExtractionService.h"
#include "media/LocalWhisperTranscriptionService.h"
#include "model/TextTable.h"

#include "LogCapture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>

using namespace kv;
using Kind = TranscriptionError::Kind;

// Lets the error kind be used as a QTest data column. The macro specialises a Qt template, so it
// has to stand outside any namespace and spell the type in full.
Q_DECLARE_METATYPE(kv::TranscriptionError::Kind)

namespace {

// One progress callback, copied so that whole sequences can be compared with a single QCOMPARE.
// The defaulted comparison is exact, also for the fraction, so expected values must be the very
// numbers the service sends.
struct Report
{
    double fraction;
    TranscriptionStage stage;
    QString message;
    bool operator==(const Report &) const = default;
};

// What a run reports once its inputs are found and before the outcome is known. A failed or
// cancelled run must stop at exactly these two; a successful one adds the completed report.
const QList<Report> kStartReports{{0.05, TranscriptionStage::preparing, QStringLiteral("准备转录...")},
                                  {0.3, TranscriptionStage::processing, QStringLiteral("正在处理音频...")}};

// The interface language's tables, as the application installs them.
class InterfaceLanguage
{
public:
    // Switches the language by replacing the installed tables, so calls can follow each other
    // without tables piling up.
    void use(const QString &suffix)
    {
        // The old translators are taken out while they still exist; the assignment below destroys
        // them.
        for (const auto &table : m_tables)
            QCoreApplication::removeTranslator(table.get());
        m_tables = loadTranslationTables(QStringLiteral(":/i18n"), suffix);
        // Installing a translator does not transfer ownership, so m_tables has to keep these
        // objects alive for as long as they are installed.
        for (const auto &table : m_tables)
            QCoreApplication::installTranslator(table.get());
    }

private:
    std::vector<std::unique_ptr<QTranslator>> m_tables;
};

// Whether a process still runs: gone, or ended and waiting to be reaped.
bool running(qint64 pid)
{
    // The kernel's status line reads like "123 (name) S 1 ...". A process that has gone has no
    // such file, so failing to open it means not running.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The name in parentheses may itself contain a closing parenthesis, so the last one is
    // searched for. In "123 (a) b) Z 1" that is the one before " Z", and the state letter is two
    // characters further on.
    const qsizetype close = text.lastIndexOf(')');
    // Z marks a process that has ended but was not yet waited for. A text without a parenthesis
    // counts as running, so an unreadable state is not taken for an end.
    return close < 0 || text.mid(close + 2, 1) != "Z";
}

} // namespace

// The runner against a stand-in recognizer: arguments, progress and every way a run can fail.
class TestWhisperRunner : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Holds the two files the service looks for: a link named whisper-cli that leads to the fake
    // recognizer, and an empty ggml-small.bin.
    QString m_resources;
    // Shared by nearly all tests, which is why they check that no file stays behind: a leftover of
    // one test would make a later one fail.
    QString m_work;
    QString m_audio;
    // The fake recognizer writes its arguments here, one per line; recordedArguments() reads them
    // back.
    QString m_argsFile;
    // Filled by the progress callback. run() empties it first; a test that calls transcribe()
    // itself has to do so on its own.
    QList<Report> m_reports;
    InterfaceLanguage m_language;

    // Makes one call and waits for its end; an empty audio path stands for the common short piece.
    // If the wait runs out, the result is a network error, a kind that no test here expects, so a
    // hanging call shows up as a wrong kind instead of passing for the failure under test.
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
        // Without this pass a report still in the queue when the future finishes would be absent
        // from m_reports, and the comparison of the sequences would depend on timing.
        QCoreApplication::processEvents(); // progress reports are queued
        return result;
    }

    // Returns the arguments of the latest start, or an empty list if nothing was recorded. An
    // empty argument is kept as an empty line, which the row with the empty language relies on.
    QStringList recordedArguments()
    {
        QFile file(m_argsFile);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        // Every argument ends with a line break, so "-m\nfile\n" splits into "-m", "file" and an
        // empty rest. That rest is no argument and is dropped.
        lines.removeLast();
        return lines;
    }

private slots:
    // Sets up once what all tests share. A failed check here makes QTest skip the test functions,
    // so they can take these files for granted.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_resources = m_dir.filePath(QStringLiteral("resources"));
        m_work = m_dir.filePath(QStringLiteral("work"));
        QVERIFY(QDir().mkpath(m_resources));
        // The service finds the recognizer by its name in the resources folder, so linking the
        // fake one under that name is enough to have it started.
        QVERIFY(QFile::link(QStringLiteral(KELVARION_FAKE_WHISPER_CLI), m_resources + QStringLiteral("/whisper-cli")));
        // Opening for writing creates the file. It stays empty, because the service only has to
        // find it and the fake recognizer stands in for the loading.
        QFile model(m_resources + QStringLiteral("/ggml-small.bin"));
        QVERIFY(model.open(QIODevice::WriteOnly));
        m_audio = m_dir.filePath(QStringLiteral("piece.wav"));
        QVERIFY(kvtest::writeWav(m_audio, {0, 1, 2}));
        m_argsFile = m_dir.filePath(QStringLiteral("args.txt"));
        // The recognizer is a child process and learns the path from the environment it inherits,
        // so its command line stays free of test arguments.
        qputenv("KELVARION_FAKE_WHISPER_ARGS", QFile::encodeName(m_argsFile));
    }

    // QTest calls this before every row. Tests change the mode, the count and the interface
    // language and may leave early through a failed check, so the reset is done here and not at
    // their ends.
    void init()
    {
        qputenv("KELVARION_FAKE_WHISPER_MODE", "ok");
        qunsetenv("KELVARION_FAKE_WHISPER_COUNT");
        m_language.use(QStringLiteral("en"));
    }

    void passesNineArgumentsAndReportsInOrder_data()
    {
        // An optional, because a language that was not given and one given as an empty string lead
        // to different arguments: the first becomes "auto", the second is passed on as an empty
        // argument.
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
        // Diarization and vocabulary are set to show that they do not reach the command line: the
        // count below stays at nine.
        options.speakerDiarization = true;
        options.customVocabulary = QStringList{QStringLiteral("ignored")};
        const TranscriptionResult result = run(service, options);
        QVERIFY(result.ok());

        const QStringList args = recordedArguments();
        // This check comes first because args.last() needs a list that is not empty; on failure
        // QCOMPARE leaves the function.
        QCOMPARE(args.size(), 9);
        // The last entry is compared with itself here, as it differs from call to call. Its form
        // is checked by the expression that follows.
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
        // The output base is "whisper-" and an upper-case UUID without braces: 8 digits, three
        // groups of 4, then 12. The folder is escaped because a temporary path may contain
        // characters with a meaning in an expression.
        QVERIFY(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(m_work)
                                   + QStringLiteral("/whisper-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"))
                    .match(args.last())
                    .hasMatch());

        const QList<Report> expectedReports =
            kStartReports + QList<Report>{{1.0, TranscriptionStage::completed, QStringLiteral("转录完成")}};
        QCOMPARE(m_reports, expectedReports);
        // The two segments meet at 1.5 s and the second ends at 3.25 s. The full text joins them
        // with one space, while the tab inside the first stays as it is.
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
        // Index 8 is the ninth argument, the value after "-of". value() yields an empty string for
        // a shorter list, so the check for emptiness below is needed before the two bases may be
        // compared.
        const QString first = recordedArguments().value(8);
        QVERIFY(run(service).ok());
        QVERIFY(!first.isEmpty());
        QVERIFY(first != recordedArguments().value(8));
    }

    // How the recognizer ended, named in the interface language (English here), and its own
    // last lines; the empty-ended rows are checked by prefix only.
    void failures_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("description");
        // A recognizer that wrote nothing gets a sentence without a colon at its end; in the rows
        // with error output the colon and that output follow.
        QTest::newRow("exit 1, silent") << QByteArray("exit1-silent") << Kind::transcriptionFailed
                                        << QStringLiteral("转录失败：whisper-cli failed (exit code 1)");
        QTest::newRow("model cannot load, one line")
            << QByteArray("exit3-stderr") << Kind::recognizerUnusable
            << QStringLiteral("转录失败：whisper-cli cannot load the Whisper model (exit code 3): "
                              "whisper_init_from_file_with_params_no_state: failed to initialize whisper context");
        // The expected text starts at the first line about the failed load, so the start-up log
        // printed before it must not appear in the message.
        QTest::newRow("model cannot load, start-up log before the cause")
            << QByteArray("corrupt-model") << Kind::recognizerUnusable
            << QStringLiteral("转录失败：whisper-cli cannot load the Whisper model (exit code 3): "
                              "whisper_init_with_params_no_state: exception during model load: basic_string: "
                              "construction from null is not valid\n"
                              "whisper_init_with_params_no_state: failed to load model\n"
                              "error: failed to initialize whisper context");
        // Bytes that are not valid UTF-8 turn into replacement characters, two of them here, and
        // the readable rest of the line survives.
        QTest::newRow("standard error not UTF-8")
            << QByteArray("invalid-utf8-stderr") << Kind::transcriptionFailed
            << QStringLiteral("转录失败：whisper-cli failed (exit code 1): \uFFFD\uFFFD broken");
        // The exit code alone does not make a success: without an output file, a recognizer that
        // ended with 0 is still a failure.
        QTest::newRow("exit 0 without output") << QByteArray("no-json") << Kind::transcriptionFailed
                                               << QStringLiteral("转录失败：未找到 Whisper 输出文件");
        // The parser's own reason follows the full-width colon. It is left open here, and
        // failures() recognises such a row by that colon.
        QTest::newRow("truncated output") << QByteArray("bad-json") << Kind::transcriptionFailed
                                          << QStringLiteral("转录失败：无法解析 Whisper 输出：");
        QTest::newRow("abort") << QByteArray("crash") << Kind::transcriptionFailed
                               << QStringLiteral("转录失败：whisper-cli crashed (signal 6, SIGABRT)");
        // A crash is named by signal number and name, followed by the last thing the recognizer
        // wrote, which tells how far it had come.
        QTest::newRow("segmentation fault") << QByteArray("segfault") << Kind::transcriptionFailed
                                            << QStringLiteral("转录失败：whisper-cli crashed (signal 11, SIGSEGV): "
                                                              "main: processing 'piece.wav' (16000 samples, 1.0 sec)");
    }

    void failures()
    {
        QFETCH(QByteArray, mode);
        QFETCH(Kind, kind);
        QFETCH(QString, description);
        qputenv("KELVARION_FAKE_WHISPER_MODE", mode);
        LocalWhisperTranscriptionService service(m_resources, m_work);
        const TranscriptionResult result = run(service);
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind(), kind);
        // The prefix is compared for all rows, and the whole text as well unless the expected one
        // ends with the colon.
        QVERIFY2(result.error().description().startsWith(description), qPrintable(result.error().description()));
        if (!description.endsWith(QStringLiteral("：")))
            QCOMPARE(result.error().description(), description);
        // The recognizer was started, so both opening reports are there, but a failed run must not
        // report completion.
        QCOMPARE(m_reports, kStartReports);
        QCOMPARE(QDir(m_work).entryList(QDir::Files), QStringList());

        // The runner is ready for the next call.
        qputenv("KELVARION_FAKE_WHISPER_MODE", "ok");
        // The same service object is used again on purpose, to show that a failure leaves nothing
        // in it that would spoil the next call.
        QVERIFY(run(service).ok());
    }

    // The recognizer's sentence follows the system language, as the extraction's does, whatever
    // the interface speaks: one failure line never mixes the two. This runs under a C system
    // (English) and again under a Chinese one.
    void failureTextsFollowTheSystemLanguage_data()
    {
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("chinese");
        // This line comes from the recognizer and not from the translation tables, so it is the
        // same in both expected sentences.
        const QString processing = QStringLiteral("main: processing 'piece.wav' (16000 samples, 1.0 sec)");
        // Each failure is tried under both interface languages with the same pair of expected
        // texts; a row would fail if the interface language had a say in the sentence.
        for (const QString &interface : {QStringLiteral("zh_CN"), QStringLiteral("en")}) {
            QTest::addRow("crash, %s interface", qPrintable(interface))
                << interface << QByteArray("segfault")
                << QStringLiteral("转录失败：whisper-cli crashed (signal 11, SIGSEGV): ") + processing
                << QStringLiteral("转录失败：whisper-cli 异常终止（信号 11，SIGSEGV）：") + processing;
            QTest::addRow("exit code, %s interface", qPrintable(interface))
                << interface << QByteArray("exit1-silent")
                << QStringLiteral("转录失败：whisper-cli failed (exit code 1)")
                << QStringLiteral("转录失败：whisper-cli 运行失败（退出码 1）");
        }
    }

    void failureTextsFollowTheSystemLanguage()
    {
        QFETCH(QString, interface);
        QFETCH(QByteArray, mode);
        QFETCH(QString, english);
        QFETCH(QString, chinese);
        const bool chineseSystem = systemTranslationSuffix(QLocale::system()) == QLatin1String("zh_CN");
        // Guards the choice of the expected text. If a Chinese LC_ALL were not recognised as
        // Chinese, the test would compare with the English sentences and could pass without having
        // tried the Chinese ones.
        if (qEnvironmentVariable("LC_ALL").startsWith(QLatin1String("zh")))
            QVERIFY(chineseSystem);
        m_language.use(interface);
        qputenv("KELVARION_FAKE_WHISPER_MODE", mode);
        LocalWhisperTranscriptionService service(m_resources, m_work);
        const TranscriptionResult result = run(service);
        QVERIFY(!result.ok());
        QCOMPARE(result.error().description(), chineseSystem ? chinese : english);
        // The extraction error is built directly, without a run, to see that its sentence picks
        // the same language as the recognizer's.
        QCOMPARE(AudioExtractionError::extractionFailed(QStringLiteral("x")).description(),
                 chineseSystem ? QStringLiteral("音频提取失败：x") : QStringLiteral("Audio extraction failed: x"));
    }

    // What one piece may yield grows with its length; beyond it the piece fails and nothing
    // of its output is kept.
    void pieceOutputIsBounded_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QByteArray>("count");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("description"); // empty: the piece succeeds
        // The rows sit on both sides of the limit: 100 segments pass and 101 fail for a very short
        // piece, 600 pass and 601 fail for 60 s. At 60 s that is ten per second; the short piece
        // still gets 100.
        QTest::newRow("100 segments in a short piece") << QByteArray("segments") << QByteArray("100") << 0 << QString();
        QTest::newRow("101 segments in a short piece")
            << QByteArray("segments") << QByteArray("101") << 0
            << QStringLiteral("转录失败：The recognizer returned 101 segments for 0.0 s of audio (at most 100)");
        QTest::newRow("600 segments in 60 s") << QByteArray("segments") << QByteArray("600") << 60 << QString();
        QTest::newRow("601 segments in 60 s")
            << QByteArray("segments") << QByteArray("601") << 60
            << QStringLiteral("转录失败：The recognizer returned 601 segments for 60.0 s of audio (at most 600)");
        // The size limit grows with the length too: 3145728 bytes are 3 x 1024 x 1024, shown as
        // 3.0 MB, and exceed the 1.0 MB of a short piece but not the 4.8 MB of 60 s.
        QTest::newRow("3 MiB of output for a short piece")
            << QByteArray("big-json") << QByteArray("3145728") << 0
            << QStringLiteral("转录失败：The recognizer's output for this piece is too large (3.0 MB, at most 1.0 MB)");
        QTest::newRow("3 MiB of output for 60 s") << QByteArray("big-json") << QByteArray("3145728") << 60 << QString();
        QTest::newRow("50 MiB of output for 60 s")
            << QByteArray("big-json") << QByteArray("52428800") << 60
            << QStringLiteral(
                   "转录失败：The recognizer's output for this piece is too large (50.0 MB, at most 4.8 MB)");
    }

    void pieceOutputIsBounded()
    {
        QFETCH(QByteArray, mode);
        QFETCH(QByteArray, count);
        QFETCH(int, seconds);
        QFETCH(QString, description);
        qputenv("KELVARION_FAKE_WHISPER_MODE", mode);
        // The mode decides what the count means: a number of segments for "segments", a number of
        // bytes for "big-json".
        qputenv("KELVARION_FAKE_WHISPER_COUNT", count);
        const QString audio = m_dir.filePath(QStringLiteral("piece-%1.wav").arg(seconds));
        // At 16000 samples per second, 60 s need 960000 samples. Zero seconds would give an empty
        // file, so at least 3 samples are written, a length the messages round to 0.0 s.
        QVERIFY(kvtest::writeRampWav(audio, std::max(seconds * 16000, 3)));
        LocalWhisperTranscriptionService service(m_resources, m_work);
        const TranscriptionResult result = run(service, {}, audio);
        QCOMPARE(result.ok(), description.isEmpty());
        if (result.ok()) {
            // Only this mode fixes the number of segments by the count; for the large output it is
            // enough that the run succeeds.
            if (mode == "segments")
                QCOMPARE(result->segments.size(), count.toLongLong());
        } else {
            QCOMPARE(result.error().kind(), Kind::transcriptionFailed);
            QCOMPARE(result.error().description(), description);
            QCOMPARE(m_reports, kStartReports);
        }
        QCOMPARE(QDir(m_work).entryList(QDir::Files), QStringList());
    }

    void drainsLargeOutputWhileRunning()
    {
        // A pipe holds a limited amount, and a process writing to a full one blocks. If the output
        // were read only after the end, recognizer and service would wait for each other, and this
        // run would time out.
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
        // Keeping the last bytes of a long output can split a multi-byte character. The end of the
        // text must come through intact in that case as well.
        QTest::newRow("the cut falls inside a character") << QByteArray("flood-fail-wide");
    }

    // 8 MiB of standard error: the failure shows its last lines only, and the log and the
    // memory keep a bounded tail.
    void floodedStandardErrorKeepsItsEnd()
    {
        QFETCH(QByteArray, mode);
        qputenv("KELVARION_FAKE_WHISPER_MODE", mode);
        LocalWhisperTranscriptionService service(m_resources, m_work);
        // Capturing starts just before the run and finishes right after it, so the size measured
        // below is that of this run's log lines.
        LogCapture capture;
        const TranscriptionResult result = run(service);
        const QStringList lines = capture.finish();
        QVERIFY(!result.ok());
        const QString headline = QStringLiteral("whisper-cli failed (exit code 1): ");
        // The bare message is used, not description(), which would put the general failure prefix
        // before the headline.
        const QString message = result.error().message;
        QVERIFY2(message.startsWith(headline), qPrintable(message));
        QVERIFY(message.endsWith(QStringLiteral("\nlast line of standard error")));
        // The limit applies to the quoted error output alone, so the headline is subtracted first.
        QVERIFY(message.size() - headline.size() <= LocalWhisperTranscriptionService::maxShownErrorChars + 1);
        qsizetype logged = 0;
        for (const QString &line : lines)
            logged += line.toUtf8().size();
        // Counted in UTF-8 bytes over all captured lines. The bound is twice the tail the service
        // may keep, far below the 8 MiB written.
        QVERIFY2(logged < 2 * LocalWhisperTranscriptionService::maxStandardErrorBytes,
                 qPrintable(QString::number(logged)));
        QVERIFY(lines.join(QLatin1Char('\n')).contains(QStringLiteral("last line of standard error")));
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
        // The rows fix the order of the checks: audio first, then the recognizer, then the model.
        // With several absent, the error names the first of them.
        QTest::newRow("no audio file") << false << true << true << Kind::audioFileNotFound
                                       << QStringLiteral("找不到音频文件") << QString();
        QTest::newRow("no audio, no recognizer")
            << false << false << false << Kind::audioFileNotFound << QStringLiteral("找不到音频文件") << QString();
        QTest::newRow("no recognizer") << true << false << true << Kind::recognizerUnusable
                                       << QStringLiteral("转录失败：找不到 whisper-cli 可执行文件") << noRecognizer;
        QTest::newRow("no model") << true << true << false << Kind::recognizerUnusable
                                  << QStringLiteral("转录失败：找不到 Whisper 模型文件")
                                  << QStringLiteral("❌ 找不到 Whisper 模型文件 ggml-small.bin，查找位置: @");
        QTest::newRow("neither") << true << false << false << Kind::recognizerUnusable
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
        // A folder of its own for each row, because the shared resources folder holds both files.
        QTemporaryDir dir;
        if (executable)
            QVERIFY(
                QFile::link(QStringLiteral(KELVARION_FAKE_WHISPER_CLI), dir.filePath(QStringLiteral("whisper-cli"))));
        if (model) {
            QFile file(dir.filePath(QStringLiteral("ggml-small.bin")));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Removed so that its absence after the call proves that the recognizer was not started;
        // an earlier test may have left one.
        QFile::remove(m_argsFile);
        // Given as a relative path: the log line names the folder in full.
        const QString resources = QDir::current().relativeFilePath(dir.path());
        LocalWhisperTranscriptionService service(resources, m_work);
        LogCapture capture;
        const TranscriptionResult result = run(service, {}, audio ? m_audio : dir.filePath(QStringLiteral("gone.wav")));
        // Asked while the log is still being captured, since this check writes the same line as
        // the call. That is why the line is expected twice when there is audio.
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

    void recognizerThatCannotStart_data()
    {
        QTest::addColumn<bool>("executable");
        QTest::newRow("not executable") << false;
        QTest::newRow("executable, but not a program") << true;
    }

    void recognizerThatCannotStart()
    {
        QFETCH(bool, executable);
        QTemporaryDir dir;
        // Both files exist, so the search for them succeeds and the failure comes from the attempt
        // to start.
        for (const char *name : {"whisper-cli", "ggml-small.bin"}) {
            QFile file(dir.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a program");
        }
        // A newly created file has no execute permission. With it the start gets further, but the
        // content is no program the system can run.
        if (executable)
            QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("whisper-cli")),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        LocalWhisperTranscriptionService service(dir.path(), m_work);
        const TranscriptionResult result = run(service);
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind(), Kind::recognizerUnusable);
        // Only the beginning is compared, because the reason after the colon comes from the failed
        // start and differs between the two rows.
        QVERIFY(result.error().message.startsWith(QStringLiteral("无法启动 whisper-cli：")));
    }

    // The application is killed while the recognizer works on a piece: the recognizer ends
    // with it instead of running on and writing into the work folder.
    void recognizerEndsWithAKilledApplication()
    {
        // Orphans come to this process, which can then see how they ended.
        QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        const QString pidFile = m_dir.filePath(QStringLiteral("recognizer.pid"));
        QFile::remove(pidFile);
        QProcess application;
        // Starts from this process's environment, in which init() has set the mode to "ok"; the
        // insertions below replace it for the helper application, which hands its environment on
        // to the recognizer.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KELVARION_FAKE_WHISPER_MODE"), QStringLiteral("late-json"));
        env.insert(QStringLiteral("KELVARION_FAKE_WHISPER_PID"), pidFile);
        application.setProcessEnvironment(env);
        application.start(QStringLiteral(KELVARION_RECOGNIZER_PARENT), {m_resources, m_work, m_audio});
        QVERIFY(application.waitForStarted());
        qint64 recognizer = 0;
        // The file appears some time after the start and may be empty at first. Both cases give 0,
        // so polling goes on until a real process number can be read.
        QTRY_VERIFY_WITH_TIMEOUT((recognizer =
                                      [&] {
                                          QFile file(pidFile);
                                          return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong()
                                                                                : 0;
                                      }())
                                     > 0,
                                 30000);
        // The recognizer must be alive before the application is killed, otherwise its later
        // absence would prove nothing.
        QVERIFY(running(recognizer));

        ::kill(pid_t(application.processId()), SIGKILL);
        QVERIFY(application.waitForFinished());
        // The ended recognizer stays a zombie until it is waited for below; running() counts that
        // as ended, without which this wait would run to its limit.
        const bool ended = QTest::qWaitFor([&] { return !running(recognizer); }, 20000);
        // A survivor is killed here, because waitpid() below would otherwise block until it ended
        // by itself.
        if (!ended)
            ::kill(pid_t(recognizer), SIGKILL);
        int status = 0;
        QCOMPARE(::waitpid(pid_t(recognizer), &status, 0), pid_t(recognizer));
        // Checked before the signal: a survivor killed by the test also shows SIGKILL, so the
        // status means something only if the recognizer had ended without that help.
        QVERIFY2(ended, "the recognizer outlived the application");
        QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        QCOMPARE(QDir(m_work).entryList({QStringLiteral("*.json")}, QDir::Files), QStringList());
    }

    // A model the recognizer says at once it cannot load (a header-only file) ends the call at
    // once: its error output is read as it comes, and the recognizer, which would compute for
    // minutes before it aborts, is ended.
    void unloadableModelEndsTheCallAtOnce()
    {
        qputenv("KELVARION_FAKE_WHISPER_MODE", "no-tensors-then-wait");
        const QString pidFile = m_dir.filePath(QStringLiteral("waiting.pid"));
        QFile::remove(pidFile);
        qputenv("KELVARION_FAKE_WHISPER_PID", QFile::encodeName(pidFile));
        LocalWhisperTranscriptionService service(m_resources, m_work);
        m_reports.clear();
        // Called directly and not through run(), because the test needs its own time limit and
        // must be able to end the recognizer if the call does not return.
        QFuture<TranscriptionResult> future = service.transcribe(m_audio, {}, this, {});
        // Far less than the ten minutes the stand-in waits before it would end on its own.
        const bool ended = QTest::qWaitFor([&] { return future.isFinished(); }, 60000);
        // init() does not reset this variable, so it is cleared before the first check that could
        // leave the function.
        qunsetenv("KELVARION_FAKE_WHISPER_PID");
        QFile file(pidFile);
        const qint64 pid = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
        // Ends the recognizer before the check reports the failure, so that a failed test does not
        // leave it waiting in the background.
        if (!ended && pid > 0)
            ::kill(pid_t(pid), SIGKILL);
        QVERIFY2(ended, "the call waited for the recognizer to end on its own");
        // result() blocks until the future is finished, which the check above has made certain.
        const TranscriptionResult result = future.result();
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind(), Kind::recognizerUnusable);
        // "(stopped)" takes the place of an exit code: the service ended the process itself.
        QCOMPARE(result.error().description(),
                 QStringLiteral("转录失败：whisper-cli cannot load the Whisper model (stopped): "
                                "whisper_model_load: no tensors loaded from model file"));
        QVERIFY(pid > 0);
        // Polled, since the process may need a moment to disappear after the call has returned.
        QTRY_VERIFY(!running(pid));
        QCOMPARE(QDir(m_work).entryList(QDir::Files), QStringList());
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
        LocalWhisperTranscriptionService service(m_resources, m_work, {300});
        m_reports.clear();
        // The callback captures the local service by reference, so the wait for the end of the
        // call has to stay within this function.
        QFuture<TranscriptionResult> future =
            service.transcribe(m_audio, {}, this, [&](const TranscriptionProgress &p) {
                m_reports.append({p.progress, p.stage, p.message});
                if (p.stage == TranscriptionStage::processing) {
                    // It has written its output already; a cancelled run ignores it all the same.
                    QTRY_VERIFY(!QDir(m_work).entryList({QStringLiteral("*.json")}, QDir::Files).isEmpty());
                    // Called from within the progress callback, while the recognizer runs. If the
                    // wait above fails, its macro leaves only the callback, the cancellation does
                    // not happen, and the checks on the result fail.
                    service.cancel();
                }
            });
        const TranscriptionResult result =
            kvtest::waitFor(std::move(future),
                            TranscriptionResult(TranscriptionError::networkError(QStringLiteral("timed out"))));
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind(), Kind::cancelledByUser);
        // No completed report may follow a cancellation, even though the output was already there.
        QCOMPARE(m_reports, kStartReports);
        QCOMPARE(QDir(m_work).entryList(QDir::Files), QStringList());
    }

    void cancelBeforeACallDoesNotAffectIt()
    {
        LocalWhisperTranscriptionService service(m_resources, m_work);
        // With no call under way there is nothing to stop, and the request must not be remembered
        // for the next call.
        service.cancel();
        QVERIFY(run(service).ok());
    }
};

// Provides an event loop without a graphical platform, so the tests run without a display. The
// generated file has to be included because the class with Q_OBJECT is defined in this source
// file.
QTEST_GUILESS_MAIN(TestWhisperRunner)
#include "tst_whisper_runner.moc"
