// kelvarion_bench_pipeline [IN [ROUNDS=3]]
// Times a video (default: a generated 10-minute one) through the application's extraction,
// cutting into 60 s pieces and the recognizer runner, piece by piece, taking turns with one
// whisper-cli run on the whole WAV, both with the generated test model. Every run is waited
// for to its end; one that fails ends the benchmark without figures. Prints figures only.
#include "BenchFigures.h"
#include "MediaFixtures.h"

#include "media/AVAudioExtractionService.h"
#include "media/AudioSegmentationService.h"
#include "media/LocalWhisperTranscriptionService.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace kv;
using kvbench::Series;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString resources = dir.filePath(QStringLiteral("resources"));
    const QString work = dir.filePath(QStringLiteral("work"));
    QString error;
    if (!kvtest::makeRecognizerResources(resources, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QString model = resources + QStringLiteral("/ggml-small.bin");
    const QString input = argc > 1 && *argv[1] ? QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath()
                                               : kvtest::makeVideoWithAudio(dir.path(), 600);
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    if (input.isEmpty()) {
        std::fprintf(stderr, "cannot make the input video\n");
        return 1;
    }

    AVAudioExtractionService extraction(work);
    AudioSegmentationService segmentation(work);
    LocalWhisperTranscriptionService recognizer(resources, work);
    std::vector<double> extractMs, cutMs, recognizeMs;
    QString wav; // the last WAV of ours, which the baseline reads
    qsizetype pieceCount = 0, segments = 0;
    double audioSeconds = 0;

    Series ours{QStringLiteral("ours: extraction, cutting, per-piece runs"), [&]() -> std::optional<double> {
                    kvbench::QuietStdout quiet;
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
                    for (const AudioSegment &piece : pieces.value()) {
                        const TranscriptionResult result =
                            kvbench::waitForResult(recognizer.transcribe(piece.fileURL, {}, nullptr, nullptr));
                        if (!result.ok())
                            return std::nullopt;
                        found += result->segments.size();
                    }
                    const double recognizing = double(timer.nsecsElapsed()) / 1e6;
                    segmentation.cleanupSegments(pieces.value());
                    extractMs.push_back(extracting);
                    cutMs.push_back(cutting);
                    recognizeMs.push_back(recognizing);
                    pieceCount = pieces.value().size();
                    segments = found;
                    if (!wav.isEmpty())
                        QFile::remove(wav);
                    wav = extracted.value();
                    audioSeconds = double(QFileInfo(wav).size() - 44) / 32000;
                    return extracting + cutting + recognizing;
                }};
    Series baseline{QStringLiteral("baseline: one whisper-cli run, whole WAV"), [&]() -> std::optional<double> {
                        QProcess whole;
                        whole.setStandardInputFile(QProcess::nullDevice());
                        whole.setStandardOutputFile(QProcess::nullDevice());
                        whole.setStandardErrorFile(QProcess::nullDevice());
                        const QString out = dir.filePath(QStringLiteral("whole"));
                        QElapsedTimer timer;
                        timer.start();
                        whole.start(resources + QStringLiteral("/whisper-cli"),
                                    LocalWhisperTranscriptionService::whisperArguments(model, QStringLiteral("auto"),
                                                                                       wav, out));
                        const bool ended = whole.waitForFinished(-1);
                        const double ms = double(timer.nsecsElapsed()) / 1e6;
                        const bool wrote = QFileInfo(out + QStringLiteral(".json")).size() > 0;
                        QFile::remove(out + QStringLiteral(".json"));
                        if (!ended || whole.exitStatus() != QProcess::NormalExit || whole.exitCode() != 0 || !wrote)
                            return std::nullopt;
                        return ms;
                    }};

    // The baseline needs a WAV before its first turn: ours runs first in round one.
    kvbench::interleave(rounds, {&ours, &baseline});

    std::printf("\ninput %s: %.1f s of audio in %lld pieces, %lld segments; %d rounds, in turn\n",
                qPrintable(QFileInfo(input).fileName()), audioSeconds, static_cast<long long>(pieceCount),
                static_cast<long long>(segments), rounds);
    kvbench::printRow(ours.name, ours.figures(), "ms", 0);
    kvbench::printRow(QStringLiteral("  extraction"), kvbench::figuresOf(extractMs), "ms", 0);
    kvbench::printRow(QStringLiteral("  cutting"), kvbench::figuresOf(cutMs), "ms", 0);
    kvbench::printRow(QStringLiteral("  recognizer, piece by piece (sum)"), kvbench::figuresOf(recognizeMs), "ms", 0);
    kvbench::printRow(baseline.name, baseline.figures(), "ms", 0);
    std::printf("  ours / baseline: %s\n", qPrintable(kvbench::ratio(ours.figures(), baseline.figures())));
    return 0;
}
