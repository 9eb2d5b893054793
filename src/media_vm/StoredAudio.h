#pragma once

#include <QString>

namespace kv {

class VideoRepository;

// The start-up clean-up of the media work folder, keeping every stored video's audio.
// Blocking: the entry point runs it off the GUI thread once the database is open.
void removeLeftoverWorkFiles(VideoRepository &videos, const QString &workDirectory);

} // namespace kv
