#pragma once

#include "model/Enum.h"
#include "model/Result.h"
#include "model/Transcript.h"

#include <QFuture>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <array>
#include <functional>
#include <optional>

namespace kv {

struct TranscriptionOptions
{
    std::optional<QString> language; // a language code or "auto"; absent means "auto"
    bool includeTimestamps = true;
    bool speakerDiarization = false;
    std::optional<QStringList> customVocabulary;
};

enum class TranscriptionStage { preparing, uploading, processing, completed, failed };

template <> struct EnumTraits<TranscriptionStage>
{
    static constexpr std::array cases{
        std::pair{TranscriptionStage::preparing, "preparing"},   std::pair{TranscriptionStage::uploading, "uploading"},
        std::pair{TranscriptionStage::processing, "processing"}, std::pair{TranscriptionStage::completed, "completed"},
        std::pair{TranscriptionStage::failed, "failed"},
    };
};

struct TranscriptionProgress
{
    double progress = 0; // 0 to 1
    QString message;
    TranscriptionStage stage = TranscriptionStage::preparing;
};

struct TranscriptionError
{
    enum class Kind {
        transcriptionFailed,
        networkError,
        audioFileNotFound,
        unsupportedAudioFormat,
        apiKeyInvalid,
        quotaExceeded,
        cancelledByUser,
        // The recognizer cannot start or cannot load its model: every further call would
        // fail the same way, so a caller stops instead of trying the next piece.
        recognizerUnusable,
    };

    TranscriptionError(Kind kind = Kind::transcriptionFailed, QString message = {})
        : message(std::move(message))
        , m_kind(kind)
    { }

    QString message; // only for transcriptionFailed, networkError and recognizerUnusable

    static TranscriptionError transcriptionFailed(const QString &message)
    {
        return {Kind::transcriptionFailed, message};
    }
    static TranscriptionError networkError(const QString &message) { return {Kind::networkError, message}; }
    static TranscriptionError recognizerUnusable(const QString &message) { return {Kind::recognizerUnusable, message}; }
    static TranscriptionError audioFileNotFound() { return {Kind::audioFileNotFound, {}}; }
    static TranscriptionError unsupportedAudioFormat() { return {Kind::unsupportedAudioFormat, {}}; }
    static TranscriptionError apiKeyInvalid() { return {Kind::apiKeyInvalid, {}}; }
    static TranscriptionError quotaExceeded() { return {Kind::quotaExceeded, {}}; }
    static TranscriptionError cancelledByUser() { return {Kind::cancelledByUser, {}}; }

    Kind kind() const { return m_kind; }
    QString description() const;

private:
    Kind m_kind;
};

// The full text of one audio file and its segments, in time order, with times in seconds
// from the start of that file.
struct TranscriptionOutput
{
    QString text;
    QList<TranscriptSegment> segments;
};

using TranscriptionResult = Result<TranscriptionOutput, TranscriptionError>;

// Turns one audio file into timed text. The work runs off the calling thread; a recognizer
// that cannot even be started, or cannot load its model, is reported as recognizerUnusable
// with the reason.
class TranscriptionService
{
public:
    using ProgressCallback = std::function<void(const TranscriptionProgress &)>;

    virtual ~TranscriptionService() = default;

    // `audioPath` is a local file path, as everywhere in the pipeline. `onProgress` runs on
    // the thread of `context` (normally the GUI thread), any number of times, and is dropped
    // once `context` is destroyed. Implementations get that by wrapping it with deliverOn() of model/Deliver.h.
    virtual QFuture<TranscriptionResult> transcribe(const QString &audioPath, const TranscriptionOptions &options,
                                                    QObject *context, ProgressCallback onProgress) = 0;

    // Stops the transcription under way so that its future finishes with cancelledByUser.
    // Returns at once; safe at any time, also with nothing running. A transcribe() started
    // after it is not affected.
    virtual void cancel() = 0;

    // Why no transcription could run now (the recognizer or its model missing), or nothing
    // when it can. Cheap; lets a caller refuse a long job before it starts.
    virtual std::optional<TranscriptionError> unavailableReason() const { return std::nullopt; }
};

} // namespace kv

Q_DECLARE_METATYPE(kv::TranscriptionProgress)
