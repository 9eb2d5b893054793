#include "media/LocalWhisperTranscriptionService.h"

#include "media/WavFile.h"
#include "media/WhisperOutput.h"
#include "model/Deliver.h"
#include "model/Log.h"
#include "model/TextTable.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <string_view>
#include <sys/prctl.h>
#include <unistd.h>

namespace kv {

namespace {

QString optionsText(const TranscriptionOptions &o)
{
    auto optional = [](const auto &value, auto text) { return value ? text(*value) : QStringLiteral("nil"); };
    return QStringLiteral(
               "TranscriptionOptions(language: %1, includeTimestamps: %2, speakerDiarization: %3, customVocabulary: %4)")
        .arg(optional(o.language, [](const QString &l) { return QLatin1Char('"') + l + QLatin1Char('"'); }),
             boolText(o.includeTimestamps), boolText(o.speakerDiarization),
             optional(o.customVocabulary, [](const QStringList &v) {
                 return QLatin1Char('[') + v.join(QStringLiteral(", ")) + QLatin1Char(']');
             }));
}

QFuture<TranscriptionResult> ready(TranscriptionResult result)
{
    return QtFuture::makeReadyFuture(std::move(result));
}

// The text of `id` in the system language, as the extraction's failures are said, so that
// every failure of the job follows one rule; `english` where no table holds it, so a failure
// never shows a bare key in place of its reason.
QString recognizerText(const char *id, const char *english)
{
    const QString text = systemText(id);
    return text == QLatin1String(id) ? QString::fromUtf8(english) : text;
}

// Seconds of sample data in a WAV piece; from the file size when its header cannot be read.
double pieceSeconds(const QString &audioPath)
{
    QFile file(audioPath);
    if (file.open(QIODevice::ReadOnly)) {
        const auto info = wav::readInfo(file);
        if (info.ok() && info->sampleRate > 0)
            return double(info->sampleCount()) / info->sampleRate;
    }
    const qint64 bytes = std::max<qint64>(QFileInfo(audioPath).size() - wav::kHeaderSize, 0);
    return double(bytes) / (wav::kSampleRate * wav::kBytesPerSample);
}

// "SIGSEGV" for 11; the number alone where the system has no name for it.
QString signalName(int signal)
{
    const char *name = sigabbrev_np(signal);
    return name ? QStringLiteral("SIG") + QString::fromLatin1(name) : QString::number(signal);
}

// What whisper-cli prints when the model file is missing, unreadable or not a model. A file that
// holds only a model's header loads "empty": the recognizer says so at once (the last line) and
// then may work for minutes before it aborts; the others end it at once.
constexpr std::string_view emptyModelLine = "no tensors loaded from model file";
constexpr std::string_view unloadableModelLines[] = {"failed to initialize whisper context", "failed to load model",
                                                     emptyModelLine};

bool reportsUnloadableModel(QByteArrayView standardError)
{
    return std::any_of(std::begin(unloadableModelLines), std::end(unloadableModelLines), [&](std::string_view line) {
        return standardError.contains(QByteArrayView(line.data(), qsizetype(line.size())));
    });
}

// Why a recognizer that did not exit cleanly failed: how it ended, in the system language,
// and its own last lines. `stoppedFor`: the line for which we ended it (it cannot load its
// model), shown in place of its last lines.
TranscriptionError exitFailure(QProcess::ExitStatus status, int exitCode, const QString &standardError,
                               const std::optional<QString> &stoppedFor)
{
    const bool crashed = status != QProcess::NormalExit;
    const bool stopped = stoppedFor.has_value();
    const bool unloadable = stopped || reportsUnloadableModel(standardError.toUtf8());
    QString headline;
    if (stopped) {
        //: The recognizer said it cannot load the Whisper model and was stopped at once
        headline = recognizerText("recognizer.model_unloadable_stopped",
                                  "whisper-cli cannot load the Whisper model (stopped)");
    } else if (unloadable && crashed) {
        //: The recognizer could not load the Whisper model and was ended by a signal; %1 its number, %2 its name
        headline = recognizerText("recognizer.model_unloadable_signal",
                                  "whisper-cli cannot load the Whisper model (signal %1, %2)")
                       .arg(exitCode)
                       .arg(signalName(exitCode));
    } else if (unloadable) {
        //: The recognizer reported that the Whisper model file cannot be loaded
        headline =
            recognizerText("recognizer.model_unloadable", "whisper-cli cannot load the Whisper model (exit code %1)")
                .arg(exitCode);
    } else if (crashed) {
        //: The recognizer was ended by a signal (a crash); %1 its number, %2 its name
        headline = recognizerText("recognizer.crashed", "whisper-cli crashed (signal %1, %2)")
                       .arg(exitCode)
                       .arg(signalName(exitCode));
    } else {
        //: The recognizer ended with a failure exit code
        headline = recognizerText("recognizer.exit_code", "whisper-cli failed (exit code %1)").arg(exitCode);
    }
    const QString lines = LocalWhisperTranscriptionService::errorLines(stoppedFor.value_or(standardError));
    //: A recognizer failure followed by the recognizer's own last lines
    const QString reason =
        lines.isEmpty() ? headline : recognizerText("recognizer.failure_output", "%1: %2").arg(headline, lines);
    return unloadable ? TranscriptionError::recognizerUnusable(reason)
                      : TranscriptionError::transcriptionFailed(reason);
}

QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1);
}

} // namespace

// The state of one transcribe() call.
struct LocalWhisperTranscriptionService::Call
{
    QPromise<TranscriptionResult> promise;
    ProgressCallback progress;
    QString jsonPath;
    double pieceSeconds = 0;
    qint64 standardErrorDropped = 0;
    QByteArray standardError;
    // The line being read, kept until its end arrives.
    QByteArray partialLine;
    // The line in which the recognizer said its model is empty; and whether it was ended for it.
    std::optional<QString> emptyModelSaid;
    bool stoppedForModel = false;
    bool delivered = false;
    // Per call: a cancel meant for this call must not be undone by the next transcribe().
    bool cancelled = false;

    // Keeps what the recognizer writes on its standard error; true the first time it says its
    // model is empty.
    bool collectStandardError(QProcess *process)
    {
        const QByteArray chunk = process->readAllStandardError();
        const bool saysEmptyModel = !emptyModelSaid && !chunk.isEmpty() && scanForEmptyModel(chunk);
        standardError += chunk;
        if (standardError.size() > maxStandardErrorBytes) {
            qsizetype cut = standardError.size() - maxStandardErrorBytes;
            // Never start inside a character: one broken sequence would make the whole
            // text invalid UTF-8 and the failure message would be lost.
            while (cut < standardError.size() && (quint8(standardError.at(cut)) & 0xC0) == 0x80)
                ++cut;
            standardError.remove(0, cut);
            standardErrorDropped += cut;
        }
        return saysEmptyModel;
    }

    bool scanForEmptyModel(const QByteArray &chunk)
    {
        const QByteArrayView wanted(emptyModelLine.data(), qsizetype(emptyModelLine.size()));
        partialLine += chunk;
        qsizetype start = 0;
        for (;;) {
            const qsizetype end = partialLine.indexOf('\n', start);
            const QByteArrayView line =
                QByteArrayView(partialLine).sliced(start, (end < 0 ? partialLine.size() : end) - start);
            if (line.contains(wanted)) {
                emptyModelSaid = QString::fromUtf8(line);
                partialLine.clear();
                return true;
            }
            if (end < 0)
                break;
            start = end + 1;
        }
        partialLine.remove(0, start);
        // A line without end is no line of the recognizer's log: keep only what the phrase needs.
        if (partialLine.size() > maxPartialLine)
            partialLine.remove(0, partialLine.size() - wanted.size());
        return false;
    }

    static constexpr qsizetype maxPartialLine = 4096;
};

LocalWhisperTranscriptionService::LocalWhisperTranscriptionService(QString resourcesDirectory, QString workDirectory,
                                                                   WhisperRunnerIntervals intervals, QObject *parent)
    : QObject(parent)
    , m_resourcesDirectory(std::move(resourcesDirectory))
    , m_workDirectory(std::move(workDirectory))
    , m_terminateGraceMs(intervals.terminateGraceMs)
{ }

LocalWhisperTranscriptionService::~LocalWhisperTranscriptionService()
{
    if (m_currentCall) {
        m_currentCall->cancelled = true;
        deliver(m_currentCall, TranscriptionError::cancelledByUser());
    }
    if (m_currentProcess) {
        m_currentProcess->disconnect(this);
        m_currentProcess->kill();
        m_currentProcess->waitForFinished(1000);
    }
}

Result<WhisperRuntime, WhisperRuntimeError> LocalWhisperTranscriptionService::locateWhisperRuntime() const
{
    const QFileInfo executable(m_resourcesDirectory + QStringLiteral("/whisper-cli"));
    if (!executable.isFile())
        return WhisperRuntimeError::executableNotFound;
    const QFileInfo model(m_resourcesDirectory + QStringLiteral("/ggml-small.bin"));
    if (!model.isFile())
        return WhisperRuntimeError::modelNotFound;
    return WhisperRuntime{executable.absoluteFilePath(), model.absoluteFilePath()};
}

QString LocalWhisperTranscriptionService::errorLines(const QString &standardError)
{
    QStringList lines;
    // Split without a regular expression: a lone surrogate would make one refuse the text.
    const QStringList all = standardError.split(QLatin1Char('\n'));
    for (auto it = all.crbegin(); it != all.crend() && lines.size() < shownErrorLines; ++it) {
        const QString line = it->trimmed();
        if (!line.isEmpty())
            lines.prepend(line);
    }
    QString text = lines.join(QLatin1Char('\n'));
    if (text.size() > maxShownErrorChars) {
        qsizetype cut = text.size() - maxShownErrorChars;
        if (text.at(cut).isLowSurrogate())
            ++cut;
        text = QStringLiteral("…") + text.mid(cut);
    }
    return text;
}

qint64 LocalWhisperTranscriptionService::maxOutputBytes(double pieceSeconds)
{
    return (1 << 20) + qint64(std::max(pieceSeconds, 0.0) * (64 << 10));
}

qsizetype LocalWhisperTranscriptionService::maxSegments(double pieceSeconds)
{
    return std::max<qsizetype>(100, qsizetype(std::ceil(std::max(pieceSeconds, 0.0) * 10)));
}

std::optional<TranscriptionError> LocalWhisperTranscriptionService::unavailableReason() const
{
    const auto runtime = locateWhisperRuntime();
    if (runtime.ok())
        return std::nullopt;
    // The log names the folder, so whoever places the files knows where they are looked for.
    const QString folder = QFileInfo(m_resourcesDirectory).absoluteFilePath();
    if (runtime.error() == WhisperRuntimeError::executableNotFound) {
        warn(lcMedia(), QStringLiteral("❌ 找不到 whisper-cli 可执行文件，查找位置: ") + folder);
        return TranscriptionError::recognizerUnusable(QStringLiteral("找不到 whisper-cli 可执行文件"));
    }
    warn(lcMedia(), QStringLiteral("❌ 找不到 Whisper 模型文件 ggml-small.bin，查找位置: ") + folder);
    return TranscriptionError::recognizerUnusable(QStringLiteral("找不到 Whisper 模型文件"));
}

QStringList LocalWhisperTranscriptionService::whisperArguments(const QString &modelPath, const QString &language,
                                                               const QString &audioPath, const QString &outputBase)
{
    return {QStringLiteral("-m"),
            modelPath,
            QStringLiteral("-l"),
            language,
            QStringLiteral("-f"),
            audioPath,
            QStringLiteral("-oj"),
            QStringLiteral("-of"),
            outputBase};
}

QFuture<TranscriptionResult> LocalWhisperTranscriptionService::transcribe(const QString &audioPath,
                                                                          const TranscriptionOptions &options,
                                                                          QObject *context, ProgressCallback onProgress)
{
    log(lcMedia(), QStringLiteral("🎤 LocalWhisperTranscriptionService.transcribe 开始"));
    log(lcMedia(), QStringLiteral("🎵 音频文件路径: ") + audioPath);
    log(lcMedia(), QStringLiteral("📋 转录选项: ") + optionsText(options));
    if (audioPath.isEmpty() || !QFileInfo(audioPath).isFile()) {
        warn(lcMedia(), QStringLiteral("❌ 音频文件不存在: ") + audioPath);
        return ready(TranscriptionError::audioFileNotFound());
    }
    log(lcMedia(), QStringLiteral("✅ 音频文件存在"));
    const auto runtime = locateWhisperRuntime();
    if (!runtime.ok())
        return ready(*unavailableReason());
    log(lcMedia(), QStringLiteral("🛠️ Whisper 运行时: ") + runtime->executable);
    log(lcMedia(), QStringLiteral("📦 Whisper 模型: ") + runtime->model);
    if (m_workDirectory.isEmpty() || !ensurePrivateDirectory(m_workDirectory))
        return ready(TranscriptionError::transcriptionFailed(QStringLiteral("无法创建临时文件夹：") + m_workDirectory));

    auto call = std::make_shared<Call>();
    call->progress = deliverOn(context, std::move(onProgress));
    call->promise.start();
    QFuture<TranscriptionResult> future = call->promise.future();
    log(lcMedia(), QStringLiteral("📤 回调准备状态"));
    call->progress({0.05, QStringLiteral("准备转录..."), TranscriptionStage::preparing});

    const QString outputBase = m_workDirectory + QStringLiteral("/whisper-") + newUuidText();
    call->jsonPath = outputBase + QStringLiteral(".json");
    call->pieceSeconds = pieceSeconds(audioPath);
    const QStringList arguments =
        whisperArguments(runtime->model, options.language.value_or(QStringLiteral("auto")), audioPath, outputBase);

    auto *process = new QProcess(this);
    process->setProgram(runtime->executable);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    // The recognizer ends with the application, also when the application is killed: it would
    // otherwise run on for minutes and write into the work folder. The signal follows the
    // thread that starts it, which is this object's.
    const pid_t parent = ::getpid();
    process->setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) // the application ended before the line above
            ::_exit(127);
    });
    log(lcMedia(), QStringLiteral("🚀 启动 Whisper 进程"));
    log(lcMedia(), QStringLiteral("📝 执行命令: ") + runtime->executable);
    log(lcMedia(), QStringLiteral("⚙️ 参数: ") + arguments.join(QLatin1Char(' ')));

    // Both pipes are drained as data arrives, so a chatty recognizer never blocks on them.
    // Read as it comes: a model it cannot load ends the run at once, not when it gives up.
    connect(process, &QProcess::readyReadStandardError, this, [process, call] {
        if (call->collectStandardError(process) && !call->cancelled) {
            warn(lcMedia(), QStringLiteral("❌ Whisper 无法加载模型，立即结束进程"));
            call->stoppedForModel = true;
            process->kill();
        }
    });
    connect(process, &QProcess::readyReadStandardOutput, process, [process] { process->readAllStandardOutput(); });
    connect(process, &QProcess::started, this, [call] {
        log(lcMedia(), QStringLiteral("✅ Whisper 进程已启动"));
        call->progress({0.3, QStringLiteral("正在处理音频..."), TranscriptionStage::processing});
        log(lcMedia(), QStringLiteral("⏳ 等待 Whisper 进程完成..."));
    });
    connect(process, &QProcess::errorOccurred, this, [this, process, call](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        deliver(call,
                TranscriptionError::recognizerUnusable(QStringLiteral("无法启动 whisper-cli：")
                                                       + process->errorString()));
        if (m_currentProcess == process)
            m_currentProcess = nullptr;
        process->deleteLater();
    });
    connect(process, &QProcess::finished, this, [this, process, call](int exitCode, QProcess::ExitStatus status) {
        processFinished(call, process, exitCode, status);
        if (m_currentProcess == process)
            m_currentProcess = nullptr;
        process->deleteLater();
    });

    m_currentProcess = process;
    m_currentCall = call;
    process->start(QIODevice::ReadOnly);
    return future;
}

void LocalWhisperTranscriptionService::processFinished(const std::shared_ptr<Call> &call, QProcess *process,
                                                       int exitCode, QProcess::ExitStatus status)
{
    call->collectStandardError(process);
    // After a signal the code is the signal's number, as the system reports it.
    log(lcMedia(), QStringLiteral("🏁 Whisper 进程已完成，退出码: %1").arg(exitCode));
    // Invalid UTF-8 is shown as replacement characters rather than hiding the rest.
    const QString standardError = QString::fromUtf8(call->standardError);
    if (call->standardErrorDropped > 0)
        log(lcMedia(),
            QStringLiteral("⚠️ Whisper stderr 过长，已略去前 %1 字节").arg(call->standardErrorDropped));
    log(lcMedia(), QStringLiteral("Whisper stderr:\n") + standardError);

    const bool succeeded = !call->cancelled && status == QProcess::NormalExit && exitCode == 0;
    // The recognizer's JSON file is read at most once, only when its size is within bounds,
    // and never kept.
    QFile json(call->jsonPath);
    const bool haveJson = json.exists();
    const qint64 jsonBytes = haveJson ? QFileInfo(call->jsonPath).size() : 0;
    const qint64 maxBytes = maxOutputBytes(call->pieceSeconds);
    QByteArray document;
    QString readError;
    if (haveJson && succeeded && jsonBytes <= maxBytes) {
        if (json.open(QIODevice::ReadOnly))
            document = json.read(maxBytes + 1);
        else
            readError = json.errorString();
        json.close();
    }
    if (haveJson)
        json.remove();

    if (call->cancelled)
        return deliver(call, TranscriptionError::cancelledByUser());
    if (!succeeded) {
        // Ended by us, or on its own before the kill reached it (then as it ended).
        const bool stopped = call->stoppedForModel && status != QProcess::NormalExit;
        TranscriptionError error =
            exitFailure(status, exitCode, standardError, stopped ? call->emptyModelSaid : std::nullopt);
        warn(lcMedia(), QStringLiteral("❌ Whisper 进程失败: ") + error.message);
        return deliver(call, std::move(error));
    }
    // Exit status 0 alone proves nothing: whisper-cli also exits 0 when it wrote no output.
    if (!haveJson)
        return deliver(call, TranscriptionError::transcriptionFailed(QStringLiteral("未找到 Whisper 输出文件")));
    // Checked again on what was read: the file may have grown after its size was taken.
    if (jsonBytes > maxBytes || document.size() > maxBytes) {
        warn(lcMedia(), QStringLiteral("❌ Whisper 输出文件过大: %1 字节，上限 %2 字节").arg(jsonBytes).arg(maxBytes));
        //: The recognizer's output file for one piece is larger than accepted; sizes in MB
        return deliver(call,
                       TranscriptionError::transcriptionFailed(
                           recognizerText("recognizer.output_too_large",
                                          "The recognizer's output for this piece is too large (%1 MB, at most %2 MB)")
                               .arg(megabytes(std::max(jsonBytes, document.size())), megabytes(maxBytes))));
    }
    if (!readError.isEmpty())
        return deliver(call,
                       TranscriptionError::transcriptionFailed(QStringLiteral("无法读取 Whisper 输出文件：")
                                                               + readError));
    const auto decoded = WhisperResponse::decode(repairedRecognizerJson(document));
    document.clear();
    if (!decoded.ok())
        return deliver(call,
                       TranscriptionError::transcriptionFailed(QStringLiteral("无法解析 Whisper 输出：")
                                                               + decoded.error()));
    const qsizetype segments = decoded->transcription.size();
    const qsizetype allowed = maxSegments(call->pieceSeconds);
    if (segments > allowed) {
        warn(lcMedia(),
             QStringLiteral("❌ Whisper 输出段落过多: %1 个，音频 %2 秒，上限 %3 个")
                 .arg(segments)
                 .arg(call->pieceSeconds, 0, 'f', 1)
                 .arg(allowed));
        //: More segments than a piece of that length can hold; %1 segments, %2 seconds, %3 the limit
        return deliver(call,
                       TranscriptionError::transcriptionFailed(
                           recognizerText("recognizer.too_many_segments",
                                          "The recognizer returned %1 segments for %2 s of audio (at most %3)")
                               .arg(segments)
                               .arg(call->pieceSeconds, 0, 'f', 1)
                               .arg(allowed)));
    }
    TranscriptionOutput output = convertWhisperResponse(decoded.value());
    call->progress({1.0, QStringLiteral("转录完成"), TranscriptionStage::completed});
    deliver(call, std::move(output));
}

void LocalWhisperTranscriptionService::deliver(const std::shared_ptr<Call> &call, TranscriptionResult result)
{
    if (call->delivered)
        return;
    call->delivered = true;
    call->promise.addResult(std::move(result));
    call->promise.finish();
    if (m_currentCall == call)
        m_currentCall.reset();
}

void LocalWhisperTranscriptionService::cancel()
{
    if (m_currentCall)
        m_currentCall->cancelled = true;
    QProcess *process = m_currentProcess;
    if (!process || process->state() == QProcess::NotRunning)
        return;
    process->terminate();
    QTimer::singleShot(m_terminateGraceMs, process, [process] {
        if (process->state() != QProcess::NotRunning) {
            log(lcMedia(), QStringLiteral("🛑 Whisper 进程未响应终止请求，强制结束"));
            process->kill();
        }
    });
}

} // namespace kv
