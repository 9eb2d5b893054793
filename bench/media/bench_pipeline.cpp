// kelvarion_bench_pipeline [IN [MODEL|tiny|base|small [ROUNDS=3]]]
// Times a video (default: a generated 10-minute one) through the application's extraction,
// cutting into 60 s pieces and the recognizer runner, piece by piece, taking turns with the
// baseline from the same video: the ffmpeg command writes the WAV, then one whisper-cli run
// reads all of it. Both use the same model: a file, or a generated one of the named size
// (random weights, the real size's compute; default: the tiny test model). Every run is
// waited for to its end; one that fails ends the benchmark without figures and with a
// non-zero exit status. Prints figures only.
#include "BenchFigures.h"
#include "RecognizerBench.h"

#include "media/AVAudioExtractionService.h"
#include "media/AudioSegmentationService.h"
#include "media/LocalWhisperTranscriptionService.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

using namespace kv;
using kvbench::Series;

// The two Series below hold lambdas that capture the locals by reference: each round adds its step
// times to the vectors declared here, and the report reads them once interleave has returned.
// Those locals must therefore be declared before the lambdas and outlive every run.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString resources = dir.filePath(QStringLiteral("resources"));
    const QString work = dir.filePath(QStringLiteral("work"));
    const QString modelArgument = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    // The model goes by the name ggml-small.bin in the resources folder whatever size was asked
    // for; the report reads its file size under that name.
    kvbench::placeRecognizer(resources, kvbench::modelFor(modelArgument, dir.path()));
    // An empty first argument counts as none, so a model or round count can be given while keeping
    // the generated 600 s video.
    const QString input = argc > 1 && *argv[1] ? QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath()
                                               : kvtest::makeVideoWithAudio(dir.path(), 600);
    // atoi turns text that is no number into 0, and max lifts that to 1: "abc" or "-2" gives one
    // round, not the default three.
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    if (input.isEmpty())
        kvbench::unfinished(QStringLiteral("cannot make the input video"));

    AVAudioExtractionService extraction(work);
    AudioSegmentationService segmentation(work);
    LocalWhisperTranscriptionService recognizer(resources, work);
    // One entry per completed round in each, so the same index means the same round in all three.
    std::vector<double> extractMs, cutMs, recognizeMs;
    qsizetype pieceCount = 0, segments = 0;
    double audioSeconds = 0;

    // One round of our side. The result is the sum of the three clock readings, so the checks
    // between the steps and the tidying at the end stay out of it.
    Series ours{QStringLiteral("ours: extraction, cutting, per-piece runs"), [&]() -> std::optional<double> {
                    kvbench::QuietLog quiet;
                    QElapsedTimer timer;
                    timer.start();
                    const AudioExtractionResult extracted =
                        kvbench::waitForResult(extraction.extractAudio(input, nullptr, nullptr));
                    const double extracting = double(timer.nsecsElapsed()) / 1e6;
                    if (!extracted.ok())
                        return std::nullopt;
                    timer.restart();
                    const SegmentationResult pieces =
                        kvbench::waitForResult(segmentation.segmentAudio(extracted.value(), nullptr, nullptr));
                    const double cutting = double(timer.nsecsElapsed()) / 1e6;
                    if (!pieces.ok())
                        return std::nullopt;
                    timer.restart();
                    qsizetype found = 0;
                    // Each piece is waited for before the next one starts, so the recognizer time
                    // is the sum of consecutive calls, with no overlap.
                    for (const AudioSegment &piece : pieces.value()) {
                        const TranscriptionResult result =
                            kvbench::waitForResult(recognizer.transcribe(piece.fileURL, {}, nullptr, nullptr));
                        if (!result.ok())
                            return std::nullopt;
                        found += result->segments.size();
                    }
                    const double recognizing = double(timer.nsecsElapsed()) / 1e6;
                    // Tidying starts after the last clock reading, so it costs the measured time
                    // nothing.
                    segmentation.cleanupSegments(pieces.value());
                    // Stored only once every step has succeeded; a round that returns early leaves
                    // no partial entry in any of the vectors.
                    extractMs.push_back(extracting);
                    cutMs.push_back(cutting);
                    recognizeMs.push_back(recognizing);
                    // These three are overwritten each round, so the report shows the last round's
                    // values.
                    pieceCount = pieces.value().size();
                    segments = found;
                    // A 44-byte WAV header, then 16000 mono samples a second of 2 bytes each,
                    // 32000 bytes per second: 19200044 bytes give 600 s. The size has to be read
                    // before the file is removed below.
                    audioSeconds = double(QFileInfo(extracted.value()).size() - 44) / 32000;
                    QFile::remove(extracted.value());
                    return extracting + cutting + recognizing;
                }};
    std::vector<double> ffmpegMs, wholeRunMs;
    Series baseline{QStringLiteral("baseline: ffmpeg command, one whisper-cli run"), [&]() -> std::optional<double> {
                        // The baseline gets the same resources folder as our recognizer, which
                        // keeps the model equal on both sides.
                        const auto run = kvbench::baselineFromVideo(input, resources, dir.path());
                        if (!run)
                            return std::nullopt;
                        ffmpegMs.push_back(run->ffmpegMs);
                        wholeRunMs.push_back(run->whisperMs);
                        return run->totalMs();
                    }};
    kvbench::interleave(rounds, {&ours, &baseline});
    // With no pieces the loop above does nothing and the round still counts as a success, so an
    // empty cut has to be caught here before figures are printed.
    kvbench::check(pieceCount > 0, QStringLiteral("the audio was cut into no pieces"));

    kvbench::Report report;
    report.line(
        QStringLiteral("input %1: %2 s of audio in %3 pieces, %4 segments; model %5 (%6 MB); %7 rounds, in turn")
            .arg(QFileInfo(input).fileName())
            .arg(audioSeconds, 0, 'f', 1)
            .arg(pieceCount)
            .arg(segments)
            .arg(kvbench::modelName(modelArgument))
            .arg(double(QFileInfo(resources + QStringLiteral("/ggml-small.bin")).size()) / 1e6, 0, 'f', 1)
            .arg(rounds));
    report.line(QStringLiteral("both start from the video"));
    report.row(ours.name, ours.figures(), "ms", 0);
    // The indented rows split the total above them; within a round, our three steps add up to it
    // exactly.
    report.row(QStringLiteral("  extraction"), kvbench::figuresOf(extractMs), "ms", 0);
    report.row(QStringLiteral("  cutting"), kvbench::figuresOf(cutMs), "ms", 0);
    report.row(QStringLiteral("  recognizer, piece by piece (sum)"), kvbench::figuresOf(recognizeMs), "ms", 0);
    report.row(baseline.name, baseline.figures(), "ms", 0);
    report.row(QStringLiteral("  ffmpeg command"), kvbench::figuresOf(ffmpegMs), "ms", 0);
    report.row(QStringLiteral("  whisper-cli, whole WAV"), kvbench::figuresOf(wholeRunMs), "ms", 0);
    report.ratioLine(QStringLiteral("ours / baseline"), ours.figures(), baseline.figures());
    report.print();
    return 0;
}
