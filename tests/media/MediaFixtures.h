#pragma once

#include <QByteArray>
#include <QFuture>
#include <QTest>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Media fixtures made at test time with the ffmpeg tool (lavfi sources) or written directly.
namespace kvtest {

// Runs the ffmpeg tool quietly; false (with its error output in `error`) when it fails.
bool runFfmpeg(const QStringList &arguments, QString *error = nullptr);

// An MP4 with a test-pattern video and a stereo 44.1 kHz AAC sine tone.
QString makeVideoWithAudio(const QString &dir, double seconds, const QString &name = QStringLiteral("with_audio.mp4"));
// An MP4 of `seconds` of video whose sine tone starts `offset` seconds in (made with -itsoffset).
QString makeVideoWithLateAudio(const QString &dir, double seconds, double offset);
// A Matroska audio file: a tone of `before` seconds, a gap of `gap` seconds in its
// timestamps, then `after` seconds of tone.
QString makeAudioWithGap(const QString &dir, double before, double gap, double after);
// Two transport-stream recordings joined byte for byte (as `cat a.ts b.ts` does): `seconds` of a
// 440 Hz tone, then `seconds` of an 880 Hz tone whose timestamps restart (`secondOffset` 0) or
// jump ahead by `secondOffset` seconds.
QString makeJoinedTransportStream(const QString &dir, double seconds, double secondOffset);
// `parts` one-second AAC tones (MP4), alternately 440 and 880 Hz, joined without re-encoding
// by the ffmpeg tool's concat demuxer: each part's encoder priming overlaps the end of the part
// before it by 1024 samples in the joined timestamps.
QString makeJoinedAacParts(const QString &dir, int parts);
// A video of `videoSeconds` whose tone stops after `audioSeconds` (`extension` picks the container).
QString makeVideoWithShortAudio(const QString &dir, double videoSeconds, double audioSeconds, const QString &extension);
// Frequency (Hz) of a pure tone in samples [first, first + count) of 16 kHz PCM, from its zero crossings.
double toneFrequency(const QByteArray &pcm, qint64 first, qint64 count);
// Index of the first sample of a 16-bit PCM block whose magnitude reaches `threshold`; -1 if none.
qint64 firstLoudSample(const QByteArray &pcm, int threshold = 1000);
// Length in samples of the longest run whose magnitude stays below `threshold`.
qint64 longestQuietRun(const QByteArray &pcm, int threshold = 100);
// An MP4 with video only.
QString makeVideoWithoutAudio(const QString &dir, double seconds = 1);
// What the ffmpeg tool makes of `input` at 16 kHz, mono, s16le.
QString makeReferenceWav(const QString &input, const QString &output);
// Makes the reference WAV of `input` and returns the reasons the ffmpeg tool gave for each
// packet its decoder rejected on the way ("Invalid data found when processing input", ...);
// `made` says whether it wrote the WAV.
QStringList referenceDecodeErrors(const QString &input, const QString &output, bool *made);

// Damages the payload of audio packet `index` (of `size` bytes) in place.
using PacketDamage = std::function<void(char *packet, qint64 size, qint64 index)>;
// A mono 44.1 kHz AAC tone of `seconds` in an MP4 named `name`, whose audio packets were then
// damaged by `damage`: the container stays intact, so every packet still reaches the decoder.
QString makeDamagedAac(const QString &dir, const QString &name, double seconds, const PacketDamage &damage);
// Seconds of 16 kHz PCM that carry sound: 10 ms windows whose peak reaches `threshold`.
double soundingSeconds(const QByteArray &pcm, int threshold = 1000);

// The sample data of a WAV file (empty when it is not one).
QByteArray pcmOf(const QString &wavPath);
// Writes a pipeline-format WAV holding `samples`.
bool writeWav(const QString &path, const QList<qint16> &samples);
// A pipeline-format WAV of `count` samples whose sample i has the value (i mod 65536) as int16.
bool writeRampWav(const QString &path, qint64 count);
inline qint16 rampSample(qint64 i)
{
    return qint16(quint16(i & 0xFFFF));
}

// The whisper-cli the build copied into its resources folder; empty when it was not built.
QString builtWhisperCli();
// Makes `folder` a recognizer resources folder: the built whisper-cli and `model` (linked), or a
// generated test model when no model is given. False, with the reason in `error`, when it cannot.
bool makeRecognizerResources(const QString &folder, QString *error, const QString &model = {});

// Names of the files and folders directly inside `dir`.
QStringList entriesIn(const QString &dir);

// The result of `future`, processing events meanwhile; `onTimeout` if it takes over a minute.
template <typename T> T waitFor(QFuture<T> future, T onTimeout)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 60000))
        return onTimeout;
    return future.result();
}

} // namespace kvtest
