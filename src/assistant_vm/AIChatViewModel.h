#pragma once

#include "assistant/AIChatService.h"
#include "assistant_vm/ChatMessageListModel.h"
#include "assistant/TextLookup.h"
#include "model/VideoItem.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <memory>
#include <optional>

namespace kv {

class AppState;
class ChatRepositoryProtocol;
class DatabaseQueue;
class LatestRequest;

// The chat of the selected video for the assistant panel. Each question is shown at once,
// stored and sent on its own, and its answer is stored for the video that asked; the answer
// appears in the list only while that video is selected. Reads and writes of the chat run on
// the database's thread; a message that could not be stored is marked when that is known.
class AIChatViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(kv::ChatMessageListModel *messages READ messages CONSTANT)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    Q_PROPERTY(bool hasVideoContent READ hasVideoContent NOTIFY hasVideoContentChanged)
    Q_PROPERTY(QStringList quickActionModes READ quickActionModes CONSTANT)

public:
    // The repository is used on `databaseQueue` (the database's thread); both outlive the
    // work handed to it.
    AIChatViewModel(AIChatService &chatService, std::shared_ptr<ChatRepositoryProtocol> chatRepository,
                    DatabaseQueue &databaseQueue, TextLookup systemText, QObject *parent = nullptr);
    ~AIChatViewModel() override;

    void setAppState(AppState *appState);

    ChatMessageListModel *messages() { return &m_messages; }
    bool isLoading() const { return m_isLoading; }
    QString errorMessage() const { return m_errorMessage; }
    bool hasError() const { return m_hasError; }
    bool hasVideoContent() const;
    QStringList quickActionModes() const;

    // True when the question was taken (shown, sent, and handed in to be stored); the panel
    // clears its field only then. False when an error is shown instead.
    Q_INVOKABLE bool sendMessage(const QString &text);
    // `mode` is "summarize", "takeNotes" or "askQuestion".
    Q_INVOKABLE bool quickAction(const QString &mode);
    bool quickAction(QuickActionMode mode);
    Q_INVOKABLE void clearError();
    Q_INVOKABLE void clearMessages();

    // What the learner sees for a quick action (the provider receives the preset prompt).
    static QString quickActionText(QuickActionMode mode);

signals:
    void isLoadingChanged();
    void errorChanged();
    void hasVideoContentChanged();

private:
    struct Turn
    {
        VideoItem video;
        Transcript transcript;
    };
    std::optional<Turn> beginTurn(const QString &content);
    void watch(QFuture<SummaryResult<QString>> answer, const QUuid &videoId);
    void finishTurn(const QUuid &videoId, const SummaryResult<QString> &answer);
    void selectedVideoChanged();
    void loadChatHistory(const QUuid &videoId);
    // Stored after every message handed in before; one that could not be stored is marked
    // (with the reason in the banner) while its video is selected.
    void saveMessage(const ChatMessage &message, const QUuid &videoId);
    void showSaveFailure(const QUuid &messageId, const QString &reason);
    VideoContext makeVideoContext(const VideoItem &video, const Transcript &transcript) const;
    double currentTime(const VideoItem &video) const;
    // `failure`: the provider's failure the text describes, said again on a language switch.
    void showError(const QString &text, std::optional<SummaryServiceError> failure = std::nullopt);
    void updateLoading();
    std::optional<QUuid> selectedVideoId() const;

    AIChatService &m_chatService;
    // Shared with the work handed to the database's thread, which may outlive this object.
    std::shared_ptr<ChatRepositoryProtocol> m_chatRepository;
    DatabaseQueue &m_databaseQueue;
    // The selected video's history; a read for a video selected before is dropped.
    std::unique_ptr<LatestRequest> m_historyReads;
    TextLookup m_text;
    QPointer<AppState> m_appState;
    std::optional<std::optional<QUuid>> m_deliveredVideoId;
    // Requests awaiting an answer, per video that asked.
    QHash<QUuid, int> m_pending;

    ChatMessageListModel m_messages;
    bool m_isLoading = false;
    QString m_errorMessage;
    bool m_hasError = false;
    std::optional<SummaryServiceError> m_shownFailure;
};

} // namespace kv
