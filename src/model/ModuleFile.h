#pragma once

// Libraries of our own that the application loads when it first needs them (FFmpeg's module,
// the network transport), so that what they link is not mapped and relocated before the window
// opens. Each exports two functions: the version of the interface it was built with, asked
// first, and its entry point. One of another build (a copy left beside an older executable) has
// another version, or none, and is refused before its entry point is called.
#include "model/ComponentFailure.h"

#include <QFunctionPointer>
#include <QString>
#include <QStringList>

#include <optional>

namespace kv {

// Checks a library file before anything maps it: a file cut short (an interrupted copy or
// upgrade) ends the process with SIGBUS once the loader touches a page past its end, so every
// loadable segment must lie inside the file. None when it may be handed to the loader (which
// may still refuse it, saying why).
std::optional<ComponentFailure> inspectModuleFile(const QString &path);

// Where a module named `fileName` is looked for beside an executable in `applicationDir`, in
// order: "lib/" beside it (the build tree), then `installedDir` (relative to the executable's
// folder), never anywhere else, so a copied or installed build does not reach back into the build
// tree it came from.
QStringList moduleCandidates(const QString &applicationDir, const QString &fileName, const QString &installedDir);

// The first of `candidates` that exists, checked and loaded for the life of the process, whose
// function `versionSymbol` returns `version`: its function `entrySymbol`. Null with `whyNot` set
// otherwise (missing, damaged, of another build, refused by the loader).
QFunctionPointer loadModuleEntry(const QStringList &candidates, const char *versionSymbol, int version,
                                 const char *entrySymbol, ComponentFailure *whyNot);

} // namespace kv
