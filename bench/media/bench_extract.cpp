// kelvarion_bench_extract IN OUT.wav [ROUNDS=5]
// Runs the application's audio extraction on IN and the ffmpeg command that does the same,
// taking turns, keeps our last WAV as OUT.wav and compares its PCM with ffmpeg's. A run that
// fails ends the benchmark without figures. Prints figures only.
#include "BenchFigures.h"

#include "media/AVAudioExtractionService.h"
#include "media/WavFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: kelvarion_bench_extract IN OUT.wav [ROUNDS=5]\n");
        return 2;
    }
    const QString input = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QString output = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    QTemporaryDir work(QFileInfo(output).absolutePath() + QStringLiteral("/.kelvarion-bench-XXXXXX"));
    const QString reference = work.filePath(QStringLiteral("ffmpeg.wav"));
    const QString ffmpegProgram = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));

    kv::AVAudioExtractionService service(work.path());
    kvbench::Series ours{QStringLiteral("kelvarion"), [&]() -> std::optional<double> {
                             kvbench::QuietStdout quiet;
                             std::optional<kv::AudioExtractionResult> result;
                             const double ms = kvbench::timeMs([&] {
                                 result = kvbench::waitForResult(service.extractAudio(input, nullptr, nullptr));
                             });
                             if (!result->ok())
                                 return std::nullopt;
                             QFile::remove(output);
                             if (!QFile::rename(result->value(), output))
                                 return std::nullopt;
                             return ms;
                         }};
    kvbench::Series ffmpeg{QStringLiteral("ffmpeg command"), [&]() -> std::optional<double> {
                               QProcess process;
                               process.setStandardInputFile(QProcess::nullDevice());
                               const double ms = kvbench::timeMs([&] {
                                   process.start(ffmpegProgram,
                                                 {QStringLiteral("-nostdin"), QStringLiteral("-v"),
                                                  QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"),
                                                  input, QStringLiteral("-vn"), QStringLiteral("-ar"),
                                                  QStringLiteral("16000"), QStringLiteral("-ac"), QStringLiteral("1"),
                                                  QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), reference});
                                   process.waitForFinished(-1);
                               });
                               if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
                                   return std::nullopt;
                               return ms;
                           }};
    kvbench::interleave(rounds, {&ours, &ffmpeg});

    const QByteArray a = kv::wav::readSampleData(output);
    const QByteArray b = kv::wav::readSampleData(reference);
    std::printf("input            %s (%.1f MB)\n", qPrintable(input), QFileInfo(input).size() / 1e6);
    std::printf("audio            %.2f s (%lld samples); %d rounds, in turn\n", a.size() / 2 / 16000.0,
                static_cast<long long>(a.size() / 2), rounds);
    kvbench::printRow(ours.name, ours.figures(), "ms", 1);
    kvbench::printRow(ffmpeg.name, ffmpeg.figures(), "ms", 1);
    std::printf("  speed-up (ffmpeg / ours, medians): %.2fx\n",
                ours.figures().median > 0 ? ffmpeg.figures().median / ours.figures().median : 0.0);
    std::printf("PCM identical    %s\n", (!a.isEmpty() && a == b) ? "yes" : "no");
    if (a != b)
        std::printf("sample counts    ours %lld, ffmpeg %lld\n", static_cast<long long>(a.size() / 2),
                    static_cast<long long>(b.size() / 2));
    return 0;
}
