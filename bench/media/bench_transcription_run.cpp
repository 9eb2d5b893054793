// kelvarion_bench_transcription_run [VIDEO [MODEL]]
// Runs AudioProcessingViewModel::transcribeAudioInSegments end to end, as the window does, on
// a video (default: a generated 5-minute one) with a model (default: the generated test
// model), and prints: the total time, the extraction and cutting, the sum of the recognizer
// calls' own wall times, the overhead around them per piece, one recognizer run on 1 s of
// silence (process start and model load, the design's own cost per piece, reported apart),
// and the longest stall of the GUI thread's event loop during the run. Figures only.
#include "GgmlTestModel.h"
#include "MediaFixtures.h"

#include "media/AVAudioExtractionService.h"
#include "media/AudioProcessingViewModel.h"
#include "media/LocalWhisperTranscriptionService.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace kv;

namespace {

// Times every recognizer call from its start to the delivery of its result.
class TimedRecognizer : public TranscriptionService
{
public:
    explicit TimedRecognizer(TranscriptionService &inner) : m_inner(inner) {}

    QFuture<TranscriptionResult> transcribe(const QString &audioPath, const TranscriptionOptions &options, QObject *context,
                                            ProgressCallback onProgress) override
    {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        lastEdge.start();
        return m_inner.transcribe(audioPath, options, context, std::move(onProgress))
            .then([this, timer](TranscriptionResult result) {
                totalMs += timer->elapsed();
                ++calls;
                lastEdge.start();
                return result;
            });
    }
    void cancel() override { m_inner.cancel(); }
    std::optional<TranscriptionError> unavailableReason() const override { return m_inner.unavailableReason(); }

    qint64 totalMs = 0;
    int calls = 0;
    QElapsedTimer lastEdge; // since the last start or end of a call

private:
    TranscriptionService &m_inner;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString resources = dir.filePath(QStringLiteral("resources"));
    const QString work = dir.filePath(QStringLiteral("work"));
    QString error;
    if (!kvtest::makeRecognizerResources(resources, &error, argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString())) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QString input = argc > 1 ? QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath()
                                   : kvtest::makeVideoWithAudio(dir.path(), 300);
    if (input.isEmpty()) {
        std::fprintf(stderr, "cannot make the input video\n");
        return 1;
    }

    AVAudioExtractionService extraction(work);
    LocalWhisperTranscriptionService whisper(resources, work);
    TimedRecognizer recognizer(whisper);
    AudioSegmentationService segmentation(work);

    // Process start and model load alone: one run on a second of silence.
    const QString silence = dir.filePath(QStringLiteral("silence.wav"));
    kvtest::writeWav(silence, QList<qint16>(16000, 0));
    QElapsedTimer loadTimer;
    loadTimer.start();
    kvtest::waitFor(whisper.transcribe(silence, {}, nullptr, nullptr), TranscriptionResult(TranscriptionError::networkError({})));
    const qint64 loadMs = loadTimer.elapsed();

    AudioProcessingViewModel job(&extraction, &recognizer, &segmentation);
    VideoItem video;
    video.id = QUuid::createUuid();
    video.title = QFileInfo(input).completeBaseName();
    video.fileURL = QUrl::fromLocalFile(input);

    // The event loop's longest gap: a zero timer runs whenever the loop is free.
    QElapsedTimer sinceTick;
    qint64 longestStallMs = 0;
    QTimer probe;
    probe.setInterval(0);
    QString stallMoment;
    qint64 stallAfterEdgeMs = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 gap = sinceTick.restart();
        if (gap > longestStallMs) {
            longestStallMs = gap;
            stallMoment = job.transcriptionMessage();
            stallAfterEdgeMs = recognizer.lastEdge.isValid() ? recognizer.lastEdge.elapsed() : -1;
        }
    });

    QElapsedTimer total;
    qint64 audioReadyMs = 0, piecesReadyMs = 0;
    QObject::connect(&job, &AudioProcessingViewModel::transcriptionMessageChanged, [&] {
        if (job.transcriptionMessage() == QStringLiteral("开始分段音频..."))
            audioReadyMs = total.elapsed();
        else if (job.transcriptionMessage().startsWith(QStringLiteral("音频分段完成")))
            piecesReadyMs = total.elapsed();
    });
    total.start();
    sinceTick.start();
    probe.start();
    const std::optional<Transcript> transcript
        = kvtest::waitFor(job.transcribeAudioInSegments(video, {QStringLiteral("auto"), true, false, std::nullopt}),
                          std::optional<Transcript>());
    const qint64 totalMs = total.elapsed();
    probe.stop();

    const int pieces = job.totalSegments();
    const qint64 overheadMs = totalMs - piecesReadyMs - recognizer.totalMs;
    std::printf("input: %s\n", qPrintable(input));
    std::printf("result: %s, %d pieces, %lld segments\n", transcript ? "transcript" : "none", pieces,
                transcript ? static_cast<long long>(transcript->segments.size()) : 0LL);
    std::printf("total: %.3f s\n", double(totalMs) / 1000);
    std::printf("extraction: %.3f s, cutting: %.3f s\n", double(audioReadyMs) / 1000,
                double(piecesReadyMs - audioReadyMs) / 1000);
    std::printf("recognizer calls: %d, their own wall time: %.3f s\n", recognizer.calls, double(recognizer.totalMs) / 1000);
    std::printf("overhead around the recognizer: %.1f ms in all, %.1f ms per piece\n", double(overheadMs),
                pieces ? double(overheadMs) / pieces : 0.0);
    std::printf("one recognizer run on 1 s of silence (start + model load): %.3f s\n", double(loadMs) / 1000);
    // A stall far from the start or end of a recognizer call is the system's scheduling (the
    // recognizer takes every core), not work of ours on the GUI thread.
    std::printf("longest GUI-thread stall: %lld ms, ending while showing \"%s\", %lld ms after a recognizer call "
                "started or ended\n",
                static_cast<long long>(longestStallMs), qPrintable(stallMoment), static_cast<long long>(stallAfterEdgeMs));
    return transcript ? 0 : 1;
}
