#pragma once

#include "media/MediaProbe.h"
#include "model/Result.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace kv {

struct AudioDecodeError
{
    // openFailed: the file cannot be opened or read at all; notMedia: it holds nothing FFmpeg
    // recognises; incomplete: the data ends well before the length the container declares;
    // changed: the file was modified while it was read; componentUnavailable: the media module
    // could not be loaded, so the file was not read at all.
    enum class Kind {
        openFailed,
        notMedia,
        noAudioTrack,
        decodeFailed,
        writeFailed,
        cancelled,
        incomplete,
        changed,
        componentUnavailable
    };
    AudioDecodeError(Kind kind = Kind::openFailed, QString message = {})
        : message(std::move(message))
        , m_kind(kind)
    { }

    static AudioDecodeError componentUnavailable(ComponentFailure why)
    {
        AudioDecodeError error(Kind::componentUnavailable, why.logText());
        error.component = std::move(why);
        return error;
    }

    // FFmpeg's (or the file system's) own account of what went wrong: for the log.
    QString message;
    // For componentUnavailable: why the media module could not be loaded.
    ComponentFailure component;
    // For incomplete: where the audio stopped and where it should have ended, in seconds
    // from its start.
    double reachedSeconds = 0;
    double declaredSeconds = 0;

    Kind kind() const { return m_kind; }
    // The application's own sentence for a file that could not be read, in the system
    // language as the rest of the extraction's errors; `message` is for the log only.
    QString description() const;

private:
    Kind m_kind;
};

// Decodes the best audio stream of a media file with FFmpeg straight into the pipeline's
// WAV format (16 kHz, mono, s16le). One decoder serves one pass; it is not shared between
// threads. FFmpeg and the many libraries it brings are loaded with the first decoder or
// probe, not at start-up.
class AudioDecoder
{
public:
    // Fails with componentUnavailable, naming the reason, when FFmpeg itself cannot be loaded.
    static Result<std::unique_ptr<AudioDecoder>, AudioDecodeError> open(const QString &path);
    virtual ~AudioDecoder() = default;

    // Seconds of the audio stream as the container declares it; 0 when unknown.
    virtual double durationSeconds() const = 0;
    // Where the audio should end (seconds on the file's own clock) by what the container
    // declares about it; none when the container cannot say.
    virtual std::optional<double> declaredEndSeconds() const = 0;
    // Decodes and resamples everything into a new WAV file at `wavPath`. `shouldStop` is
    // asked before every packet; `progress` receives the fraction of the stream read so far.
    // Returns the number of sample-data bytes written. No file remains on failure; a regular
    // file modified while it was read is a failure (changed).
    virtual Result<qint64, AudioDecodeError> decodeToWav(const QString &wavPath,
                                                         const std::function<bool()> &shouldStop,
                                                         std::atomic<double> *progress = nullptr) = 0;
};

} // namespace kv
