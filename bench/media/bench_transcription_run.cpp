// kelvarion_bench_transcription_run [VIDEO [MODEL|tiny|base|small [ROUNDS=3]]]
// Runs AudioProcessingViewModel::transcribeAudioInSegments end to end, as the window does, on
// a video (default: a generated 5-minute one) with a model (a file, or a generated one of the
// named size; default: the tiny test model), taking turns with the baseline: one whisper-cli
// run on the whole WAV of the same video with the same model. Then it splits the cost of one
// piece into process start (a whisper-cli run that only prints its usage), model load and
// compute (whisper-cli's own timings of a bare run on each piece) and our own glue (our call
// minus the bare run on the same piece). Every run is waited for to its end; a run that fails
// ends the benchmark without figures. Prints figures only.
#include "BenchFigures.h"
#include "GgmlTestModel.h"
#include "MediaFixtures.h"

#include "media/AVAudioExtractionService.h"
#include "media_vm/AudioProcessingViewModel.h"
#include "media/AudioSegmentationService.h"
#include "media/LocalWhisperTranscriptionService.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace kv;
using kvbench::Series;

namespace {

// Times every recognizer call from its start to the delivery of its result.
class TimedRecognizer : public TranscriptionService
{
public:
    explicit TimedRecognizer(TranscriptionService &inner)
        : m_inner(inner)
    { }

    QFuture<TranscriptionResult> transcribe(const QString &audioPath, const TranscriptionOptions &options,
                                            QObject *context, ProgressCallback onProgress) override
    {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        return m_inner.transcribe(audioPath, options, context, std::move(onProgress))
            .then([this, timer](TranscriptionResult result) {
                callMs.push_back(double(timer->nsecsElapsed()) / 1e6);
                return result;
            });
    }
    void cancel() override { m_inner.cancel(); }
    std::optional<TranscriptionError> unavailableReason() const override { return m_inner.unavailableReason(); }

    std::vector<double> callMs;

private:
    TranscriptionService &m_inner;
};

// One whisper-cli run to its end: wall milliseconds and standard error, or nothing when it
// did not exit normally with status 0.
struct CliRun
{
    double wallMs = 0;
    QByteArray standardError;
};

std::optional<CliRun> runCli(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return CliRun{double(timer.nsecsElapsed()) / 1e6, process.readAllStandardError()};
}

// whisper-cli's "whisper_print_timings:  load time = 12.34 ms" lines, by name.
QHash<QString, double> timingsOf(const QByteArray &standardError)
{
    static const QRegularExpression line(QStringLiteral(R"(whisper_print_timings:\s+(\w+) time =\s+([0-9.]+) ms)"));
    QHash<QString, double> timings;
    for (auto it = line.globalMatch(QString::fromUtf8(standardError)); it.hasNext();) {
        const auto match = it.next();
        timings.insert(match.captured(1), match.captured(2).toDouble());
    }
    return timings;
}

// Whether whisper-cli wrote a JSON file for `outputBase`; exit 0 alone proves nothing.
bool wroteJson(const QString &outputBase)
{
    const QString json = outputBase + QStringLiteral(".json");
    const bool there = QFileInfo(json).size() > 0;
    QFile::remove(json);
    return there;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString resources = dir.filePath(QStringLiteral("resources"));
    const QString work = dir.filePath(QStringLiteral("work"));
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;

    QString modelArgument = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (const auto size = kvtest::ggmlModelSizeNamed(modelArgument.toStdString())) {
        const QString generated = dir.filePath(QStringLiteral("generated-%1.bin").arg(modelArgument));
        std::string error;
        if (!kvtest::writeGgmlTestModel(generated.toStdString(), &error, *size)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        modelArgument = generated;
    }
    QString error;
    if (!kvtest::makeRecognizerResources(resources, &error, modelArgument)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QString cli = resources + QStringLiteral("/whisper-cli");
    const QString model = resources + QStringLiteral("/ggml-small.bin");
    const QString input = argc > 1 && *argv[1] ? QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath()
                                               : kvtest::makeVideoWithAudio(dir.path(), 300);
    if (input.isEmpty()) {
        std::fprintf(stderr, "cannot make the input video\n");
        return 1;
    }

    AVAudioExtractionService extraction(work);
    LocalWhisperTranscriptionService whisper(resources, work);
    TimedRecognizer recognizer(whisper);
    AudioSegmentationService segmentation(work);

    // The WAV and pieces the baseline and the split work on, made once by our own code.
    QString wav;
    QList<AudioSegment> pieces;
    {
        kvbench::QuietStdout quiet;
        const AudioExtractionResult extracted =
            kvbench::waitForResult(extraction.extractAudio(input, nullptr, nullptr));
        if (!extracted.ok())
            kvbench::unfinished(QStringLiteral("extraction: ") + extracted.error().description());
        wav = dir.filePath(QStringLiteral("whole.wav"));
        QFile::rename(extracted.value(), wav);
        const SegmentationResult cut = kvbench::waitForResult(segmentation.segmentAudio(wav, nullptr, nullptr));
        if (!cut.ok())
            kvbench::unfinished(QStringLiteral("cutting: ") + cut.error().description());
        pieces = cut.value();
    }

    VideoItem video;
    video.id = QUuid::createUuid();
    video.title = QFileInfo(input).completeBaseName();
    video.fileURL = QUrl::fromLocalFile(input);

    std::vector<double> extractionMs, cuttingMs, glueBetweenMs, ourCallMs;
    qint64 longestStallMs = 0;
    qsizetype transcriptSegments = 0;
    Series ours{QStringLiteral("ours: the window's run, end to end"), [&]() -> std::optional<double> {
                    kvbench::QuietStdout quiet;
                    AudioProcessingViewModel job(extraction, recognizer, segmentation);
                    recognizer.callMs.clear();
                    // The event loop's longest gap beyond a 5 ms tick; a zero timer would spin the GUI
                    // thread and take a core from the recognizer.
                    QElapsedTimer sinceTick;
                    QTimer probe;
                    probe.setTimerType(Qt::PreciseTimer);
                    probe.setInterval(5);
                    QObject::connect(&probe, &QTimer::timeout, [&] {
                        longestStallMs = std::max(longestStallMs, sinceTick.restart() - probe.interval());
                    });
                    QElapsedTimer total;
                    double audioReady = 0, piecesReady = 0;
                    QObject::connect(&job, &AudioProcessingViewModel::transcriptionMessageChanged, [&] {
                        if (job.transcriptionMessage() == QStringLiteral("开始分段音频..."))
                            audioReady = double(total.nsecsElapsed()) / 1e6;
                        else if (job.transcriptionMessage().startsWith(QStringLiteral("音频分段完成")))
                            piecesReady = double(total.nsecsElapsed()) / 1e6;
                    });
                    total.start();
                    sinceTick.start();
                    probe.start();
                    const std::optional<Transcript> transcript =
                        kvbench::waitForResult(
                            job.transcribeAudioInSegments(video, {QStringLiteral("auto"), true, false, std::nullopt}))
                            .transcript;
                    const double totalMs = double(total.nsecsElapsed()) / 1e6;
                    probe.stop();
                    if (!transcript || recognizer.callMs.size() != size_t(pieces.size()))
                        return std::nullopt;
                    transcriptSegments = transcript->segments.size();
                    double recognizerMs = 0;
                    for (double ms : recognizer.callMs)
                        recognizerMs += ms;
                    ourCallMs.insert(ourCallMs.end(), recognizer.callMs.begin(), recognizer.callMs.end());
                    extractionMs.push_back(audioReady);
                    cuttingMs.push_back(piecesReady - audioReady);
                    glueBetweenMs.push_back((totalMs - piecesReady - recognizerMs) / double(pieces.size()));
                    return totalMs;
                }};
    Series baseline{QStringLiteral("baseline: one whisper-cli run, whole WAV"), [&]() -> std::optional<double> {
                        const QString out = dir.filePath(QStringLiteral("whole-out"));
                        const auto run =
                            runCli(cli,
                                   LocalWhisperTranscriptionService::whisperArguments(model, QStringLiteral("auto"),
                                                                                      wav, out));
                        if (!run || !wroteJson(out))
                            return std::nullopt;
                        return run->wallMs;
                    }};
    std::vector<double> bareMs, loadMs, computeMs, encodeMs, decodeMs;
    Series bare{QStringLiteral("bare whisper-cli on each piece (sum)"), [&]() -> std::optional<double> {
                    double sum = 0;
                    for (const AudioSegment &piece : pieces) {
                        const QString out = dir.filePath(QStringLiteral("piece-out"));
                        const auto run =
                            runCli(cli,
                                   LocalWhisperTranscriptionService::whisperArguments(model, QStringLiteral("auto"),
                                                                                      piece.fileURL, out));
                        if (!run || !wroteJson(out))
                            return std::nullopt;
                        const auto timings = timingsOf(run->standardError);
                        if (!timings.contains(QStringLiteral("load")) || !timings.contains(QStringLiteral("total")))
                            return std::nullopt;
                        bareMs.push_back(run->wallMs);
                        loadMs.push_back(timings.value(QStringLiteral("load")));
                        computeMs.push_back(timings.value(QStringLiteral("total"))
                                            - timings.value(QStringLiteral("load")));
                        encodeMs.push_back(timings.value(QStringLiteral("encode")));
                        decodeMs.push_back(timings.value(QStringLiteral("decode"))
                                           + timings.value(QStringLiteral("batchd"))
                                           + timings.value(QStringLiteral("prompt")));
                        sum += run->wallMs;
                    }
                    return sum;
                }};
    std::vector<double> startMs;
    Series start{QStringLiteral("process start: whisper-cli --help"), [&]() -> std::optional<double> {
                     for (int i = 0; i < 5; ++i) {
                         const auto run = runCli(cli, {QStringLiteral("--help")});
                         if (!run)
                             return std::nullopt;
                         startMs.push_back(run->wallMs);
                     }
                     return startMs.back();
                 }};

    // Ours and the whole-file run take turns; the split's runs follow in the same rounds.
    kvbench::interleave(rounds, {&ours, &baseline, &bare, &start});

    const auto f = [](const std::vector<double> &v) { return kvbench::figuresOf(v); };
    const kvbench::Figures startF = f(startMs), loadF = f(loadMs), computeF = f(computeMs), bareF = f(bareMs),
                           callF = f(ourCallMs);
    std::printf("input: %s, %.1f s of audio in %lld pieces, model %s (%.1f MB)\n",
                qPrintable(QFileInfo(input).fileName()), double(QFileInfo(wav).size() - 44) / 32000,
                static_cast<long long>(pieces.size()),
                qPrintable(
                    QFileInfo(modelArgument.isEmpty() ? QStringLiteral("generated tiny") : modelArgument).fileName()),
                double(QFileInfo(model).size()) / 1e6);
    std::printf("result: a transcript of %lld segments in every round; %d rounds, ours and the baseline in turn\n",
                static_cast<long long>(transcriptSegments), rounds);
    std::printf("whole video (s):\n");
    const auto seconds = [](const Series &series) {
        std::vector<double> s;
        for (double ms : series.samples)
            s.push_back(ms / 1000);
        return kvbench::figuresOf(s);
    };
    kvbench::printRow(ours.name, seconds(ours), "s", 3);
    kvbench::printRow(baseline.name, seconds(baseline), "s", 3);
    std::printf("  ours / baseline: %s\n", qPrintable(kvbench::ratio(ours.figures(), baseline.figures())));
    std::printf("inside ours (ms):\n");
    kvbench::printRow(QStringLiteral("extraction"), f(extractionMs), "ms", 1);
    kvbench::printRow(QStringLiteral("cutting"), f(cuttingMs), "ms", 1);
    kvbench::printRow(QStringLiteral("between recognizer calls, per piece"), f(glueBetweenMs), "ms", 1);
    std::printf("one piece (ms; over %lld pieces x %d rounds):\n", static_cast<long long>(pieces.size()), rounds);
    kvbench::printRow(QStringLiteral("our recognizer call"), callF, "ms", 1);
    kvbench::printRow(QStringLiteral("bare whisper-cli run"), bareF, "ms", 1);
    kvbench::printRow(QStringLiteral("  process start (--help run)"), startF, "ms", 1);
    kvbench::printRow(QStringLiteral("  model load (whisper-cli's load time)"), loadF, "ms", 1);
    kvbench::printRow(QStringLiteral("  compute (total time - load time)"), computeF, "ms", 1);
    kvbench::printRow(QStringLiteral("    of which encode"), f(encodeMs), "ms", 1);
    kvbench::printRow(QStringLiteral("    of which decode"), f(decodeMs), "ms", 1);
    std::printf("  our glue per piece (our call - bare run): %.1f ms; process exit and rest (bare - start - load - "
                "compute): %.1f ms\n",
                callF.median - bareF.median, bareF.median - startF.median - loadF.median - computeF.median);
    std::printf("  fixed cost per piece (start + load): %.1f ms, %.0f%% of a bare piece\n",
                startF.median + loadF.median,
                bareF.median > 0 ? 100 * (startF.median + loadF.median) / bareF.median : 0.0);
    std::printf("longest GUI-thread stall during our runs: %lld ms\n", static_cast<long long>(longestStallMs));
    kvbench::QuietStdout quiet;
    segmentation.cleanupSegments(pieces);
    return 0;
}
