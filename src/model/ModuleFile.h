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

// The running application's folder (QCoreApplication::applicationDirPath()).
QString applicationFolder();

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

// A module whose entry point returns its table of functions, as `Table`.
template <typename Table> struct LoadedModule
{
    const Table *table = nullptr;
    ComponentFailure whyNot; // set when `table` is null
};

// The module `fileName` looked for beside the application (see moduleCandidates), loaded for
// the life of the process, and its table; none, with why, when it cannot be loaded or offers none.
template <typename Table>
LoadedModule<Table> loadModuleTable(const QString &fileName, const QString &installedDir, const char *versionSymbol,
                                    int version, const char *entrySymbol)
{
    LoadedModule<Table> found;
    const QStringList candidates = moduleCandidates(applicationFolder(), fileName, installedDir);
    using Entry = const Table *(*)();
    const auto entry =
        reinterpret_cast<Entry>(loadModuleEntry(candidates, versionSymbol, version, entrySymbol, &found.whyNot));
    found.table = entry ? entry() : nullptr;
    if (entry && !found.table)
        found.whyNot = QStringLiteral("%1 offers no table").arg(candidates.value(0));
    return found;
}

} // namespace kv
