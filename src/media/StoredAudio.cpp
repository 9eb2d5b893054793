/*
 * Gathers the audio paths stored in the database and hands them to the work folder's clean-up as
 * the files to keep.
 */
#include "media/StoredAudio.h"

#include "database/AppDatabase.h"
#include "database/Connection.h"
#include "media/WorkFileCleanup.h"
#include "model/Log.h"

namespace kv {

RepositoryResult<QSet<QString>> storedAudioPaths(AppDatabase &database)
{
    return database.read([](Connection &c) {
        // A set, so a path shared by two videos is held once.
        QSet<QString> found;
        Query query(c, "SELECT audio_file_url FROM videos WHERE audio_file_url IS NOT NULL");
        while (query.next())
            found.insert(query.text(0));
        return found;
    });
}

void removeLeftoverWorkFiles(AppDatabase &database, const QString &workDirectory)
{
    const auto paths = storedAudioPaths(database);
    // Without knowing which audio the videos use, nothing is removed.
    if (!paths) {
        log(QStringLiteral("⚠️ 读取视频音频路径失败，跳过工作文件清理: ") + paths.error().description());
        return;
    }
    // An empty set is a successful answer too, and the clean-up still runs.
    removeLeftoverWorkFiles(workDirectory, *paths);
}

} // namespace kv
