// kelvarion_bench_extract IN OUT.wav
// Runs the application's audio extraction on IN, writes the WAV to OUT.wav, then times the
// ffmpeg command that does the same and compares the PCM of both. Prints figures only.
#include "media/AVAudioExtractionService.h"
#include "media/WavFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: kelvarion_bench_extract IN OUT.wav\n");
        return 2;
    }
    const QString input = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QString output = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    QTemporaryDir work(QFileInfo(output).absolutePath() + QStringLiteral("/.kelvarion-bench-XXXXXX"));

    kv::AVAudioExtractionService service(work.path());
    QElapsedTimer timer;
    timer.start();
    QFutureWatcher<kv::AudioExtractionResult> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &app, &QCoreApplication::quit);
    watcher.setFuture(service.extractAudio(input, nullptr, nullptr));
    app.exec();
    const double ours = timer.nsecsElapsed() / 1e9;
    const kv::AudioExtractionResult result = watcher.result();
    if (!result.ok()) {
        std::fprintf(stderr, "extraction failed: %s\n", qPrintable(result.error().errorDescription()));
        return 1;
    }
    QFile::remove(output);
    QFile::rename(result.value(), output);

    const QString reference = work.filePath(QStringLiteral("ffmpeg.wav"));
    timer.restart();
    QProcess ffmpeg;
    ffmpeg.start(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
                 {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                  QStringLiteral("-i"), input, QStringLiteral("-vn"), QStringLiteral("-ar"), QStringLiteral("16000"),
                  QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), reference});
    ffmpeg.waitForFinished(-1);
    const double theirs = timer.nsecsElapsed() / 1e9;

    const QByteArray a = kv::wav::readSampleData(output);
    const QByteArray b = kv::wav::readSampleData(reference);
    std::printf("input            %s (%.1f MB)\n", qPrintable(input), QFileInfo(input).size() / 1e6);
    std::printf("audio            %.2f s (%lld samples)\n", a.size() / 2 / 16000.0, static_cast<long long>(a.size() / 2));
    std::printf("kelvarion        %.3f s wall\n", ours);
    std::printf("ffmpeg command   %.3f s wall\n", theirs);
    std::printf("speed-up         %.2fx\n", ours > 0 ? theirs / ours : 0.0);
    std::printf("PCM identical    %s\n", (!a.isEmpty() && a == b) ? "yes" : "no");
    if (a != b)
        std::printf("sample counts    ours %lld, ffmpeg %lld\n", static_cast<long long>(a.size() / 2),
                    static_cast<long long>(b.size() / 2));
    return 0;
}
