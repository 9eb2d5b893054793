#pragma once

#include "media/MediaPaths.h"
#include "model/Result.h"
#include "model/TranscriptionService.h"

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QPromise>

#include <memory>

namespace kv {

enum class WhisperRuntimeError { executableNotFound, modelNotFound };

struct WhisperRuntime
{
    QString executable; // absolute path of whisper-cli
    QString model; // absolute path of ggml-small.bin
};

// The runner's timing: how long a stopped recognizer gets to end on its own before it is killed.
struct WhisperRunnerIntervals
{
    int terminateGraceMs = 3000;
};

// Transcribes one audio file with the local recognizer whisper-cli and the model
// "ggml-small.bin", both taken from the resources folder. The process is driven through
// QProcess signals on this object's thread; nothing blocks while it runs.
class LocalWhisperTranscriptionService : public QObject, public TranscriptionService
{
    Q_OBJECT
public:
    explicit LocalWhisperTranscriptionService(QString resourcesDirectory = defaultResourcesDirectory(),
                                              QString workDirectory = defaultMediaWorkDirectory(),
                                              WhisperRunnerIntervals intervals = {}, QObject *parent = nullptr);
    ~LocalWhisperTranscriptionService() override;

    QFuture<TranscriptionResult> transcribe(const QString &audioPath, const TranscriptionOptions &options,
                                            QObject *context, ProgressCallback onProgress) override;
    // Asks the recognizer to stop; kills it if it is still there after the grace period.
    void cancel() override;

    std::optional<TranscriptionError> unavailableReason() const override;

    Result<WhisperRuntime, WhisperRuntimeError> locateWhisperRuntime() const;

    // The recognizer's nine arguments.
    static QStringList whisperArguments(const QString &modelPath, const QString &language, const QString &audioPath,
                                        const QString &outputBase);

    // Standard error beyond this is dropped from the front as it arrives: the end holds the
    // reason, and the log gets no more than this.
    static constexpr qsizetype maxStandardErrorBytes = 16 * 1024;
    // What a failure shows of the recognizer's standard error: its last non-empty lines,
    // at most this many characters.
    static constexpr int shownErrorLines = 3;
    static constexpr qsizetype maxShownErrorChars = 300;
    // The recognizer's own account of a failure, as shown to the user.
    static QString errorLines(const QString &standardError);

    // What one piece may yield. Honest output is a few kilobytes and a few segments a second;
    // far more is a broken recognizer or model, and would fill the memory and the database.
    static qint64 maxOutputBytes(double pieceSeconds);
    static qsizetype maxSegments(double pieceSeconds);

private:
    struct Call;
    void processFinished(const std::shared_ptr<Call> &call, QProcess *process, int exitCode,
                         QProcess::ExitStatus status);
    void deliver(const std::shared_ptr<Call> &call, TranscriptionResult result);

    QString m_resourcesDirectory;
    QString m_workDirectory;
    QPointer<QProcess> m_currentProcess;
    std::shared_ptr<Call> m_currentCall;
    int m_terminateGraceMs;
};

} // namespace kv
