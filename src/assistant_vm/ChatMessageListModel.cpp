/*
 * Serves chat messages to Qt views, one row per message, and turns changes of the list into the
 * reset, insert or dataChanged notices a view needs. Two marks are worked out beside the stored
 * fields: saveFailed looks the message id up in a set, and unanswered is computed from the next
 * row and the awaiting flag. Because no insert or reset covers a changed mark on a row already
 * shown, such changes go through refreshRow.
 */
#include "assistant_vm/ChatMessageListModel.h"

#include "app/Assign.h"
#include "model/Enum.h"

#include <algorithm>

namespace kv {

int ChatMessageListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has no children, so a valid parent has no rows.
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
    case SaveFailedRole:
        return m_saveFailed.contains(m.id);
    case UnansweredRole:
        return isUnanswered(index.row());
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
        {SaveFailedRole, "saveFailed"},
        {UnansweredRole, "unanswered"},
    };
}

void ChatMessageListModel::setMessages(QList<ChatMessage> messages)
{
    // Compared before the move replaces the old list. The failure marks go with their messages;
    // the awaiting flag is left as it was.
    const bool countChanges = messages.size() != m_messages.size();
    beginResetModel();
    m_messages = std::move(messages);
    m_saveFailed.clear();
    endResetModel();
    if (countChanges)
        emit countChanged();
}

void ChatMessageListModel::prepend(const QList<ChatMessage> &older)
{
    // With c and d shown and a, b, c given, only a and b are inserted, as rows 0 to 1. When
    // nothing is missing, the early return avoids announcing an insert whose last row would be -1.
    QList<ChatMessage> missing;
    for (const ChatMessage &message : older) {
        const bool shown = std::any_of(m_messages.cbegin(), m_messages.cend(),
                                       [&](const ChatMessage &row) { return row.id == message.id; });
        if (!shown)
            missing.append(message);
    }
    if (missing.isEmpty())
        return;
    beginInsertRows(QModelIndex(), 0, int(missing.size()) - 1);
    m_messages = missing + m_messages;
    endInsertRows();
    emit countChanged();
}

void ChatMessageListModel::append(const ChatMessage &message)
{
    const int row = int(m_messages.size());
    beginInsertRows(QModelIndex(), row, row);
    m_messages.append(message);
    endInsertRows();
    // The former last row now has a successor, which can change its unanswered mark. For the very
    // first message this is row -1, which refreshRow ignores.
    refreshRow(row - 1);
    emit countChanged();
}

bool ChatMessageListModel::isUnanswered(int row) const
{
    if (row < 0 || row >= m_messages.size() || !m_messages.at(row).isUser())
        return false;
    // Only the next row counts: in question, question, answer, the first is unanswered and the
    // second is not. The awaiting flag matters for the last row alone.
    if (row + 1 < m_messages.size())
        return m_messages.at(row + 1).isUser();
    return !m_awaitingAnswer;
}

void ChatMessageListModel::markSaveFailed(const QUuid &id)
{
    for (int row = 0; row < m_messages.size(); ++row) {
        if (m_messages.at(row).id == id) {
            m_saveFailed.insert(id);
            refreshRow(row);
            return;
        }
    }
}

void ChatMessageListModel::setAwaitingAnswer(bool awaiting)
{
    // No other row depends on the flag; an empty list gives row -1 and no signal.
    if (assign(m_awaitingAnswer, awaiting))
        refreshRow(int(m_messages.size()) - 1);
}

void ChatMessageListModel::refreshRow(int row)
{
    if (row < 0 || row >= m_messages.size())
        return;
    const QModelIndex changed = index(row);
    // Names just the two computed roles, since the message itself does not change here.
    emit dataChanged(changed, changed, {SaveFailedRole, UnansweredRole});
}

} // namespace kv
