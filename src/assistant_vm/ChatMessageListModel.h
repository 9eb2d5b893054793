#pragma once

#include "model/ChatMessage.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QUuid>

namespace kv {

// The chat shown in the assistant panel, oldest first. New messages are inserted as rows,
// so a list view keeps its place; a switch of video replaces the whole list.
// Each row also says whether the message failed to be stored (it will be gone after a
// restart) and whether it is a question without an answer after it. The latter follows
// from the rows alone, so a history read after a crash during a pending answer shows the
// question as unanswered too.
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
        SaveFailedRole,
        UnansweredRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<ChatMessage> &messages() const { return m_messages; }
    void setMessages(QList<ChatMessage> messages);
    void append(const ChatMessage &message);
    // Puts older messages (a history read while newer ones were already shown) above the
    // rows shown, leaving those rows and their marks as they are; a message shown already is
    // not shown twice.
    void prepend(const QList<ChatMessage> &older);
    void clear() { setMessages({}); }
    // The row of that message, if shown, is marked as not stored.
    void markSaveFailed(const QUuid &id);
    bool saveFailed(const QUuid &id) const { return m_saveFailed.contains(id); }
    // While an answer to the last question is awaited, that question is not unanswered.
    void setAwaitingAnswer(bool awaiting);
    bool isUnanswered(int row) const;

signals:
    void countChanged();

private:
    void refreshRow(int row);

    QList<ChatMessage> m_messages;
    QSet<QUuid> m_saveFailed;
    bool m_awaitingAnswer = false;
};

} // namespace kv
