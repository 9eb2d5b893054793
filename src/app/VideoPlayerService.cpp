#include "app/VideoPlayerService.h"

#include <QMediaPlayer>

namespace kv {

QString VideoPlayerError::description() const
{
    switch (kind) {
    case Kind::PlaybackFailed:
        return QStringLiteral("播放失败：") + message;
    case Kind::InvalidURL:
        return QStringLiteral("无效的视频文件路径");
    case Kind::AssetNotFound:
        return QStringLiteral("找不到视频文件");
    case Kind::SeekFailed:
        return QStringLiteral("跳转失败");
    case Kind::LoadingTimeout:
        break;
    }
    return QStringLiteral("视频加载超时");
}

bool VideoPlayerService::hasMedia() const
{
    const QMediaPlayer *current = player();
    return current && !current->source().isEmpty();
}

} // namespace kv
