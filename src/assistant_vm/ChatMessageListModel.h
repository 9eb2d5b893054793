#pragma once

#include "model/ChatMessage.h"

#include <QAbstractListModel>
#include <QList>

namespace kv {

// The chat shown in the assistant panel, oldest first. New messages are inserted as rows,
// so a list view keeps its place; a switch of video replaces the whole list.
class ChatMessageListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        RoleRole,
        ContentRole,
        IsUserRole,
        TimestampRole,
        TimestampTextRole,
        HasContextRole,
        ContextVideoTitleRole,
        ContextTimeTextRole,
        TranscriptPreviewRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<ChatMessage> &messages() const { return m_messages; }
    void setMessages(QList<ChatMessage> messages);
    void append(const ChatMessage &message);
    void clear() { setMessages({}); }

signals:
    void countChanged();

private:
    QList<ChatMessage> m_messages;
};

} // namespace kv
