#pragma once

#include "database/RepositoryError.h"

#include <QSet>
#include <QString>

namespace kv {

class AppDatabase;

// Local paths of the extracted audio that the library's videos point to.
RepositoryResult<QSet<QString>> storedAudioPaths(AppDatabase &database);

// The start-up clean-up of the media work folder, keeping every stored video's audio.
// Blocking: the entry point runs it off the GUI thread once the database is open.
void removeLeftoverWorkFiles(AppDatabase &database, const QString &workDirectory);

} // namespace kv
