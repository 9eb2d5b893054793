// kelvarion_bench_transcription_run [VIDEO [MODEL|tiny|base|small [ROUNDS=3]]]
// Runs AudioProcessingViewModel::transcribeAudioInSegments end to end, as the window does, on
// a video (default: a generated 5-minute one) with a model (a file, or a generated one of the
// named size; default: the tiny test model), taking turns with the baseline from the same
// video: the ffmpeg command writes the WAV, one whisper-cli run with the same model reads all
// of it. Then it splits the cost of one piece: our glue inside each recognizer call, measured
// call by call against the recognizer process's own lifetime (ours runs whisper-cli through a
// small wrapper that notes when it began and when whisper-cli ended), and, for a bare
// whisper-cli run on each piece, process start (a run that only prints its usage), model load
// and compute (whisper-cli's own timings of that run). Every run is waited for to its end; a
// run that fails ends the benchmark without figures and with a non-zero exit status. Prints
// figures only.
#include "BenchFigures.h"
#include "RecognizerBench.h"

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
#include <ctime>

using namespace kv;
using kvbench::Series;

namespace {

// The monotonic clock's nanoseconds, the clock the wrapper notes its times on.
qint64 monotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// From the start of a call to the delivery of its result, on the monotonic clock.
struct Span
{
    qint64 begin = 0;
    qint64 end = 0;
    double ms() const { return double(end - begin) / 1e6; }
};

// Notes every recognizer call's span.
class TimedRecognizer : public TranscriptionService
{
public:
    explicit TimedRecognizer(TranscriptionService &inner)
        : m_inner(inner)
    { }

    QFuture<TranscriptionResult> transcribe(const QString &audioPath, const TranscriptionOptions &options,
                                            QObject *context, ProgressCallback onProgress) override
    {
        const qint64 begin = monotonicNs();
        return m_inner.transcribe(audioPath, options, context, std::move(onProgress))
            .then([this, begin](TranscriptionResult result) {
                calls.push_back({begin, monotonicNs()});
                return result;
            });
    }
    void cancel() override { m_inner.cancel(); }
    std::optional<TranscriptionError> unavailableReason() const override { return m_inner.unavailableReason(); }

    std::vector<Span> calls;

private:
    TranscriptionService &m_inner;
};

// The lifetimes the wrapper noted, in order, and the file emptied for the next round.
std::vector<Span> takeLifetimes(const QString &file)
{
    std::vector<Span> spans;
    QFile f(file);
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : f.readAll().split('\n')) {
            const QList<QByteArray> fields = line.trimmed().split(' ');
            if (fields.size() == 2)
                spans.push_back({fields[0].toLongLong(), fields[1].toLongLong()});
        }
    }
    f.remove();
    return spans;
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString resources = dir.filePath(QStringLiteral("resources"));
    const QString work = dir.filePath(QStringLiteral("work"));
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    const QString modelArgument = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    kvbench::placeRecognizer(resources, kvbench::modelFor(modelArgument, dir.path()));
    const QString cli = resources + QStringLiteral("/whisper-cli");
    const QString model = resources + QStringLiteral("/ggml-small.bin");
    const QString input = argc > 1 && *argv[1] ? QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath()
                                               : kvtest::makeVideoWithAudio(dir.path(), 300);
    if (input.isEmpty())
        kvbench::unfinished(QStringLiteral("cannot make the input video"));

    // Ours runs whisper-cli through the wrapper: the same model, the wrapper in whisper-cli's place.
    const QString wrapper = QStringLiteral(KELVARION_BENCH_LIFETIME_WRAPPER);
    const QString timedResources = dir.filePath(QStringLiteral("timed-resources"));
    const QString lifetimes = dir.filePath(QStringLiteral("lifetimes.txt"));
    if (!QDir().mkpath(timedResources) || !QFile::link(wrapper, timedResources + QStringLiteral("/whisper-cli"))
        || !QFile::link(QFileInfo(model).symLinkTarget().isEmpty() ? model : QFileInfo(model).symLinkTarget(),
                        timedResources + QStringLiteral("/ggml-small.bin")))
        kvbench::unfinished(QStringLiteral("cannot place the timing wrapper in ") + timedResources);
    qputenv("KELVARION_BENCH_WRAPPED", QFileInfo(cli).canonicalFilePath().toLocal8Bit());
    qputenv("KELVARION_BENCH_LIFETIMES", lifetimes.toLocal8Bit());

    AVAudioExtractionService extraction(work);
    LocalWhisperTranscriptionService whisper(timedResources, work);
    TimedRecognizer recognizer(whisper);
    AudioSegmentationService segmentation(work);

    // The WAV and pieces the bare runs work on, made once by our own code.
    QString wav;
    QList<AudioSegment> pieces;
    {
        kvbench::QuietLog quiet;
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
    if (pieces.isEmpty())
        kvbench::unfinished(QStringLiteral("the audio was cut into no pieces"));

    VideoItem video;
    video.id = QUuid::createUuid();
    video.title = QFileInfo(input).completeBaseName();
    video.fileURL = QUrl::fromLocalFile(input);

    std::vector<double> extractionMs, cuttingMs, glueBetweenMs, ourCallMs, glueInCallMs;
    qint64 longestStallMs = 0;
    qsizetype transcriptSegments = -1;
    Series ours{QStringLiteral("ours: the window's run, end to end"), [&]() -> std::optional<double> {
                    kvbench::QuietLog quiet;
                    AudioProcessingViewModel job(extraction, recognizer, segmentation);
                    recognizer.calls.clear();
                    takeLifetimes(lifetimes);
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
                    const std::vector<Span> lives = takeLifetimes(lifetimes);
                    if (!transcript || recognizer.calls.size() != size_t(pieces.size())
                        || lives.size() != size_t(pieces.size()) || audioReady <= 0 || piecesReady <= audioReady)
                        return std::nullopt;
                    // One transcript as long as every round's, or the rounds did different work.
                    if (transcriptSegments >= 0 && transcript->segments.size() != transcriptSegments)
                        return std::nullopt;
                    transcriptSegments = transcript->segments.size();
                    double recognizerMs = 0;
                    for (size_t k = 0; k < lives.size(); ++k) {
                        const Span &call = recognizer.calls[k];
                        const Span &life = lives[k];
                        // The process's life lies inside its own call, or the pairs are not pairs.
                        if (life.begin < call.begin || life.end > call.end)
                            return std::nullopt;
                        ourCallMs.push_back(call.ms());
                        glueInCallMs.push_back(call.ms() - life.ms());
                        recognizerMs += call.ms();
                    }
                    extractionMs.push_back(audioReady);
                    cuttingMs.push_back(piecesReady - audioReady);
                    glueBetweenMs.push_back((totalMs - piecesReady - recognizerMs) / double(pieces.size()));
                    return totalMs;
                }};
    std::vector<double> ffmpegMs, wholeRunMs;
    Series baseline{QStringLiteral("baseline: ffmpeg command, one whisper-cli run"), [&]() -> std::optional<double> {
                        const auto run = kvbench::baselineFromVideo(input, resources, dir.path());
                        if (!run)
                            return std::nullopt;
                        ffmpegMs.push_back(run->ffmpegMs);
                        wholeRunMs.push_back(run->whisperMs);
                        return run->totalMs();
                    }};
    std::vector<double> bareMs, loadMs, computeMs, encodeMs, decodeMs, outsideMs, fixedMs, fixedShare;
    Series bare{QStringLiteral("bare whisper-cli on each piece (sum)"), [&]() -> std::optional<double> {
                    double sum = 0;
                    for (const AudioSegment &piece : pieces) {
                        const QString out = dir.filePath(QStringLiteral("piece-out"));
                        const auto run = kvbench::runProgram(cli,
                                                             LocalWhisperTranscriptionService::whisperArguments(
                                                                 model, QStringLiteral("auto"), piece.fileURL, out));
                        if (!run || !kvbench::wroteJson(out))
                            return std::nullopt;
                        const auto timings = timingsOf(run->standardError);
                        if (!timings.contains(QStringLiteral("load")) || !timings.contains(QStringLiteral("total")))
                            return std::nullopt;
                        const double load = timings.value(QStringLiteral("load"));
                        const double total = timings.value(QStringLiteral("total"));
                        bareMs.push_back(run->wallMs);
                        loadMs.push_back(load);
                        computeMs.push_back(total - load);
                        encodeMs.push_back(timings.value(QStringLiteral("encode")));
                        decodeMs.push_back(timings.value(QStringLiteral("decode"))
                                           + timings.value(QStringLiteral("batchd"))
                                           + timings.value(QStringLiteral("prompt")));
                        outsideMs.push_back(run->wallMs - total);
                        fixedMs.push_back(run->wallMs - (total - load));
                        fixedShare.push_back(100 * fixedMs.back() / run->wallMs);
                        sum += run->wallMs;
                    }
                    return sum;
                }};
    std::vector<double> startMs, wrapperMs;
    Series start{QStringLiteral("process start: whisper-cli --help"), [&]() -> std::optional<double> {
                     for (int i = 0; i < 5; ++i) {
                         const auto run = kvbench::runProgram(cli, {QStringLiteral("--help")});
                         if (!run)
                             return std::nullopt;
                         startMs.push_back(run->wallMs);
                     }
                     return startMs.back();
                 }};
    // The wrapper's own part of the glue: its start and exit around a program that does nothing.
    Series wrapped{QStringLiteral("the timing wrapper around /bin/true"), [&]() -> std::optional<double> {
                       const QByteArray real = qgetenv("KELVARION_BENCH_WRAPPED");
                       qputenv("KELVARION_BENCH_WRAPPED", "/bin/true");
                       takeLifetimes(lifetimes);
                       std::vector<double> runs;
                       for (int i = 0; i < 5; ++i) {
                           const auto run = kvbench::runProgram(wrapper, {});
                           const std::vector<Span> life = takeLifetimes(lifetimes);
                           if (!run || life.size() != 1)
                               break;
                           runs.push_back(run->wallMs - life.front().ms());
                       }
                       qputenv("KELVARION_BENCH_WRAPPED", real);
                       if (runs.size() != 5)
                           return std::nullopt;
                       wrapperMs.insert(wrapperMs.end(), runs.begin(), runs.end());
                       return runs.back();
                   }};

    // Ours and the baseline take turns; the split's runs follow in the same rounds.
    kvbench::interleave(rounds, {&ours, &baseline, &bare, &start, &wrapped});

    const auto f = [](const std::vector<double> &v) { return kvbench::figuresOf(v); };
    kvbench::Report report;
    report.line(QStringLiteral("input: %1, %2 s of audio in %3 pieces, model %4 (%5 MB)")
                    .arg(QFileInfo(input).fileName())
                    .arg(double(QFileInfo(wav).size() - 44) / 32000, 0, 'f', 1)
                    .arg(pieces.size())
                    .arg(kvbench::modelName(modelArgument))
                    .arg(double(QFileInfo(model).size()) / 1e6, 0, 'f', 1));
    report.line(QStringLiteral("result: a transcript of %1 segments in every round; %2 rounds, ours and the baseline "
                               "in turn")
                    .arg(transcriptSegments)
                    .arg(rounds));
    report.line(QStringLiteral("whole video, both starting from the video file (s):"));
    const auto seconds = [](const std::vector<double> &ms) {
        std::vector<double> s;
        for (double v : ms)
            s.push_back(v / 1000);
        return kvbench::figuresOf(s);
    };
    report.row(ours.name, seconds(ours.samples), "s", 3);
    report.row(baseline.name, seconds(baseline.samples), "s", 3);
    report.row(QStringLiteral("  ffmpeg command"), seconds(ffmpegMs), "s", 3);
    report.row(QStringLiteral("  whisper-cli, whole WAV"), seconds(wholeRunMs), "s", 3);
    report.ratioLine(QStringLiteral("ours / baseline"), ours.figures(), baseline.figures());
    report.line(QStringLiteral("inside ours (ms):"));
    report.row(QStringLiteral("extraction"), f(extractionMs), "ms", 1);
    report.row(QStringLiteral("cutting"), f(cuttingMs), "ms", 1);
    report.row(QStringLiteral("between recognizer calls, per piece"), f(glueBetweenMs), "ms", 2);
    report.line(QStringLiteral("one piece (ms; over %1 pieces x %2 rounds):").arg(pieces.size()).arg(rounds));
    report.row(QStringLiteral("our recognizer call"), f(ourCallMs), "ms", 1);
    report.row(QStringLiteral("  our glue in it (call - whisper-cli's lifetime)"), f(glueInCallMs), "ms", 2);
    report.row(QStringLiteral("    of which the wrapper's start and exit"), f(wrapperMs), "ms", 2);
    report.row(QStringLiteral("bare whisper-cli run"), f(bareMs), "ms", 1);
    report.row(QStringLiteral("  process start (--help run)"), f(startMs), "ms", 1);
    report.row(QStringLiteral("  model load (whisper-cli's load time)"), f(loadMs), "ms", 1);
    report.row(QStringLiteral("  compute (total time - load time)"), f(computeMs), "ms", 1);
    report.row(QStringLiteral("    of which encode"), f(encodeMs), "ms", 1);
    report.row(QStringLiteral("    of which decode"), f(decodeMs), "ms", 1);
    report.row(QStringLiteral("  outside its own timings (wall - total time)"), f(outsideMs), "ms", 1);
    report.row(QStringLiteral("  fixed cost (wall - compute)"), f(fixedMs), "ms", 1);
    report.row(QStringLiteral("  fixed cost, share of the run"), f(fixedShare), "%", 0);
    report.line(QStringLiteral("longest GUI-thread stall during our runs: %1 ms").arg(longestStallMs));
    report.print();
    kvbench::QuietLog quiet;
    segmentation.cleanupSegments(pieces);
    return 0;
}
