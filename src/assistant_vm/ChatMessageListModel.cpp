#include "assistant_vm/ChatMessageListModel.h"

#include "model/Enum.h"

namespace kv {

int ChatMessageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_messages.size());
}

QVariant ChatMessageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_messages.size())
        return {};
    const ChatMessage &m = m_messages.at(index.row());
    switch (role) {
    case IdRole:
        return m.id.toString(QUuid::WithoutBraces);
    case RoleRole:
        return rawValue(m.role);
    case ContentRole:
        return m.content;
    case IsUserRole:
        return m.isUser();
    case TimestampRole:
        return m.timestamp;
    case TimestampTextRole:
        return m.timestampFormatted();
    case HasContextRole:
        return m.videoContext.has_value();
    case ContextVideoTitleRole:
        return m.videoContext ? m.videoContext->videoTitle : QString();
    case ContextTimeTextRole:
        return m.videoContext ? m.videoContext->currentTimeFormatted() : QString();
    case TranscriptPreviewRole:
        return m.videoContext ? m.videoContext->transcriptPreview : QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatMessageListModel::roleNames() const
{
    return {
        {IdRole, "messageId"},
        {RoleRole, "role"},
        {ContentRole, "content"},
        {IsUserRole, "isUser"},
        {TimestampRole, "timestamp"},
        {TimestampTextRole, "timestampText"},
        {HasContextRole, "hasContext"},
        {ContextVideoTitleRole, "contextVideoTitle"},
        {ContextTimeTextRole, "contextTimeText"},
        {TranscriptPreviewRole, "transcriptPreview"},
    };
}

void ChatMessageListModel::setMessages(QList<ChatMessage> messages)
{
    const bool countChanges = messages.size() != m_messages.size();
    beginResetModel();
    m_messages = std::move(messages);
    endResetModel();
    if (countChanges)
        emit countChanged();
}

void ChatMessageListModel::append(const ChatMessage &message)
{
    const int row = int(m_messages.size());
    beginInsertRows(QModelIndex(), row, row);
    m_messages.append(message);
    endInsertRows();
    emit countChanged();
}

} // namespace kv
