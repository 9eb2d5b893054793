// kelvarion_bench_pipeline [IN]
// Times a video (default: a generated 10-minute one) through the application's extraction,
// cutting into 60 s pieces and the recognizer runner, piece by piece, against one whisper-cli
// run on the whole WAV, both with the generated test model. Prints figures only.
#include "GgmlTestModel.h"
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
    const QString input = argc > 1 ? QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath()
                                   : kvtest::makeVideoWithAudio(dir.path(), 600);
    if (input.isEmpty()) {
        std::fprintf(stderr, "cannot make the input video\n");
        return 1;
    }

    QElapsedTimer timer;
    timer.start();
    AVAudioExtractionService extraction(work);
    const AudioExtractionResult wav = kvtest::waitFor(extraction.extractAudio(input, nullptr, nullptr),
                                                      AudioExtractionResult(AudioExtractionError::of(AudioExtractionError::Kind::cancelledByUser)));
    const double extractSeconds = timer.nsecsElapsed() / 1e9;
    if (!wav.ok()) {
        std::fprintf(stderr, "extraction failed: %s\n", qPrintable(wav.error().errorDescription()));
        return 1;
    }

    timer.restart();
    AudioSegmentationService segmentation(work);
    const SegmentationResult pieces = kvtest::waitFor(segmentation.segmentAudio(wav.value(), nullptr, nullptr),
                                                      SegmentationResult(AudioSegmentationError::of(AudioSegmentationError::Kind::audioFileNotFound)));
    const double cutSeconds = timer.nsecsElapsed() / 1e9;
    if (!pieces.ok()) {
        std::fprintf(stderr, "segmentation failed: %s\n", qPrintable(pieces.error().errorDescription()));
        return 1;
    }

    timer.restart();
    LocalWhisperTranscriptionService recognizer(resources, work);
    qsizetype segments = 0;
    for (const AudioSegment &piece : pieces.value()) {
        const TranscriptionResult result = kvtest::waitFor(recognizer.transcribe(piece.fileURL, {}, nullptr, nullptr),
                                                           TranscriptionResult(TranscriptionError::cancelledByUser()));
        if (!result.ok()) {
            std::fprintf(stderr, "piece %d failed: %s\n", piece.index, qPrintable(result.error().errorDescription()));
            return 1;
        }
        segments += result->segments.size();
    }
    const double recognizeSeconds = timer.nsecsElapsed() / 1e9;
    segmentation.cleanupSegments(pieces.value());

    timer.restart();
    QProcess whole;
    whole.setStandardOutputFile(QProcess::nullDevice());
    whole.setStandardErrorFile(QProcess::nullDevice());
    whole.start(resources + QStringLiteral("/whisper-cli"),
                LocalWhisperTranscriptionService::whisperArguments(model, QStringLiteral("auto"), wav.value(),
                                                                  dir.filePath(QStringLiteral("whole"))));
    whole.waitForFinished(-1);
    const double wholeSeconds = timer.nsecsElapsed() / 1e9;

    const double ours = extractSeconds + cutSeconds + recognizeSeconds;
    std::printf("\ninput                 %s\n", qPrintable(QFileInfo(input).fileName()));
    std::printf("audio                 %.1f s in %lld pieces, %lld segments\n",
                QFileInfo(wav.value()).size() / 32000.0, static_cast<long long>(pieces.value().size()),
                static_cast<long long>(segments));
    std::printf("extraction            %.3f s\n", extractSeconds);
    std::printf("cutting               %.3f s\n", cutSeconds);
    std::printf("recognizer, per piece %.3f s\n", recognizeSeconds);
    std::printf("pipeline total        %.3f s\n", ours);
    std::printf("one whisper-cli run   %.3f s (whole WAV, exit %d)\n", wholeSeconds, whole.exitCode());
    std::printf("overhead              %.3f s (%.0f%%)\n", ours - wholeSeconds, wholeSeconds > 0 ? 100.0 * (ours - wholeSeconds) / wholeSeconds : 0.0);
    return 0;
}
