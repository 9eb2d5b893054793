#pragma once

// Shared by the benchmarks that run the recognizer: the model they use (a file, or a
// generated one of a named size), and the baseline that starts from the video as ours does
// (the ffmpeg command makes the WAV, one whisper-cli run reads all of it).

#include "BenchFigures.h"
#include "GgmlTestModel.h"
#include "MediaFixtures.h"

#include "media/LocalWhisperTranscriptionService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <optional>

namespace kvbench {

// The model `argument` names: a file, or "tiny", "base" or "small" for a generated one with
// that size's layout (random weights: its text is meaningless, its compute is the real
// size's) written into `dir`; empty for the tiny test model. Ends the benchmark when it
// cannot be had.
inline QString modelFor(const QString &argument, const QString &dir)
{
    if (const auto size = kvtest::ggmlModelSizeNamed(argument.toStdString())) {
        const QString generated = dir + QStringLiteral("/generated-%1.bin").arg(argument);
        std::string error;
        if (!kvtest::writeGgmlTestModel(generated.toStdString(), &error, *size))
            unfinished(QString::fromStdString(error));
        return generated;
    }
    if (!argument.isEmpty() && !QFileInfo(argument).isFile())
        unfinished(QStringLiteral("no model file ") + argument);
    return argument;
}

// What a model argument is called in the output.
inline QString modelName(const QString &argument)
{
    return argument.isEmpty() ? QStringLiteral("generated tiny") : QFileInfo(argument).fileName();
}

// A resources folder holding whisper-cli and `model` (empty: the tiny test model).
inline void placeRecognizer(const QString &resources, const QString &model)
{
    QString error;
    if (!kvtest::makeRecognizerResources(resources, &error, model))
        unfinished(error);
}

// A program run to its end; its wall time, or nothing when it did not exit with status 0.
struct ProgramRun
{
    double wallMs = 0;
    QByteArray standardError;
};

inline std::optional<ProgramRun> runProgram(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return ProgramRun{double(timer.nsecsElapsed()) / 1e6, process.readAllStandardError()};
}

// Whether whisper-cli wrote a JSON file for `outputBase` (exit 0 alone proves nothing); the
// file is removed.
inline bool wroteJson(const QString &outputBase)
{
    const QString json = outputBase + QStringLiteral(".json");
    const bool there = QFileInfo(json).size() > 0;
    QFile::remove(json);
    return there;
}

// The baseline from the video: the ffmpeg command writes the 16 kHz mono WAV, then one
// whisper-cli run with `model` reads all of it. Both parts' wall times, or nothing when
// either failed.
struct FromVideo
{
    double ffmpegMs = 0;
    double whisperMs = 0;
    double totalMs() const { return ffmpegMs + whisperMs; }
};

inline std::optional<FromVideo> baselineFromVideo(const QString &video, const QString &resources, const QString &dir)
{
    static const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    const QString wav = dir + QStringLiteral("/baseline.wav");
    const auto extracted = runProgram(ffmpeg,
                                      {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                       QStringLiteral("-y"), QStringLiteral("-i"), video, QStringLiteral("-vn"),
                                       QStringLiteral("-ar"), QStringLiteral("16000"), QStringLiteral("-ac"),
                                       QStringLiteral("1"), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), wav});
    if (!extracted)
        return std::nullopt;
    const QString out = dir + QStringLiteral("/baseline-out");
    const auto recognized =
        runProgram(resources + QStringLiteral("/whisper-cli"),
                   kv::LocalWhisperTranscriptionService::whisperArguments(resources + QStringLiteral("/ggml-small.bin"),
                                                                          QStringLiteral("auto"), wav, out));
    QFile::remove(wav);
    if (!recognized || !wroteJson(out))
        return std::nullopt;
    return FromVideo{extracted->wallMs, recognized->wallMs};
}

} // namespace kvbench
