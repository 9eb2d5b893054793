// The FFmpeg module's entry: the only symbols it exports.
#include "media/FFmpegModule.h"

extern "C" __attribute__((visibility("default"))) int kelvarion_ffmpeg_interface_version()
{
    return kv::ffmpeg::moduleInterfaceVersion;
}

extern "C" __attribute__((visibility("default"))) const kv::ffmpeg::Module *kelvarion_ffmpeg_module()
{
    static const kv::ffmpeg::Module module{&kv::ffmpeg::probeFile, &kv::ffmpeg::openDecoder};
    return &module;
}
