#pragma once

// Libraries of our own that the application loads while it runs rather than at its start:
// linked into the executable, they and everything they need would be mapped and relocated
// before the window could open. Each exports two symbols: its interface version, asked
// first, and its entry point. A module of another build (a copy left beside an older
// executable) has another version, or none, and is refused before its entry is touched.
#include "model/ComponentFailure.h"

#include <QStringList>

#include <optional>

namespace kv::modules {

struct ModuleName
{
    // The module's file name, e.g. "libkelvarion_ffmpeg.so".
    QString fileName;
    // The installed module folder, relative to the installed executable's folder.
    QString installedDir;
    const char *versionSymbol;
    const char *entrySymbol;
    int version;
};

// Where the module is looked for beside an executable in `applicationDir`, in order: "lib/"
// beside it (the build tree), then the installed folder. Relative to the executable only: a
// copied or installed build must not reach back into the build tree it came from.
QStringList candidates(const QString &applicationDir, const ModuleName &name);

// Checks a module file before anything maps it: a file cut short (an interrupted copy or
// upgrade) ends the process with SIGBUS once the loader touches a page past its end, so every
// loadable segment must lie inside the file. None when it may be handed to the loader (which
// may still refuse it, saying why).
std::optional<ComponentFailure> inspectFile(const QString &path);

// Checks and loads the module at `path`, checks its version and resolves its entry point;
// null with `whyNot` set otherwise. The library stays loaded for the life of the process:
// what it made may outlive any owner here.
QFunctionPointer loadEntry(const QString &path, const ModuleName &name, ComponentFailure *whyNot);

// The entry point of the first candidate beside this application's executable that exists;
// null with `whyNot` set when none exists or it cannot be loaded.
QFunctionPointer findEntry(const ModuleName &name, ComponentFailure *whyNot);

// The table the entry point of the module found beside this application's executable gives;
// null with `whyNot` set when there is none.
template <typename Table> const Table *findTable(const ModuleName &name, ComponentFailure *whyNot)
{
    using Entry = const Table *(*)();
    const auto entry = reinterpret_cast<Entry>(findEntry(name, whyNot));
    const Table *table = entry ? entry() : nullptr;
    if (entry && !table)
        *whyNot = QStringLiteral("%1 offers no table").arg(name.fileName);
    return table;
}

} // namespace kv::modules
