#pragma once

// What the FFmpeg module offers the application. The module is a library of its own,
// loaded on first use: linked into the executable, FFmpeg's hundred-odd dependencies would be
// mapped and relocated before the window could open.
#include "media/AudioDecoder.h"
#include "media/MediaProbe.h"

#include <optional>

namespace kv::ffmpeg {

struct Module
{
    MediaProbe (*probe)(const QString &path);
    Result<std::unique_ptr<AudioDecoder>, AudioDecodeError> (*openDecoder)(const QString &path);
};

// The module exports two symbols: the version of the table it was built with, asked first,
// and the table. A module of another build (a copy left beside an older executable) has
// another version, or none, and is refused before its table is touched. Raise the version
// whenever `Module` or a type it passes changes.
inline constexpr int moduleInterfaceVersion = 2;
inline constexpr char moduleVersionSymbol[] = "kelvarion_ffmpeg_interface_version";
inline constexpr char moduleEntryPoint[] = "kelvarion_ffmpeg_module";
using ModuleVersion = int (*)();
using ModuleEntryPoint = const Module *(*)();

// The module's side: what the table points at.
MediaProbe probeFile(const QString &path);
Result<std::unique_ptr<AudioDecoder>, AudioDecodeError> openDecoder(const QString &path);

// The application's side: the module's table, loaded once; null with `whyNot` set when the
// module cannot be loaded. It is looked for only beside the executable ("lib/" in the build
// tree) and in the installed library folder ("../lib/kelvarion/" from the executable).
const Module *loadedModule(ComponentFailure *whyNot = nullptr);

// Where the module is looked for beside an executable in `applicationDir`, in order.
QStringList moduleCandidates(const QString &applicationDir);

// Checks and loads the first of `candidates` that exists and checks its version; null with
// `whyNot` set otherwise. The library stays loaded for the life of the process.
const Module *loadModule(const QStringList &candidates, ComponentFailure *whyNot);

} // namespace kv::ffmpeg
