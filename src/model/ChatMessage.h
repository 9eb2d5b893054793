#pragma once

#include "model/Enum.h"
#include "model/Json.h"
#include "model/Transcript.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

namespace kv {

enum class ChatRole { user, assistant };

template <> struct EnumTraits<ChatRole>
{
    static constexpr std::array cases{
        std::pair{ChatRole::user, "user"},
        std::pair{ChatRole::assistant, "assistant"},
    };
};

// What the learner was watching when a message was written. Its JSON text is what chat
// storage keeps per message.
struct VideoContext
{
    QString videoTitle;
    double currentTime = 0;
    QString transcriptPreview;

    QString currentTimeFormatted() const;

    QJsonObject toJson() const;
    static JsonResult<VideoContext> fromJson(const QJsonObject &object);
};

struct ChatMessage
{
    QUuid id;
    ChatRole role = ChatRole::user;
    QString content;
    QDateTime timestamp;
    std::optional<VideoContext> videoContext;

    bool isUser() const { return role == ChatRole::user; }
    bool isAssistant() const { return role == ChatRole::assistant; }
    // Time of day in the system locale's short format, without a date.
    QString timestampFormatted() const;

    QJsonObject toJson() const;
    static JsonResult<ChatMessage> fromJson(const QJsonObject &object);
};

} // namespace kv
