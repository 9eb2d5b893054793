#include "media/LocalWhisperTranscriptionService.h"

#include "media/WhisperOutput.h"
#include "model/Deliver.h"
#include "model/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTimer>

namespace kv {

namespace {

QString optionsText(const TranscriptionOptions &o)
{
    auto optional = [](const auto &value, auto text) { return value ? text(*value) : QStringLiteral("nil"); };
    return QStringLiteral(
               "TranscriptionOptions(language: %1, includeTimestamps: %2, speakerDiarization: %3, customVocabulary: %4)")
        .arg(optional(o.language, [](const QString &l) { return QLatin1Char('"') + l + QLatin1Char('"'); }),
             o.includeTimestamps ? QStringLiteral("true") : QStringLiteral("false"),
             o.speakerDiarization ? QStringLiteral("true") : QStringLiteral("false"),
             optional(o.customVocabulary, [](const QStringList &v) {
                 return QLatin1Char('[') + v.join(QStringLiteral(", ")) + QLatin1Char(']');
             }));
}

// Standard error as text; none when it is not valid UTF-8.
QString utf8OrNothing(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    return decoder.hasError() ? QString() : text;
}

QFuture<TranscriptionResult> ready(TranscriptionResult result)
{
    return QtFuture::makeReadyFuture(std::move(result));
}

} // namespace

// The state of one transcribe() call.
struct LocalWhisperTranscriptionService::Call
{
    QPromise<TranscriptionResult> promise;
    ProgressCallback progress;
    QString jsonPath;
    QByteArray standardError;
    bool delivered = false;
    // Per call: a cancel meant for this call must not be undone by the next transcribe().
    bool cancelled = false;

    void collectStandardError(QProcess *process)
    {
        standardError += process->readAllStandardError();
        if (standardError.size() > maxStandardErrorBytes) {
            qsizetype cut = standardError.size() - maxStandardErrorBytes;
            // Never start inside a character: one broken sequence would make the whole
            // text invalid UTF-8 and the failure message would be lost.
            while (cut < standardError.size() && (quint8(standardError.at(cut)) & 0xC0) == 0x80)
                ++cut;
            standardError.remove(0, cut);
        }
    }
};

LocalWhisperTranscriptionService::LocalWhisperTranscriptionService(QString resourcesDirectory, QString workDirectory,
                                                                   QObject *parent)
    : QObject(parent)
    , m_resourcesDirectory(std::move(resourcesDirectory))
    , m_workDirectory(std::move(workDirectory))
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

std::optional<TranscriptionError> LocalWhisperTranscriptionService::unavailableReason() const
{
    const auto runtime = locateWhisperRuntime();
    if (runtime.ok())
        return std::nullopt;
    // The log names the folder, so whoever places the files knows where they are looked for.
    const QString folder = QFileInfo(m_resourcesDirectory).absoluteFilePath();
    if (runtime.error() == WhisperRuntimeError::executableNotFound) {
        warn(lcMedia(), QStringLiteral("❌ 找不到 whisper-cli 可执行文件，查找位置: ") + folder);
        return TranscriptionError::transcriptionFailed(QStringLiteral("找不到 whisper-cli 可执行文件"));
    }
    warn(lcMedia(), QStringLiteral("❌ 找不到 Whisper 模型文件 ggml-small.bin，查找位置: ") + folder);
    return TranscriptionError::transcriptionFailed(QStringLiteral("找不到 Whisper 模型文件"));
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
    const QStringList arguments =
        whisperArguments(runtime->model, options.language.value_or(QStringLiteral("auto")), audioPath, outputBase);

    auto *process = new QProcess(this);
    process->setProgram(runtime->executable);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    log(lcMedia(), QStringLiteral("🚀 启动 Whisper 进程"));
    log(lcMedia(), QStringLiteral("📝 执行命令: ") + runtime->executable);
    log(lcMedia(), QStringLiteral("⚙️ 参数: ") + arguments.join(QLatin1Char(' ')));

    // Both pipes are drained as data arrives, so a chatty recognizer never blocks on them.
    connect(process, &QProcess::readyReadStandardError, this, [process, call] { call->collectStandardError(process); });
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
                TranscriptionError::transcriptionFailed(QStringLiteral("无法启动 whisper-cli：")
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
    const QString standardError = utf8OrNothing(call->standardError);
    log(lcMedia(), QStringLiteral("Whisper stderr:\n") + standardError);

    // The recognizer's JSON file is read at most once and never kept.
    QFile json(call->jsonPath);
    const bool haveJson = json.exists();
    QByteArray document;
    QString readError;
    if (haveJson && !call->cancelled && status == QProcess::NormalExit && exitCode == 0) {
        if (json.open(QIODevice::ReadOnly))
            document = json.readAll();
        else
            readError = json.errorString();
        json.close();
    }
    if (haveJson)
        json.remove();

    if (call->cancelled)
        return deliver(call, TranscriptionError::cancelledByUser());
    if (status != QProcess::NormalExit || exitCode != 0)
        return deliver(call, TranscriptionError::transcriptionFailed(standardError));
    // Exit status 0 alone proves nothing: whisper-cli also exits 0 when it wrote no output.
    if (!haveJson)
        return deliver(call, TranscriptionError::transcriptionFailed(QStringLiteral("未找到 Whisper 输出文件")));
    if (!readError.isEmpty())
        return deliver(call,
                       TranscriptionError::transcriptionFailed(QStringLiteral("无法读取 Whisper 输出文件：")
                                                               + readError));
    const auto decoded = WhisperResponse::decode(repairedRecognizerJson(document));
    if (!decoded.ok())
        return deliver(call,
                       TranscriptionError::transcriptionFailed(QStringLiteral("无法解析 Whisper 输出：")
                                                               + decoded.error()));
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
