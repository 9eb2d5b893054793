#pragma once

// What the FFmpeg module offers the application. The module is a library of its own,
// loaded on first use: linked into the executable, FFmpeg's hundred-odd dependencies would be
// mapped and relocated before the window could open.
#include "media/AudioDecoder.h"
#include "media/MediaProbe.h"

namespace kv::ffmpeg {

struct Module
{
    MediaProbe (*probe)(const QString &path);
    Result<std::unique_ptr<AudioDecoder>, AudioDecodeError> (*openDecoder)(const QString &path);
};

// The module's one exported symbol returns its table.
inline constexpr char moduleEntryPoint[] = "kelvarion_ffmpeg_module";
using ModuleEntryPoint = const Module *(*)();

// The module's side: what the table points at.
MediaProbe probeFile(const QString &path);
Result<std::unique_ptr<AudioDecoder>, AudioDecodeError> openDecoder(const QString &path);

// The application's side: the module's table, loaded once; null with `whyNot` set when the
// module cannot be loaded.
const Module *loadedModule(QString *whyNot = nullptr);

} // namespace kv::ffmpeg
