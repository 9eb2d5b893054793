// kelvarion_bench_extract IN OUT.wav [ROUNDS=5]
// Runs the application's audio extraction on IN and the ffmpeg command that does the same,
// taking turns, keeps our last WAV as OUT.wav and checks that its PCM equals ffmpeg's. The
// same pair also runs on the first two seconds of IN (cut from it without re-encoding): that
// is the fixed cost of a run (for ffmpeg mostly its process start), reported apart from the
// cost of the rest of the audio, which each round takes as its whole-file time less its
// short-clip time. A run that fails, or PCM that differs from ffmpeg's, ends the benchmark
// without figures and with a non-zero exit status. Prints figures only.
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

namespace {

// Runs ffmpeg with `arguments` to its end; true when it exited normally with status 0.
bool runFfmpeg(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    process.waitForFinished(-1);
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Our extraction and the ffmpeg command on one input, in turn; each keeps its WAV.
struct Pair
{
    kvbench::Series ours;
    kvbench::Series ffmpeg;
    QString oursWav;
    QString ffmpegWav;
};

std::unique_ptr<Pair> pairOn(kv::AVAudioExtractionService &service, const QString &ffmpegProgram, const QString &input,
                             const QString &oursWav, const QString &ffmpegWav)
{
    auto pair = std::make_unique<Pair>(
        Pair{kvbench::Series{QStringLiteral("kelvarion on ") + QFileInfo(input).fileName(),
                             [&service, input, oursWav]() -> std::optional<double> {
                                 kvbench::QuietLog quiet;
                                 std::optional<kv::AudioExtractionResult> result;
                                 const double ms = kvbench::timeMs([&] {
                                     result = kvbench::waitForResult(service.extractAudio(input, nullptr, nullptr));
                                 });
                                 if (!result->ok())
                                     return std::nullopt;
                                 QFile::remove(oursWav);
                                 if (!QFile::rename(result->value(), oursWav))
                                     return std::nullopt;
                                 return ms;
                             }},
             kvbench::Series{QStringLiteral("ffmpeg command on ") + QFileInfo(input).fileName(),
                             [ffmpegProgram, input, ffmpegWav]() -> std::optional<double> {
                                 bool ok = false;
                                 const double ms = kvbench::timeMs([&] {
                                     ok =
                                         runFfmpeg(ffmpegProgram,
                                                   {QStringLiteral("-nostdin"), QStringLiteral("-v"),
                                                    QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"),
                                                    input, QStringLiteral("-vn"), QStringLiteral("-ar"),
                                                    QStringLiteral("16000"), QStringLiteral("-ac"), QStringLiteral("1"),
                                                    QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), ffmpegWav});
                                 });
                                 return ok ? std::optional<double>(ms) : std::nullopt;
                             }},
             oursWav, ffmpegWav});
    return pair;
}

// The PCM of both WAVs, which must be the same samples.
QByteArray samePcm(const Pair &pair, const QString &what)
{
    const QByteArray ours = kv::wav::readSampleData(pair.oursWav);
    const QByteArray theirs = kv::wav::readSampleData(pair.ffmpegWav);
    kvbench::check(!ours.isEmpty() && ours == theirs,
                   QStringLiteral("%1: our PCM differs from ffmpeg's (samples: ours %2, ffmpeg %3)")
                       .arg(what)
                       .arg(ours.size() / 2)
                       .arg(theirs.size() / 2));
    return ours;
}

// Per round, the whole file's time less the short clip's, per second of audio beyond the clip.
std::vector<double> beyondFixed(const kvbench::Series &whole, const kvbench::Series &clip, double seconds)
{
    std::vector<double> perSecond;
    for (size_t i = 0; i < whole.samples.size() && i < clip.samples.size(); ++i)
        perSecond.push_back((whole.samples[i] - clip.samples[i]) / seconds);
    return perSecond;
}

} // namespace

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
    const QString ffmpegProgram = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpegProgram.isEmpty())
        kvbench::unfinished(QStringLiteral("no ffmpeg on the PATH"));

    // The first two seconds of the input, in its own container, its streams copied as they are.
    const QString clip = work.filePath(QStringLiteral("clip.") + QFileInfo(input).suffix());
    if (!runFfmpeg(ffmpegProgram,
                   {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                    QStringLiteral("-i"), input, QStringLiteral("-t"), QStringLiteral("2"), QStringLiteral("-c"),
                    QStringLiteral("copy"), clip}))
        kvbench::unfinished(QStringLiteral("cannot cut a two-second clip of ") + input);

    kv::AVAudioExtractionService service(work.path());
    const auto whole = pairOn(service, ffmpegProgram, input, output, work.filePath(QStringLiteral("ffmpeg.wav")));
    const auto fixed = pairOn(service, ffmpegProgram, clip, work.filePath(QStringLiteral("clip-ours.wav")),
                              work.filePath(QStringLiteral("clip-ffmpeg.wav")));
    kvbench::interleave(rounds, {&whole->ours, &whole->ffmpeg, &fixed->ours, &fixed->ffmpeg});

    const QByteArray pcm = samePcm(*whole, QStringLiteral("whole file"));
    const QByteArray clipPcm = samePcm(*fixed, QStringLiteral("two-second clip"));
    const double seconds = pcm.size() / 2 / 16000.0;
    const double clipSeconds = clipPcm.size() / 2 / 16000.0;
    kvbench::check(seconds > clipSeconds, QStringLiteral("the input is no longer than its two-second clip"));

    kvbench::Report report;
    report.line(QStringLiteral("input            %1 (%2 MB)").arg(input).arg(QFileInfo(input).size() / 1e6, 0, 'f', 1));
    report.line(QStringLiteral("audio            %1 s (%2 samples), PCM identical to ffmpeg's; %3 rounds, in turn")
                    .arg(seconds, 0, 'f', 2)
                    .arg(pcm.size() / 2)
                    .arg(rounds));
    report.line(QStringLiteral("whole file:"));
    report.row(QStringLiteral("kelvarion"), whole->ours.figures(), "ms", 1);
    report.row(QStringLiteral("ffmpeg command"), whole->ffmpeg.figures(), "ms", 1);
    report.ratioLine(QStringLiteral("ours / ffmpeg"), whole->ours.figures(), whole->ffmpeg.figures());
    report.line(QStringLiteral("fixed cost: the first %1 s of it (opening, probing; ffmpeg's process start)")
                    .arg(clipSeconds, 0, 'f', 2));
    report.row(QStringLiteral("kelvarion"), fixed->ours.figures(), "ms", 1);
    report.row(QStringLiteral("ffmpeg command"), fixed->ffmpeg.figures(), "ms", 1);
    report.ratioLine(QStringLiteral("ours / ffmpeg"), fixed->ours.figures(), fixed->ffmpeg.figures());
    report.line(QStringLiteral("beyond the fixed cost, per second of audio (each round: whole file - clip)"));
    const kvbench::Figures oursRate = kvbench::figuresOf(beyondFixed(whole->ours, fixed->ours, seconds - clipSeconds));
    const kvbench::Figures ffmpegRate =
        kvbench::figuresOf(beyondFixed(whole->ffmpeg, fixed->ffmpeg, seconds - clipSeconds));
    report.row(QStringLiteral("kelvarion"), oursRate, "ms/s", 3);
    report.row(QStringLiteral("ffmpeg command"), ffmpegRate, "ms/s", 3);
    report.ratioLine(QStringLiteral("ours / ffmpeg"), oursRate, ffmpegRate);
    report.print();
    return 0;
}
