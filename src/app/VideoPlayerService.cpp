/*
 * Gives the text for a player error and answers hasMedia() from whatever player() returns.
 */
#include "app/VideoPlayerService.h"

#include "media/MediaProbe.h"

namespace kv {

QString VideoPlayerError::description() const
{
    switch (m_kind) {
    case Kind::playbackFailed:
        return QStringLiteral("播放失败：") + message;
    case Kind::invalidURL:
        return QStringLiteral("无效的视频文件路径");
    case Kind::assetNotFound:
        return QStringLiteral("找不到视频文件");
    case Kind::seekFailed:
        return QStringLiteral("跳转失败");
    case Kind::componentUnavailable:
        // The other cases return fixed literals; this text is looked up through interfaceText.
        return component.description(&interfaceText);
    case Kind::loadingTimeout:
        break;
    }
    return QStringLiteral("视频加载超时");
}

bool VideoPlayerService::hasMedia() const
{
    // player() may return null, so it is tested before source().
    const playback::Player *current = player();
    return current && !current->source().isEmpty();
}

} // namespace kv
