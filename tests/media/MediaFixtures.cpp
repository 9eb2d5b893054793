/*
 * Test media is synthesised by running the ffmpeg tool as a child process, and decoded 16-bit PCM
 * is then measured to see what a pipeline made of it. The makers build a path in the caller's
 * folder, pass an argument list to runFfmpeg and return that path, or an empty string on failure.
 * File names are mostly fixed, so a second call in the same folder replaces the earlier fixture.
 * The measuring functions share no state: they read the bytes as native qint16, and those that
 * give seconds or hertz assume 16 kHz mono. WAV files go through kv::wav, and a recognizer folder
 * is put together from links or a generated model.
 */
#include "MediaFixtures.h"
#include "GgmlTestModel.h"

#include <algorithm>
#include <cstdlib>

#include "media/WavFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace kvtest {

// Blocks the calling thread for up to two minutes. The -y flag lets a fixture overwrite one of the
// same name, and -nostdin keeps ffmpeg from waiting on input that would never come.
bool runFfmpeg(const QStringList &arguments, QString *error)
{
    QProcess ffmpeg;
    ffmpeg.start(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
                 QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                             QStringLiteral("-y")}
                     + arguments);
    // The order matters: exit status and code mean something only once the process has finished.
    // waitForFinished is also false when the program could not be started, so a missing ffmpeg
    // ends up here as well as a timeout.
    const bool ok =
        ffmpeg.waitForFinished(120000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
    // The tool's own messages come first; errorString adds Qt's reason, which is the only useful
    // text when the process never ran. `error` is left untouched on success.
    if (!ok && error)
        *error = QString::fromUtf8(ffmpeg.readAllStandardError()) + ffmpeg.errorString();
    return ok;
}

// Gives ffmpeg two generated inputs, which it muxes into one file. The sine source is mono, so -ac
// 2 is what makes the track stereo. For 2 seconds this yields 20 frames and 88200 samples per
// channel, before the encoder adds its padding.
QString makeVideoWithAudio(const QString &dir, double seconds, const QString &name)
{
    const QString path = dir + QLatin1Char('/') + name;
    const QString t = QString::number(seconds);
    const bool ok = runFfmpeg({QStringLiteral("-f"),
                               QStringLiteral("lavfi"),
                               QStringLiteral("-i"),
                               QStringLiteral("testsrc=size=160x120:rate=10:duration=") + t,
                               QStringLiteral("-f"),
                               QStringLiteral("lavfi"),
                               QStringLiteral("-i"),
                               QStringLiteral("sine=frequency=440:sample_rate=44100:duration=") + t,
                               QStringLiteral("-pix_fmt"),
                               QStringLiteral("yuv420p"),
                               QStringLiteral("-c:v"),
                               QStringLiteral("libx264"),
                               QStringLiteral("-preset"),
                               QStringLiteral("ultrafast"),
                               QStringLiteral("-c:a"),
                               QStringLiteral("aac"),
                               QStringLiteral("-ac"),
                               QStringLiteral("2"),
                               QStringLiteral("-ar"),
                               QStringLiteral("44100"),
                               path});
    return ok ? path : QString();
}

// -itsoffset applies only to the input that follows it, so it has to stand between the two inputs
// to shift the tone and not the picture. The tone is shortened by the same amount: 5 seconds with
// an offset of 2 gives a 3-second tone from 2 to 5. `offset` must be below `seconds` to leave a
// positive duration.
QString makeVideoWithLateAudio(const QString &dir, double seconds, double offset)
{
    const QString path = dir + QStringLiteral("/late_audio.mp4");
    const bool ok =
        runFfmpeg({QStringLiteral("-f"),
                   QStringLiteral("lavfi"),
                   QStringLiteral("-i"),
                   QStringLiteral("testsrc=size=160x120:rate=10:duration=") + QString::number(seconds),
                   QStringLiteral("-itsoffset"),
                   QString::number(offset),
                   QStringLiteral("-f"),
                   QStringLiteral("lavfi"),
                   QStringLiteral("-i"),
                   QStringLiteral("sine=frequency=440:sample_rate=44100:duration=") + QString::number(seconds - offset),
                   QStringLiteral("-map"),
                   QStringLiteral("0:v"),
                   QStringLiteral("-map"),
                   QStringLiteral("1:a"),
                   QStringLiteral("-pix_fmt"),
                   QStringLiteral("yuv420p"),
                   QStringLiteral("-c:v"),
                   QStringLiteral("libx264"),
                   QStringLiteral("-preset"),
                   QStringLiteral("ultrafast"),
                   QStringLiteral("-c:a"),
                   QStringLiteral("aac"),
                   path});
    return ok ? path : QString();
}

QString makeAudioWithGap(const QString &dir, double before, double gap, double after)
{
    const QString path = dir + QStringLiteral("/gap.mkv");
    // One continuous tone is generated and only its timestamps are moved; no silent samples are
    // inserted. With before 2, gap 3 and after 1, the tone lasts 3 seconds and a frame at 2.0 is
    // restamped to 5.0. Dividing by TB turns seconds into timestamp units, and the inner quotes
    // keep the commas from being read as filter separators. T is a frame's start, so the cut falls
    // on a frame boundary.
    const QString filter =
        QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1,asetpts='if(gte(T,%2),PTS+%3/TB,PTS)'")
            .arg(before + after)
            .arg(before)
            .arg(gap);
    const bool ok = runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), filter,
                               QStringLiteral("-c:a"), QStringLiteral("aac"), path});
    return ok ? path : QString();
}

QString makeJoinedTransportStream(const QString &dir, double seconds, double secondOffset)
{
    // Each part is a separate ffmpeg run with its own clock, so the timestamps do not continue
    // from one part to the next. -output_ts_offset shifts video and audio of a part together.
    const auto part = [&](const QString &name, int frequency, double offset) {
        const QString path = dir + QLatin1Char('/') + name;
        const QString t = QString::number(seconds);
        const bool ok = runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                   QStringLiteral("testsrc=size=160x120:rate=10:duration=") + t, QStringLiteral("-f"),
                                   QStringLiteral("lavfi"), QStringLiteral("-i"),
                                   QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=").arg(frequency) + t,
                                   QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:v"),
                                   QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                                   QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-output_ts_offset"),
                                   QString::number(offset), path});
        QFile file(path);
        // The condition groups as (ok && open): a failed run and an unreadable file both give an
        // empty array, which the caller below treats as failure.
        return ok && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray first = part(QStringLiteral("part_a.ts"), 440, 0);
    const QByteArray second = part(QStringLiteral("part_b.ts"), 880, secondOffset);
    // The offset is part of the name, so joined files with different offsets can live in one
    // folder, while the two part files are overwritten by each call.
    const QString path = dir + QStringLiteral("/joined_%1.ts").arg(secondOffset);
    QFile joined(path);
    // The output is opened only once both parts hold data, so a failed part leaves no new joined
    // file behind.
    if (first.isEmpty() || second.isEmpty() || !joined.open(QIODevice::WriteOnly)
        || joined.write(first + second) != first.size() + second.size())
        return {};
    return path;
}

// Every part is encoded on its own and the join uses -c copy, so the priming samples of each
// encoder run survive into the result. Encoding one long tone would not produce them.
QString makeJoinedAacParts(const QString &dir, int parts)
{
    QByteArray list;
    for (int k = 0; k < parts; ++k) {
        const QString part = dir + QStringLiteral("/part_%1.m4a").arg(k);
        if (!runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("sine=frequency=%1:sample_rate=48000:duration=1").arg(k % 2 ? 880 : 440),
                        QStringLiteral("-c:a"), QStringLiteral("aac"), part}))
            return {};
        list += "file '" + QFile::encodeName(part) + "'\n";
    }
    const QString listPath = dir + QStringLiteral("/parts.txt");
    QFile listFile(listPath);
    if (!listFile.open(QIODevice::WriteOnly) || listFile.write(list) != list.size())
        return {};
    // Closing flushes the list to disk; ffmpeg opens it by name in another process and could
    // otherwise read an empty file.
    listFile.close();
    const QString path = dir + QStringLiteral("/joined_parts.m4a");
    // -safe 0 is needed because the concat demuxer by default refuses list entries such as
    // absolute paths.
    const bool ok =
        runFfmpeg({QStringLiteral("-f"), QStringLiteral("concat"), QStringLiteral("-safe"), QStringLiteral("0"),
                   QStringLiteral("-i"), listPath, QStringLiteral("-c"), QStringLiteral("copy"), path});
    return ok ? path : QString();
}

// Without -shortest, ffmpeg writes until the longer input ends, so the picture carries on after
// the tone. ffmpeg derives the container from the file name's extension.
QString makeVideoWithShortAudio(const QString &dir, double videoSeconds, double audioSeconds, const QString &extension)
{
    const QString path = dir + QStringLiteral("/short_audio.") + extension;
    const bool ok = runFfmpeg(
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("testsrc=size=160x120:rate=10:duration=") + QString::number(videoSeconds), QStringLiteral("-f"),
         QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("sine=frequency=440:sample_rate=44100:duration=") + QString::number(audioSeconds),
         QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
         QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-c:a"), QStringLiteral("aac"), path});
    return ok ? path : QString();
}

// A pure tone changes sign twice per period, hence the division by 2. One second of 440 Hz has
// about 880 crossings: 880 / 2 * 16000 / 16000 = 440. Over that span one crossing more or less
// moves the result by 0.5 Hz, so short ranges are coarser. `first` must not be negative; a range
// that starts at or past the end gives 0.
double toneFrequency(const QByteArray &pcm, qint64 first, qint64 count)
{
    const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    // Halving the size turns bytes into samples, and the clamp lets a caller ask for more than the
    // block holds.
    const qint64 end = std::min<qint64>(first + count, pcm.size() / 2);
    qint64 crossings = 0;
    for (qint64 i = first + 1; i < end; ++i)
        crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    return end > first ? crossings / 2.0 * 16000.0 / double(end - first) : 0;
}

qint64 firstLoudSample(const QByteArray &pcm, int threshold)
{
    const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    for (qint64 i = 0; i < pcm.size() / 2; ++i) {
        // The magnitude is taken as int because that of -32768 does not fit in qint16.
        if (std::abs(int(samples[i])) >= threshold)
            return i;
    }
    return -1;
}

qint64 longestQuietRun(const QByteArray &pcm, int threshold)
{
    const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    qint64 longest = 0, run = 0;
    for (qint64 i = 0; i < pcm.size() / 2; ++i) {
        // A sample exactly at the threshold is loud and ends the run, as in firstLoudSample. With
        // threshold 100, magnitudes 5, 200, 3, 4, 99 give runs 1, 0, 1, 2, 3 and the result 3. A
        // block that is quiet throughout returns its whole length.
        run = std::abs(int(samples[i])) < threshold ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

QString makeVideoWithoutAudio(const QString &dir, double seconds)
{
    const QString path = dir + QStringLiteral("/no_audio.mp4");
    const bool ok =
        runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("testsrc=size=160x120:rate=10:duration=") + QString::number(seconds),
                   QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:v"),
                   QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"), path});
    return ok ? path : QString();
}

// The output format is the one toneFrequency and soundingSeconds assume, so their results hold for
// this WAV's sample data.
QString makeReferenceWav(const QString &input, const QString &output)
{
    const bool ok = runFfmpeg({QStringLiteral("-i"), input, QStringLiteral("-vn"), QStringLiteral("-ar"),
                               QStringLiteral("16000"), QStringLiteral("-ac"), QStringLiteral("1"),
                               QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), output});
    return ok ? output : QString();
}

// Starts ffmpeg itself because runFfmpeg passes on error output only when the run fails, while
// ffmpeg can skip rejected packets and still exit with 0. `made` is written unconditionally and
// must not be null.
QStringList referenceDecodeErrors(const QString &input, const QString &output, bool *made)
{
    QProcess ffmpeg;
    ffmpeg.start(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
                 {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                  QStringLiteral("-i"), input, QStringLiteral("-vn"), QStringLiteral("-ar"), QStringLiteral("16000"),
                  QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"),
                  output});
    *made = ffmpeg.waitForFinished(120000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
    // Only complaints about the input's first stream count, so the audio has to be stream 0, as it
    // is in the audio-only files of makeDamagedAac. The match is on ffmpeg's exact wording; any
    // other line is dropped.
    const QString marker = QStringLiteral("Error while decoding stream #0:0: ");
    QStringList reasons;
    for (const QString &line : QString::fromUtf8(ffmpeg.readAllStandardError()).split(QLatin1Char('\n'))) {
        if (line.startsWith(marker))
            reasons.append(line.mid(marker.size()).trimmed());
    }
    return reasons;
}

QString makeDamagedAac(const QString &dir, const QString &name, double seconds, const PacketDamage &damage)
{
    const QString path = dir + QLatin1Char('/') + name;
    if (!runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("sine=frequency=440:sample_rate=44100:duration=") + QString::number(seconds),
                    QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-c:a"), QStringLiteral("aac"), path}))
        return {};
    // Where each audio packet lies in the file, as "size=N" and "pos=N" lines.
    QProcess ffprobe;
    ffprobe.start(QStandardPaths::findExecutable(QStringLiteral("ffprobe")),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                   QStringLiteral("a:0"), QStringLiteral("-show_entries"), QStringLiteral("packet=pos,size"),
                   QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1"), path});
    if (!ffprobe.waitForFinished(60000) || ffprobe.exitStatus() != QProcess::NormalExit || ffprobe.exitCode() != 0)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return {};
    QByteArray bytes = file.readAll();
    // -1 means not yet seen. The two values of a packet arrive on separate lines, in either order,
    // and `index` counts only complete pairs.
    qint64 size = -1, pos = -1, index = 0;
    for (const QByteArray &line : ffprobe.readAllStandardOutput().split('\n')) {
        if (line.startsWith("size="))
            size = line.mid(5).toLongLong();
        else if (line.startsWith("pos="))
            pos = line.mid(4).toLongLong();
        if (size <= 0 || pos < 0)
            continue;
        if (pos + size > bytes.size())
            return {};
        // For size=200 and pos=48 on the first packet, the callback gets 200 bytes starting at
        // byte 48 and index 0. It must stay within them: neighbouring bytes may belong to another
        // packet or to the container's tables.
        damage(bytes.data() + pos, size, index++);
        // Both are cleared so that the next packet cannot be paired with a value left from this
        // one.
        size = pos = -1;
    }
    // Reading left the position at the end, so without the seek the damaged copy would be appended
    // instead of replacing the original. No packets at all counts as failure, since nothing would
    // have been damaged.
    if (index == 0 || !file.seek(0) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

double soundingSeconds(const QByteArray &pcm, int threshold)
{
    const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    // 160 samples are 10 ms at 16 kHz. A 440 Hz period is about 36 samples, so each window within
    // a tone contains its peaks although single samples pass through zero. One loud sample counts
    // its whole window, and a last partial window is ignored: 50 sounding windows give 50 * 160 /
    // 16000 = 0.5 seconds.
    constexpr qint64 window = 160;
    qint64 sounding = 0;
    for (qint64 start = 0; start + window <= pcm.size() / 2; start += window) {
        const qint16 *w = samples + start;
        sounding += std::any_of(w, w + window, [threshold](qint16 s) { return std::abs(int(s)) >= threshold; });
    }
    return double(sounding * window) / 16000.0;
}

QByteArray pcmOf(const QString &wavPath)
{
    return kv::wav::readSampleData(wavPath);
}

bool writeWav(const QString &path, const QList<qint16> &samples)
{
    kv::wav::Writer writer(path);
    // The steps run in this order and stop at the first failure. The length is passed in bytes, so
    // three samples are written as 6.
    return writer.open()
        && writer.write(reinterpret_cast<const char *>(samples.constData()), samples.size() * qint64(sizeof(qint16)))
        && writer.finish();
}

bool writeRampWav(const QString &path, qint64 count)
{
    kv::wav::Writer writer(path);
    if (!writer.open())
        return false;
    QList<qint16> block;
    // The step is the size of the block just written, read before the next clear. A count of 70000
    // gives blocks of 65536 and 4464. `j` is the absolute index, so the ramp continues across
    // blocks, and a long file never needs more than one block in memory.
    for (qint64 i = 0; i < count; i += block.size()) {
        block.clear();
        for (qint64 j = i; j < qMin(count, i + 65536); ++j)
            block.append(rampSample(j));
        if (!writer.write(reinterpret_cast<const char *>(block.constData()), block.size() * qint64(sizeof(qint16))))
            return false;
    }
    return writer.finish();
}

QStringList entriesIn(const QString &dir)
{
    // Without QDir::Hidden in the filter, names starting with a dot are not listed on Unix.
    return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
}

QString builtWhisperCli()
{
#ifdef KELVARION_WHISPER_CLI
    // The macro has to expand to a string literal. The path is fixed at compile time and is not
    // checked for existence here.
    return QStringLiteral(KELVARION_WHISPER_CLI);
#else
    return {};
#endif
}

// Works in steps without undoing earlier ones, so a failure at the model can leave the folder with
// whisper-cli already linked. `error` may be null.
bool makeRecognizerResources(const QString &folder, QString *error, const QString &model)
{
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    const QString whisperCli = builtWhisperCli();
    if (whisperCli.isEmpty())
        return fail(QStringLiteral("whisper-cli has not been built: run scripts/setup"));
    // mkpath accepts a folder that exists, but QFile::link fails when the link's name is taken, so
    // a folder can be prepared this way only once.
    if (!QDir().mkpath(folder) || !QFile::link(whisperCli, folder + QStringLiteral("/whisper-cli")))
        return fail(QStringLiteral("cannot place whisper-cli in ") + folder);
    // The model gets this name whatever its real size, including the tiny generated one.
    const QString target = folder + QStringLiteral("/ggml-small.bin");
    if (!model.isEmpty()) {
        // A relative link target would be resolved from the link's own folder, not the working
        // directory, so the path is made absolute first.
        if (!QFile::link(QFileInfo(model).absoluteFilePath(), target))
            return fail(QStringLiteral("cannot place the model ") + model);
        return true;
    }
    std::string reason;
    if (!writeGgmlTestModel(target.toStdString(), &reason))
        return fail(QStringLiteral("cannot write the test model: ") + QString::fromStdString(reason));
    return true;
}

} // namespace kvtest
