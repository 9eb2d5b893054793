#pragma once

// The one place that opens media files with FFmpeg: the probe and the audio decoder both
// start here, so they agree on what a readable file is.

extern "C" {
#include <libavformat/avformat.h>
}

#include <QString>

#include <memory>

namespace kv::ffmpeg {

struct InputCloser
{
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;

struct OpenedInput
{
    InputPtr context; // null on failure
    int errorCode = 0; // FFmpeg's code when opening or reading the stream table failed
};

// Opens the container and reads its stream table. FFmpeg's own console output is
// silenced: failures are reported through our errors.
OpenedInput openInput(const QString &path);

// FFmpeg's text for an error code.
QString errorText(int code);

// Whether a failure to open names the content (no container or stream FFmpeg recognises)
// rather than the file's access (missing, no permission, an I/O error).
bool isUnrecognisedContent(int code);

} // namespace kv::ffmpeg
