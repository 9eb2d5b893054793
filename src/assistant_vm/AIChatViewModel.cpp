/*
 * Runs the chat of the selected video. A question passes beginTurn, which checks the video and
 * shows and stores the question; the service's future then goes to watch, and finishTurn stores
 * and perhaps shows the answer. The selection can change while a request or a database job is
 * under way, so each carries the id of its video, and its outcome reaches the screen only if that
 * id is still selected. Database work is a pair of functions: the first runs on the database's
 * thread without touching this object, the second updates the members.
 */
#include "assistant_vm/AIChatViewModel.h"

#include "app/AppState.h"
#include "assistant_vm/SummaryViewModel.h"
#include "database/ChatRepository.h"
#include "database/DatabaseQueue.h"
#include "model/Deliver.h"
#include "model/Log.h"
#include "model/NotificationCenter.h"

#include <QDateTime>
#include <QFuture>

namespace kv {

namespace {

void printProgress(const QString &text)
{
    log(lcAssistant(), QStringLiteral("对话进度: ") + text);
}

// Questions carry a video context; answers are created without one.
ChatMessage newMessage(ChatRole role, const QString &content, std::optional<VideoContext> context = std::nullopt)
{
    return ChatMessage{QUuid::createUuid(), role, content, QDateTime::currentDateTime(), std::move(context)};
}

} // namespace

AIChatViewModel::AIChatViewModel(AIChatService &chatService, std::shared_ptr<ChatRepositoryProtocol> chatRepository,
                                 DatabaseQueue &databaseQueue, TextLookup systemText, QObject *parent)
    : QObject(parent)
    , m_chatService(chatService)
    , m_chatRepository(std::move(chatRepository))
    , m_databaseQueue(databaseQueue)
    , m_historyReads(std::make_unique<LatestRequest>())
    , m_text(std::move(systemText))
    , m_messages(this)
{
    // A provider's failure on screen is said again after a language switch: its transport
    // part is Qt's own text, which follows the interface language.
    connect(&NotificationCenter::instance(), &NotificationCenter::posted, this, [this](const QString &name) {
        // Only an error shown with its failure can be worded again; other texts stay as they are.
        // The failure is passed back in because showError replaces the kept one, and the next
        // language switch needs it too.
        if (name == languageDidChangeNotification && m_shownFailure)
            showError(m_shownFailure->description(m_text), m_shownFailure);
    });
}

// Defined here because the header only forward-declares LatestRequest, and unique_ptr needs the
// complete type to delete it.
AIChatViewModel::~AIChatViewModel() = default;

QString AIChatViewModel::quickActionText(QuickActionMode mode)
{
    switch (mode) {
    case QuickActionMode::summarize:
        return QStringLiteral("请你帮我总结本段视频的核心知识点，用 3～7 条要点列出。");
    case QuickActionMode::takeNotes:
        return QStringLiteral("请你把本段视频整理成「学习笔记」，格式包括：\n- 简短概述（1 段话）\n- 核心概念列表\n- "
                              "实战建议或练习题（2～5 条）");
    case QuickActionMode::askQuestion:
        return QStringLiteral("请根据视频内容提出 3-5 个启发性问题，帮助我深入思考。");
    }
    return {};
}

// The raw values, which are the strings that quickAction parses back with fromRaw.
QStringList AIChatViewModel::quickActionModes() const
{
    QStringList modes;
    for (QuickActionMode mode : allCases<QuickActionMode>())
        modes << rawValue(mode);
    return modes;
}

void AIChatViewModel::setAppState(AppState *appState)
{
    log(lcAssistant(), QStringLiteral("🔧 AIChatViewModel: 开始设置 AppState 引用"));
    // Without this, selection changes in the previous state would still reach this chat.
    if (m_appState)
        disconnect(m_appState, nullptr, this, nullptr);
    m_appState = appState;
    // Forgets what was delivered, so the call at the end reloads the chat even when the new state
    // has the same video selected.
    m_deliveredVideoId.reset();
    if (appState) {
        connect(appState, &AppState::selectedVideoChanged, this, &AIChatViewModel::selectedVideoChanged);
        connect(appState, &AppState::selectionChanged, this, &AIChatViewModel::hasVideoContentChanged);
    }
    log(lcAssistant(), QStringLiteral("🔧 AIChatViewModel: AppState 引用已设置，开始监听视频切换"));
    const VideoItem *selected = appState ? appState->selectedVideo() : nullptr;
    log(lcAssistant(),
        QStringLiteral("🎬 AIChatViewModel: 当前选中视频 -> ") + (selected ? selected->title : QStringLiteral("无")));
    // The connections above report only later changes, so the present state is announced by hand.
    emit hasVideoContentChanged();
    selectedVideoChanged();
}

std::optional<QUuid> AIChatViewModel::selectedVideoId() const
{
    // An id that names no video of the selected project (a new project is selected) selects none.
    const VideoItem *video = m_appState ? m_appState->selectedVideo() : nullptr;
    return video ? std::optional<QUuid>(video->id) : std::nullopt;
}

bool AIChatViewModel::hasVideoContent() const
{
    const VideoItem *video = m_appState ? m_appState->selectedVideo() : nullptr;
    return video && hasUsableTranscript(*video);
}

void AIChatViewModel::selectedVideoChanged()
{
    const std::optional<QUuid> id = selectedVideoId();
    // The outer optional tells "nothing delivered yet" from "no video delivered". The first call
    // without a selection therefore gets through and clears the chat, a second one returns here. A
    // repeated signal for the same video also stops here and leaves the messages on screen.
    if (m_deliveredVideoId && *m_deliveredVideoId == id)
        return;
    m_deliveredVideoId = id;
    log(lcAssistant(),
        QStringLiteral("📡 AIChatViewModel: 监听到 selectedVideoID 变化 -> ")
            + (id ? shortId(*id) : QStringLiteral("nil")));
    log(lcAssistant(),
        QStringLiteral("🎬 AIChatViewModel: 检测到视频切换 -> ") + (id ? shortId(*id) : QStringLiteral("nil")));
    // Another video's messages never show under this one, not even while its history loads.
    clearMessages();
    if (!id) {
        // A read still under way would otherwise fill the list although no video is selected. In
        // the other branch the new ticket does this.
        m_historyReads->dropAll();
        log(lcAssistant(), QStringLiteral("🧹 AIChatViewModel: 无选中视频，清空对话记录"));
    } else {
        loadChatHistory(*id);
    }
    // The new video may have a question still open from an earlier visit, and then loading shows
    // again.
    updateLoading();
}

namespace {
// The history as the database's thread read it; none when a newer selection made it pointless.
using HistoryRead = std::optional<RepositoryResult<QList<ChatMessage>>>;
} // namespace

void AIChatViewModel::loadChatHistory(const QUuid &videoId)
{
    // Taking a new ticket outdates those handed out before, so of several quick selections only
    // the last one fills the list.
    const LatestRequest::Ticket ticket = m_historyReads->next();
    m_databaseQueue.deliver(
        this,
        [repository = m_chatRepository, ticket, videoId]() -> HistoryRead {
            // Checked here to spare a pointless read, and again on delivery, since the selection
            // can change between the two.
            if (!ticket.isCurrent())
                return std::nullopt;
            return repository->fetchMessages(videoId);
        },
        [this, ticket](const HistoryRead &history) {
            if (!history || !ticket.isCurrent())
                return;
            // Two layers: the outer optional was checked above, this tests the result inside it
            // for a database error. The list itself is **history.
            if (!*history) {
                warn(lcAssistant(),
                     QStringLiteral("❌ AIChatViewModel: 加载聊天记录失败: ") + history->error().logText());
                showError(m_text("error.load_chat_failed"));
                return;
            }
            // Questions asked while it loaded stay below it, with their marks.
            m_messages.prepend(**history);
            log(lcAssistant(), QStringLiteral("💾 AIChatViewModel: 从数据库加载 %1 条聊天记录").arg((*history)->size()));
        });
}

// Checks, shows and stores a question before anything is sent. Without a value the error is
// already on screen and the caller must not send.
std::optional<AIChatViewModel::Turn> AIChatViewModel::beginTurn(const QString &content)
{
    const VideoItem *selected = m_appState ? m_appState->selectedVideo() : nullptr;
    if (!selected) {
        showError(m_text("error.select_video_first"));
        return std::nullopt;
    }
    if (!hasUsableTranscript(*selected)) {
        showError(m_text("error.transcript_required"));
        return std::nullopt;
    }
    clearError();
    // Copies the video and transcript, so the turn doesn't depend on the selected item afterwards.
    // Reading the transcript relies on the hasUsableTranscript check above.
    Turn turn{*selected, *selected->transcript};
    const ChatMessage message = newMessage(ChatRole::user, content, makeVideoContext(turn.video, turn.transcript));
    // Shown and handed in for storing before the request starts, so a failed request leaves the
    // question in the chat.
    m_messages.append(message);
    saveMessage(message, turn.video.id);
    return turn;
}

bool AIChatViewModel::sendMessage(const QString &text)
{
    const std::optional<Turn> turn = beginTurn(text);
    if (!turn)
        return false;
    watch(m_chatService.sendChatMessage(turn->transcript, text, turn->video.title, currentTime(turn->video),
                                        turn->video.duration, this, printProgress),
          turn->video.id);
    return true;
}

bool AIChatViewModel::quickAction(const QString &mode)
{
    const std::optional<QuickActionMode> parsed = fromRaw<QuickActionMode>(mode);
    // An unknown mode gives false without showing an error.
    return parsed && quickAction(*parsed);
}

bool AIChatViewModel::quickAction(QuickActionMode mode)
{
    const std::optional<Turn> turn = beginTurn(quickActionText(mode));
    if (!turn)
        return false;
    watch(m_chatService.sendPresetMessage(turn->transcript, mode, turn->video.title, this, printProgress),
          turn->video.id);
    return true;
}

void AIChatViewModel::watch(QFuture<SummaryResult<QString>> answer, const QUuid &videoId)
{
    // A count, not a flag, because one video can have several questions open: with two sent it is
    // 2, the first answer brings it to 1 and loading stays on, the second ends it. It is raised
    // before the result is hooked up, so finishTurn has a count to take back.
    ++m_pending[videoId];
    updateLoading();
    onResult(this, answer, [this, videoId](const SummaryResult<QString> &result) { finishTurn(videoId, result); });
}

// Stored for the video that asked, shown only while that video is selected.
void AIChatViewModel::finishTurn(const QUuid &videoId, const SummaryResult<QString> &answer)
{
    // Dropping the entry at zero keeps the table to videos with open questions.
    if (--m_pending[videoId] <= 0)
        m_pending.remove(videoId);
    // Also false when no video is selected, as an empty optional never equals an id.
    const bool shown = selectedVideoId() == videoId;
    if (answer) {
        const ChatMessage reply = newMessage(ChatRole::assistant, *answer);
        if (shown)
            m_messages.append(reply);
        saveMessage(reply, videoId);
    } else {
        // A failure isn't stored as a message: it goes to the banner, or only to the log when
        // another video is selected by now.
        const QString text = answer.error().description(m_text);
        if (shown)
            showError(text, answer.error());
        else
            warn(lcAssistant(),
                 QStringLiteral("⚠️ AIChatViewModel: 视频 %1 的提问失败（已切换视频）: %2")
                     .arg(shortId(videoId), text));
    }
    updateLoading();
}

void AIChatViewModel::saveMessage(const ChatMessage &message, const QUuid &videoId)
{
    m_databaseQueue.deliver(
        this,
        [repository = m_chatRepository, message, videoId]() -> std::optional<QString> {
            const auto saved = repository->saveMessage(message, videoId);
            if (saved)
                return std::nullopt;
            warn(lcAssistant(), QStringLiteral("❌ AIChatViewModel: 保存聊天消息失败: ") + saved.error().logText());
            return saved.error().description();
        },
        [this, id = message.id, videoId](const std::optional<QString> &failure) {
            // Once another video is selected, the failure is left to the log line above.
            if (failure && selectedVideoId() == videoId)
                showSaveFailure(id, *failure);
        });
}

// The message stays on screen, marked: it is gone once the chat leaves this video (the history is
// read again from the file), and the banner says so.
void AIChatViewModel::showSaveFailure(const QUuid &messageId, const QString &reason)
{
    m_messages.markSaveFailed(messageId);
    showError(m_text("error.save_chat_failed").arg(reason));
}

double AIChatViewModel::currentTime(const VideoItem &video) const
{
    // The player's live position comes first; without a player, the position kept in the video
    // item is used.
    if (m_appState && m_appState->playerViewModel())
        return m_appState->playerViewModel()->currentTime();
    return video.currentPosition;
}

VideoContext AIChatViewModel::makeVideoContext(const VideoItem &video, const Transcript &transcript) const
{
    // The preview joins the texts of at most the first three segments; a transcript without
    // segments gives an empty one.
    QStringList preview;
    for (qsizetype i = 0; i < transcript.segments.size() && i < 3; ++i)
        preview << transcript.segments[i].text;
    return VideoContext{video.title, currentTime(video), preview.join(u' ')};
}

void AIChatViewModel::clearError()
{
    // Spares listeners a signal when no error is showing.
    if (!m_hasError && m_errorMessage.isEmpty())
        return;
    m_errorMessage.clear();
    m_hasError = false;
    // Otherwise the next language switch would bring the dismissed error back.
    m_shownFailure.reset();
    emit errorChanged();
}

// Empties the list and the banner only. Stored messages stay, and open requests run on.
void AIChatViewModel::clearMessages()
{
    m_messages.clear();
    clearError();
}

void AIChatViewModel::showError(const QString &text, std::optional<SummaryServiceError> failure)
{
    // Set even when there is no failure: an older one left here would replace this text at the
    // next language switch.
    m_shownFailure = std::move(failure);
    m_errorMessage = text;
    m_hasError = true;
    emit errorChanged();
}

// Loading shows while the selected video has a question awaiting its answer.
void AIChatViewModel::updateLoading()
{
    const std::optional<QUuid> id = selectedVideoId();
    // value() gives 0 for a video without open questions and, unlike operator[], adds no entry.
    const bool loading = id && m_pending.value(*id) > 0;
    // The list model is told on every call; the check below holds back only isLoadingChanged.
    m_messages.setAwaitingAnswer(loading);
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

} // namespace kv
