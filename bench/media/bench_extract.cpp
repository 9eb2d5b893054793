// kelvarion_bench_extract IN OUT.wav [ROUNDS=7]
// Runs the application's audio extraction on IN and the ffmpeg command that does the same,
// taking turns, keeps our last WAV as OUT.wav and checks that its PCM equals ffmpeg's. The
// headline is the cost per second of audio: the slope between IN and its first fifth (cut
// from it without re-encoding), taken each round, so the fixed cost of a run (opening and
// probing; for ffmpeg its process start) cancels out. The same slope is printed for the CPU
// time each side spends (all threads of ours; the ffmpeg process). The whole-file times and
// the fixed cost follow. A run that fails, or PCM that differs from ffmpeg's, ends the
// benchmark without figures, with the reason and a non-zero exit status, and leaves no work
// folder behind. Prints figures only.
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

#include <sys/resource.h>

namespace {

double cpuMs(int who)
{
    rusage usage = {};
    getrusage(who, &usage);
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Runs ffmpeg with `arguments` to its end; true when it exited normally with status 0.
bool runFfmpeg(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    process.waitForFinished(-1);
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// One side on one input: its wall times (the series) and CPU times, round by round.
struct Side
{
    kvbench::Series wall;
    std::vector<double> cpu;
    QString wav;
};

// Our extraction and the ffmpeg command on one input, in turn; each keeps its WAV.
struct Pair
{
    Side ours;
    Side ffmpeg;
};

std::unique_ptr<Pair> pairOn(kv::AVAudioExtractionService &service, const QString &ffmpegProgram, const QString &input,
                             const QString &oursWav, const QString &ffmpegWav)
{
    auto pair = std::make_unique<Pair>(Pair{
        {kvbench::Series{QStringLiteral("kelvarion on ") + QFileInfo(input).fileName(), nullptr}, {}, oursWav},
        {kvbench::Series{QStringLiteral("ffmpeg command on ") + QFileInfo(input).fileName(), nullptr}, {}, ffmpegWav}});
    Pair *p = pair.get();
    p->ours.wall.run = [&service, input, p]() -> std::optional<double> {
        kvbench::QuietLog quiet;
        std::optional<kv::AudioExtractionResult> result;
        const double cpuBefore = cpuMs(RUSAGE_SELF);
        const double ms =
            kvbench::timeMs([&] { result = kvbench::waitForResult(service.extractAudio(input, nullptr, nullptr)); });
        p->ours.cpu.push_back(cpuMs(RUSAGE_SELF) - cpuBefore);
        if (!result->ok()) {
            p->ours.wall.failure = result->error().description();
            return std::nullopt;
        }
        QFile::remove(p->ours.wav);
        if (!QFile::rename(result->value(), p->ours.wav))
            return std::nullopt;
        return ms;
    };
    p->ffmpeg.wall.run = [ffmpegProgram, input, p]() -> std::optional<double> {
        bool ok = false;
        const double cpuBefore = cpuMs(RUSAGE_CHILDREN);
        const double ms = kvbench::timeMs([&] {
            ok = runFfmpeg(ffmpegProgram,
                           {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                            QStringLiteral("-y"), QStringLiteral("-i"), input, QStringLiteral("-vn"),
                            QStringLiteral("-ar"), QStringLiteral("16000"), QStringLiteral("-ac"), QStringLiteral("1"),
                            QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), p->ffmpeg.wav});
        });
        p->ffmpeg.cpu.push_back(cpuMs(RUSAGE_CHILDREN) - cpuBefore);
        if (!ok)
            p->ffmpeg.wall.failure = QStringLiteral("ffmpeg ended with an error");
        return ok ? std::optional<double>(ms) : std::nullopt;
    };
    return pair;
}

// The PCM of both WAVs, which must be the same samples.
QByteArray samePcm(const Pair &pair, const QString &what)
{
    const QByteArray ours = kv::wav::readSampleData(pair.ours.wav);
    const QByteArray theirs = kv::wav::readSampleData(pair.ffmpeg.wav);
    kvbench::check(!ours.isEmpty() && ours == theirs,
                   QStringLiteral("%1: our PCM differs from ffmpeg's (samples: ours %2, ffmpeg %3)")
                       .arg(what)
                       .arg(ours.size() / 2)
                       .arg(theirs.size() / 2));
    return ours;
}

// Per round, the cost per second of audio between the two lengths.
kvbench::Figures slope(const std::vector<double> &whole, const std::vector<double> &part, double extraSeconds)
{
    std::vector<double> perSecond;
    for (size_t i = 0; i < whole.size() && i < part.size(); ++i)
        perSecond.push_back((whole[i] - part[i]) / extraSeconds);
    return kvbench::figuresOf(perSecond);
}

// Per round, what a run costs before its first second of audio: the part's time less its
// audio at the round's own rate.
kvbench::Figures intercept(const std::vector<double> &whole, const std::vector<double> &part, double wholeSeconds,
                           double partSeconds)
{
    std::vector<double> fixed;
    for (size_t i = 0; i < whole.size() && i < part.size(); ++i)
        fixed.push_back(part[i] - (whole[i] - part[i]) / (wholeSeconds - partSeconds) * partSeconds);
    return kvbench::figuresOf(fixed);
}

// The codec of the input's first audio stream, as ffprobe names it; empty when unknown.
QString audioCodec(const QString &input)
{
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    if (ffprobe.isEmpty())
        return {};
    QProcess probe;
    probe.setStandardInputFile(QProcess::nullDevice());
    probe.start(ffprobe,
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                 QStringLiteral("a:0"), QStringLiteral("-show_entries"), QStringLiteral("stream=codec_name"),
                 QStringLiteral("-of"), QStringLiteral("csv=p=0"), input});
    probe.waitForFinished(-1);
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: kelvarion_bench_extract IN OUT.wav [ROUNDS=7]\n");
        return 2;
    }
    const QString input = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QString output = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
    QTemporaryDir work(QFileInfo(output).absolutePath() + QStringLiteral("/.kelvarion-bench-XXXXXX"));
    if (!work.isValid())
        kvbench::unfinished(QStringLiteral("cannot make a work folder beside ") + output);
    kvbench::removeAtExit(work.path());
    const QString ffmpegProgram = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpegProgram.isEmpty())
        kvbench::unfinished(QStringLiteral("no ffmpeg on the PATH"));

    kv::AVAudioExtractionService service(work.path());
    const auto whole = pairOn(service, ffmpegProgram, input, output, work.filePath(QStringLiteral("ffmpeg.wav")));
    // Once each, unmeasured: the input's length, the file in the page cache for both sides, and
    // FFmpeg's libraries loaded into our process (the application loads them once, after its
    // window has drawn).
    const bool oursRan = whole->ours.wall.run().has_value();
    kvbench::check(oursRan,
                   QStringLiteral("our extraction of ") + input + QStringLiteral(": ") + whole->ours.wall.failure);
    const bool ffmpegRan = whole->ffmpeg.wall.run().has_value();
    kvbench::check(ffmpegRan, QStringLiteral("the ffmpeg command on ") + input);
    const double inputSeconds = kv::wav::readSampleData(output).size() / 2 / 16000.0;
    kvbench::check(inputSeconds >= 10, QStringLiteral("the input holds less than 10 s of audio"));

    // The first fifth of the input, in its own container, its streams copied as they are. A
    // copied FLAC stream keeps the whole file's length in its header, which the extraction
    // rightly refuses as a file cut short: FLAC is encoded again (losslessly) with its true length.
    const QString part = work.filePath(QStringLiteral("part.") + QFileInfo(input).suffix());
    const QStringList codecs = audioCodec(input) == QLatin1String("flac")
        ? QStringList{QStringLiteral("-c:v"), QStringLiteral("copy"), QStringLiteral("-c:a"), QStringLiteral("flac")}
        : QStringList{QStringLiteral("-c"), QStringLiteral("copy")};
    if (!runFfmpeg(ffmpegProgram,
                   QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                               QStringLiteral("-y"), QStringLiteral("-i"), input, QStringLiteral("-t"),
                               QString::number(inputSeconds / 5, 'f', 3)}
                       + codecs + QStringList{part}))
        kvbench::unfinished(QStringLiteral("cannot cut the first fifth of ") + input);
    const auto fifth = pairOn(service, ffmpegProgram, part, work.filePath(QStringLiteral("part-ours.wav")),
                              work.filePath(QStringLiteral("part-ffmpeg.wav")));
    whole->ours.cpu.clear();
    whole->ffmpeg.cpu.clear();
    kvbench::interleave(rounds, {&whole->ours.wall, &whole->ffmpeg.wall, &fifth->ours.wall, &fifth->ffmpeg.wall});

    const QByteArray pcm = samePcm(*whole, QStringLiteral("whole file"));
    const QByteArray partPcm = samePcm(*fifth, QStringLiteral("first fifth"));
    const double seconds = pcm.size() / 2 / 16000.0;
    const double partSeconds = partPcm.size() / 2 / 16000.0;
    kvbench::check(seconds > partSeconds * 2, QStringLiteral("the first fifth is not much shorter than the input"));

    const auto rate = [&](const Side &w, const Side &f, bool cpu) {
        return cpu ? slope(w.cpu, f.cpu, seconds - partSeconds)
                   : slope(w.wall.samples, f.wall.samples, seconds - partSeconds);
    };
    kvbench::Report report;
    report.line(QStringLiteral("input            %1 (%2 MB)").arg(input).arg(QFileInfo(input).size() / 1e6, 0, 'f', 1));
    report.line(QStringLiteral("audio            %1 s (%2 samples), PCM identical to ffmpeg's; %3 rounds, in turn")
                    .arg(seconds, 0, 'f', 2)
                    .arg(pcm.size() / 2)
                    .arg(rounds));
    report.line(QStringLiteral("per second of audio (each round: (whole file - first %1 s) / %2 s)")
                    .arg(partSeconds, 0, 'f', 2)
                    .arg(seconds - partSeconds, 0, 'f', 2));
    const kvbench::Figures oursRate = rate(whole->ours, fifth->ours, false);
    const kvbench::Figures ffmpegRate = rate(whole->ffmpeg, fifth->ffmpeg, false);
    report.row(QStringLiteral("kelvarion, wall"), oursRate, "ms/s", 3);
    report.row(QStringLiteral("ffmpeg command, wall"), ffmpegRate, "ms/s", 3);
    report.ratioLine(QStringLiteral("ours / ffmpeg, wall"), oursRate, ffmpegRate);
    const kvbench::Figures oursCpu = rate(whole->ours, fifth->ours, true);
    const kvbench::Figures ffmpegCpu = rate(whole->ffmpeg, fifth->ffmpeg, true);
    report.row(QStringLiteral("kelvarion, CPU (every thread)"), oursCpu, "ms/s", 3);
    report.row(QStringLiteral("ffmpeg command, CPU"), ffmpegCpu, "ms/s", 3);
    report.ratioLine(QStringLiteral("ours / ffmpeg, CPU"), oursCpu, ffmpegCpu);
    report.line(QStringLiteral("whole file:"));
    report.row(QStringLiteral("kelvarion"), whole->ours.wall.figures(), "ms", 1);
    report.row(QStringLiteral("ffmpeg command"), whole->ffmpeg.wall.figures(), "ms", 1);
    report.ratioLine(QStringLiteral("ours / ffmpeg"), whole->ours.wall.figures(), whole->ffmpeg.wall.figures());
    report.line(
        QStringLiteral("fixed cost of a run (opening, probing; ffmpeg's process start), each round's intercept"));
    const kvbench::Figures oursFixed =
        intercept(whole->ours.wall.samples, fifth->ours.wall.samples, seconds, partSeconds);
    const kvbench::Figures ffmpegFixed =
        intercept(whole->ffmpeg.wall.samples, fifth->ffmpeg.wall.samples, seconds, partSeconds);
    report.row(QStringLiteral("kelvarion"), oursFixed, "ms", 1);
    report.row(QStringLiteral("ffmpeg command"), ffmpegFixed, "ms", 1);
    report.ratioLine(QStringLiteral("ours / ffmpeg"), oursFixed, ffmpegFixed);
    report.print();
    return 0;
}
