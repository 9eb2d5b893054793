/*
 * Reads one video's chat rows in order and appends new ones, through the database that
 * BaseRepositoryImpl holds. Both ways of reading run the same SELECT; fetchMessages only opens the
 * access and leaves the work to readMessages, which a caller already inside an access can call
 * directly. Appending works out the next index and inserts the row in the same write closure.
 */
#include "database/ChatRepository.h"

#include "database/RecordIO.h"

namespace kv {

namespace {
const std::string selectByVideo = rows::selectSql<ChatMessageRecord>("WHERE video_id = ? ORDER BY message_index ASC");
}

RepositoryResult<QList<ChatMessageRecord>> ChatRepository::fetchMessageRecords(const QUuid &videoID)
{
    return database().read([&](Connection &c) { return rows::fetch<ChatMessageRecord>(c, selectByVideo, videoID); });
}

RepositoryResult<QList<ChatMessage>> ChatRepository::fetchMessages(const QUuid &videoID)
{
    return database().read([&](Connection &c) { return readMessages(c, videoID); });
}

QList<ChatMessage> ChatRepository::readMessages(Connection &c, const QUuid &videoID)
{
    const QList<ChatMessageRecord> records = rows::fetch<ChatMessageRecord>(c, selectByVideo, videoID);
    QList<ChatMessage> messages;
    messages.reserve(records.size());
    for (const ChatMessageRecord &record : records)
        messages.append(record.toChatMessage());
    return messages;
}

RepositoryResult<ChatMessageRecord> ChatRepository::saveMessage(const ChatMessage &message, const QUuid &videoID)
{
    return database().write([&](Connection &c) {
        // MAX over no rows is NULL, which COALESCE turns into 0. With indexes 1, 2 and 5 present
        // the new row gets 6, so gaps are not refilled.
        const qint64 last =
            rows::count(c, "SELECT COALESCE(MAX(message_index), 0) FROM chat_messages WHERE video_id = ?", videoID);
        const ChatMessageRecord record = ChatMessageRecord::make(message, videoID, last + 1);
        rows::insert(c, record);
        return record;
    });
}

} // namespace kv
