#pragma once

#include "model/ChatMessage.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace kv {

class Query;

// One row of "chat_messages".
struct ChatMessageRecord
{
    QUuid id;
    QUuid videoID;
    QString content;
    bool isUser = false;
    QDateTime timestamp;
    qint64 messageIndex = 0;
    std::optional<QString> videoContext; // JSON text

    static constexpr const char *table = "chat_messages";
    static constexpr const char *columns =
        R"("id", "video_id", "content", "is_user", "timestamp", "message_index", "video_context")";
    void bindColumns(Query &query) const;
    static ChatMessageRecord fromRow(const Query &row);

    // A new row (its own new id) for a message at a position of a video's chat.
    static ChatMessageRecord make(const ChatMessage &message, const QUuid &videoID, qint64 messageIndex);
    // The message with a fresh id; a context that does not decode is left out.
    ChatMessage toChatMessage() const;
};

} // namespace kv
