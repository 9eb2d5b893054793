#include "media_vm/StoredAudio.h"

#include "database/VideoRepository.h"
#include "media/WorkFileCleanup.h"
#include "model/Log.h"

namespace kv {

void removeLeftoverWorkFiles(VideoRepository &videos, const QString &workDirectory)
{
    const auto paths = videos.fetchAudioFilePaths();
    // Without knowing which audio the videos use, nothing is removed.
    if (!paths) {
        warn(lcMedia(),
             QStringLiteral("⚠️ 读取视频音频路径失败，跳过工作文件清理: ")
                 + paths.error().logText());
        return;
    }
    removeLeftoverWorkFiles(workDirectory, *paths);
}

} // namespace kv
