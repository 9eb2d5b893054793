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

// Qt Multimedia playback, the open dialog and the default subtitle builder, over the database's thread.
inline std::unique_ptr<kv::PlayerViewModel> productionPlayer(kv::AppDatabase &database)
{
    auto fileImporter = std::make_unique<kv::FileImporterService>();
    const kv::RecentProbes probes;
    auto player =
        std::make_unique<kv::PlayerViewModel>(std::make_unique<kv::AVPlayerVideoService>(probes),
                                              std::make_unique<kv::FilePickerVideoImportService>(fileImporter.get(),
                                                                                                 probes),
                                              std::make_shared<kv::SubtitleRepository>(database), database.dbQueue(),
                                              std::make_unique<kv::DefaultSubtitleService>());
    // The dialog goes with the player that uses it.
    fileImporter.release()->setParent(player.get());
    return player;
}

// Starts the first read of the library, as the application's state does.
inline std::unique_ptr<kv::AppState> productionState(kv::AppDatabase &database)
{
    return std::make_unique<kv::AppState>(database, kv::LibraryRepositories::on(database), productionPlayer(database));
}

} // namespace kvtest
