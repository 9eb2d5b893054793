#pragma once

#include "database/BaseRepository.h"
#include "database/ChatMessageRecord.h"

#include <QList>

namespace kv {

// Each video's AI chat (table "chat_messages").
class ChatRepository : public BaseRepositoryImpl
{
public:
    using BaseRepositoryImpl::BaseRepositoryImpl;

    // The video's rows in message_index order.
    RepositoryResult<QList<ChatMessageRecord>> fetchMessageRecords(const QUuid &videoID);
    // The video's messages in chat order, with fresh identifiers.
    RepositoryResult<QList<ChatMessage>> fetchMessages(const QUuid &videoID);
    // Appends the message after the video's last one (index 1 for the first). The index
    // is taken and the row written in one transaction, so concurrent appends never share one.
    RepositoryResult<ChatMessageRecord> saveMessage(const ChatMessage &message, const QUuid &videoID);
};

} // namespace kv
