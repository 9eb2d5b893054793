/*
 * Summarises what a media file holds: openInput supplies the container and its stream table, one
 * pass over the streams sets the flags, and the length comes from the container or, failing that,
 * its longest stream.
 */
#include "media/FFmpegModule.h"
#include "ffmpeg/MediaInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>

namespace kv::ffmpeg {

MediaProbe probeFile(const QString &path)
{
    MediaProbe probe;
    const ffmpeg::OpenedInput input = ffmpeg::openInput(path);
    if (!input.context)
        return probe;
    const AVFormatContext *context = input.context.get();
    probe.opened = true;

    double longestStream = 0;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream *stream = context->streams[i];
        const AVCodecParameters *codec = stream->codecpar;
        // A cover picture travels as a video stream; without this test a song with artwork would
        // count as video.
        const bool coverArt = (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
        if (codec->codec_type == AVMEDIA_TYPE_VIDEO && !coverArt)
            probe.hasVideo = true;
        if (codec->codec_type == AVMEDIA_TYPE_AUDIO)
            probe.hasAudio = true;
        if ((codec->codec_type == AVMEDIA_TYPE_VIDEO || codec->codec_type == AVMEDIA_TYPE_AUDIO)
            && avcodec_find_decoder(codec->codec_id) != nullptr)
            probe.readable = true;
        // Stream durations count time_base units: 450000 ticks of 1/90000 make 5 seconds.
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            longestStream = std::max(longestStream, static_cast<double>(stream->duration) * av_q2d(stream->time_base));
    }
    // The container counts in AV_TIME_BASE units, so 12500000 gives 12.5 seconds.
    if (context->duration != AV_NOPTS_VALUE && context->duration > 0)
        probe.duration = static_cast<double>(context->duration) / AV_TIME_BASE;
    else
        probe.duration = longestStream;
    return probe;
}

} // namespace kv::ffmpeg
