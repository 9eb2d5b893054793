/*
 * Opens a container, hands it out as an owning pointer or an FFmpeg code, and turns such codes
 * into text or a content verdict.
 */
#include "ffmpeg/MediaInput.h"

#include <QFile>

namespace kv::ffmpeg {

OpenedInput openInput(const QString &path)
{
    // A static initialiser, so the process-wide log level is set once, on the first open.
    static const bool quiet = (av_log_set_level(AV_LOG_FATAL), true);
    Q_UNUSED(quiet);
    AVFormatContext *raw = nullptr;
    int rc = avformat_open_input(&raw, QFile::encodeName(path).constData(), nullptr, nullptr);
    if (rc < 0)
        return {nullptr, rc};
    // From here the container has an owner, so the early return below closes it.
    InputPtr context(raw);
    if ((rc = avformat_find_stream_info(raw, nullptr)) < 0)
        return {nullptr, rc};
    return {std::move(context), 0};
}

QString errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

bool isUnrecognisedContent(int code)
{
    return code == AVERROR_INVALIDDATA || code == AVERROR_DEMUXER_NOT_FOUND || code == AVERROR_DECODER_NOT_FOUND
        || code == AVERROR_STREAM_NOT_FOUND || code == AVERROR_PATCHWELCOME || code == AVERROR_EOF;
}

} // namespace kv::ffmpeg
