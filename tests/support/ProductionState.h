#pragma once

// The application state and player over a database, built from the production parts as the
// application builds them, for tests that meet the real player.

#include "app/AVPlayerVideoService.h"
#include "app/AppState.h"
#include "app/LibraryCache.h"
#include "app/PlayerViewModel.h"
#include "app/RecentProbes.h"
#include "app/VideoImport.h"
#include "database/AppDatabase.h"
#include "database/SubtitleRepository.h"
#include "model/SubtitleService.h"

#include <memory>

namespace kvtest {

// Qt Multimedia playback, the open dialog and the default subtitle builder; the caller owns it.
inline kv::PlayerViewModel *productionPlayer(kv::AppDatabase &database)
{
    auto *fileImporter = new kv::FileImporterService();
    const kv::RecentProbes probes;
    auto *player = new kv::PlayerViewModel(std::make_unique<kv::AVPlayerVideoService>(probes),
                                           std::make_unique<kv::FilePickerVideoImportService>(fileImporter, probes),
                                           std::make_shared<kv::SubtitleRepository>(database),
                                           std::make_unique<kv::DefaultSubtitleService>());
    fileImporter->setParent(player);
    return player;
}

// Starts the first read of the library, as the application's state does.
inline std::unique_ptr<kv::AppState> productionState(kv::AppDatabase &database)
{
    return std::make_unique<kv::AppState>(database, kv::LibraryRepositories::on(database), productionPlayer(database));
}

} // namespace kvtest
