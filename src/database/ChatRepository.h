#pragma once

#include "database/BaseRepository.h"
#include "database/ChatMessageRecord.h"

#include <QList>

namespace kv {

// What callers rely on of ChatRepository; the one implementation follows.
class ChatRepositoryProtocol
{
public:
    virtual ~ChatRepositoryProtocol() = default;

    // The video's rows in message_index order.
    virtual RepositoryResult<QList<ChatMessageRecord>> fetchMessageRecords(const QUuid &videoID) = 0;
    // The video's messages in chat order, with fresh identifiers.
    virtual RepositoryResult<QList<ChatMessage>> fetchMessages(const QUuid &videoID) = 0;
    // Appends the message after the video's last one (index 1 for the first). The index
    // is taken and the row written in one transaction, so concurrent appends never share one.
    virtual RepositoryResult<ChatMessageRecord> saveMessage(const ChatMessage &message, const QUuid &videoID) = 0;
};

// Each video's AI chat (table "chat_messages").
class ChatRepository : public BaseRepositoryImpl,
                       public RecordOperations<ChatRepository, ChatMessage, ChatMessageRecord>,
                       public ChatRepositoryProtocol
{
public:
    using BaseRepositoryImpl::BaseRepositoryImpl;

    RepositoryResult<QList<ChatMessageRecord>> fetchMessageRecords(const QUuid &videoID) override;
    RepositoryResult<QList<ChatMessage>> fetchMessages(const QUuid &videoID) override;
    // The same read inside an access that is already open.
    static QList<ChatMessage> readMessages(Connection &c, const QUuid &videoID);
    RepositoryResult<ChatMessageRecord> saveMessage(const ChatMessage &message, const QUuid &videoID) override;
};
static_assert(CRUDRepository<ChatRepository>);

} // namespace kv
