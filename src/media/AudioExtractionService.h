#pragma once

#include "model/Result.h"

#include <QFuture>
#include <QString>

#include <functional>
#include <optional>

namespace kv {

// One progress report of an extraction.
struct AudioExtractionProgress
{
    double progress = 0; // fraction done, 0 to 1
    std::optional<double> estimatedTimeRemaining; // seconds; absent when no estimate was made
    QString message;
};

struct AudioExtractionError
{
    enum class Kind { extractionFailed, fileManagerError, videoFileNotFound, audioTrackNotFound, cancelledByUser };
    AudioExtractionError(Kind kind = Kind::extractionFailed, QString message = {})
        : message(std::move(message))
        , m_kind(kind)
    { }

    QString message; // for extractionFailed and fileManagerError

    static AudioExtractionError extractionFailed(QString message)
    {
        return {Kind::extractionFailed, std::move(message)};
    }
    static AudioExtractionError fileManagerError(QString message)
    {
        return {Kind::fileManagerError, std::move(message)};
    }
    static AudioExtractionError of(Kind kind) { return {kind, {}}; }

    Kind kind() const { return m_kind; }
    // Follows the system language (not the in-app language choice).
    QString description() const;
    bool operator==(const AudioExtractionError &) const = default;

private:
    Kind m_kind;
};

// Location of the written WAV file, or why there is none.
using AudioExtractionResult = Result<QString, AudioExtractionError>;
using AudioExtractionProgressHandler = std::function<void(const AudioExtractionProgress &)>;

// Turns the sound of a video into the pipeline's WAV file (16 kHz, mono, 16-bit PCM).
class AudioExtractionService
{
public:
    virtual ~AudioExtractionService() = default;
    // `videoPath` is a local file path. Progress reports reach `onProgress` on the thread of
    // `context` (called directly without one) and stop once `context` is gone.
    virtual QFuture<AudioExtractionResult> extractAudio(const QString &videoPath, QObject *context,
                                                        AudioExtractionProgressHandler onProgress) = 0;
    virtual QFuture<AudioExtractionResult> convertToWAV(const QString &inputPath) = 0;
    // Stops the export under way (it ends with cancelledByUser); returns at once.
    virtual void cancelExtraction() = 0;
};

} // namespace kv
