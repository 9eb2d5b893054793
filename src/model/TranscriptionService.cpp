/*
 * Gives each kind of transcription failure its text for the user, adding the stored message where
 * the kind carries one.
 */
#include "model/TranscriptionService.h"

namespace kv {

QString TranscriptionError::description() const
{
    switch (m_kind) {
    case Kind::transcriptionFailed:
    // Reads the same as transcriptionFailed, so code that must tell the two apart has to ask
    // kind().
    case Kind::recognizerUnusable:
        return QStringLiteral("转录失败：") + message;
    case Kind::networkError:
        return QStringLiteral("网络错误：") + message;
    case Kind::audioFileNotFound:
        return QStringLiteral("找不到音频文件");
    case Kind::unsupportedAudioFormat:
        return QStringLiteral("不支持的音频格式");
    case Kind::apiKeyInvalid:
        return QStringLiteral("API密钥无效");
    case Kind::quotaExceeded:
        return QStringLiteral("API配额已用完");
    case Kind::cancelledByUser:
        return QStringLiteral("用户取消了操作");
    }
    return {};
}

} // namespace kv
