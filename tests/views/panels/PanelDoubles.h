#pragma once

// Typed stand-ins for the panels' view models: subclasses of the real classes, so a panel
// takes them for its required inputs, whose published state the test sets directly. A
// property declared here hides the base class's property of the same name; QML looks
// names up on the object it holds, so the panel reads the stand-in's value.

#include "AssistantFixtures.h"
#include "TestDatabase.h"
#include "assistant/AIChatService.h"
#include "assistant_vm/AIChatViewModel.h"
#include "assistant_vm/SettingsViewModel.h"
#include "assistant_vm/SummaryViewModel.h"
#include "database/ChatRepository.h"
#include "database/SummaryRepository.h"
#include "media/AVAudioExtractionService.h"
#include "media_vm/AudioProcessingViewModel.h"
#include "media/LocalWhisperTranscriptionService.h"

#include <QJSValue>

namespace kv::test {

// What the base classes are built over; the stand-ins never reach them. The test's fixture
// owns one set, which outlives every stand-in.
struct StandInParts
{
    static inline StandInParts *shared = nullptr;

    ServiceFixture services;
    TestDatabase database;
    SummaryRepository summaries{*database.db};
    ChatRepository chats{*database.db};
    AIChatService chatService{services.summary, PromptTemplateBuilder(services.lookup())};
    AVAudioExtractionService extraction;
    LocalWhisperTranscriptionService recognizer;
    AudioSegmentationService segmentation;
};

class AudioJobStandIn : public AudioProcessingViewModel
{
    Q_OBJECT
    Q_PROPERTY(bool isExtractingAudio MEMBER m_extracting NOTIFY changed)
    Q_PROPERTY(bool isTranscribing MEMBER m_transcribing NOTIFY changed)
    Q_PROPERTY(QString transcriptionMessage MEMBER m_message NOTIFY changed)
    Q_PROPERTY(int currentSegmentIndex MEMBER m_current NOTIFY changed)
    Q_PROPERTY(int totalSegments MEMBER m_total NOTIFY changed)
    Q_PROPERTY(double currentTranscriptionElapsedTime MEMBER m_elapsed NOTIFY changed)
    Q_PROPERTY(bool hasCurrentTranscriptionElapsedTime MEMBER m_hasElapsed NOTIFY changed)

public:
    AudioJobStandIn()
        : AudioJobStandIn(*StandInParts::shared)
    { }

signals:
    void changed();

private:
    explicit AudioJobStandIn(StandInParts &parts)
        : AudioProcessingViewModel(parts.extraction, parts.recognizer, parts.segmentation)
    { }
    bool m_extracting = false;
    bool m_transcribing = false;
    QString m_message;
    int m_current = 0;
    int m_total = 0;
    double m_elapsed = 0;
    bool m_hasElapsed = false;
};

class SettingsStandIn : public SettingsViewModel
{
    Q_OBJECT
    Q_PROPERTY(QString apiKey MEMBER m_apiKey NOTIFY changed)
    Q_PROPERTY(kv::SettingsViewModel::KeyTestOutcome apiKeyTestSuccess MEMBER m_testSuccess NOTIFY changed)
    Q_PROPERTY(bool keyringAnswered MEMBER m_keyringAnswered NOTIFY changed)

public:
    SettingsStandIn()
        : SettingsStandIn(*StandInParts::shared)
    { }

signals:
    void changed();

private:
    explicit SettingsStandIn(StandInParts &parts)
        : SettingsViewModel(parts.services.settings)
    { }
    QString m_apiKey;
    KeyTestOutcome m_testSuccess = KeyTestOutcome::Untested;
    bool m_keyringAnswered = true;
};

class SummaryStandIn : public SummaryViewModel
{
    Q_OBJECT
    Q_PROPERTY(QString overview MEMBER m_overview NOTIFY changed)
    Q_PROPERTY(QStringList keyPoints MEMBER m_keyPoints NOTIFY changed)
    Q_PROPERTY(QStringList actionItems MEMBER m_actionItems NOTIFY changed)
    Q_PROPERTY(bool isLoading MEMBER m_isLoading NOTIFY changed)
    Q_PROPERTY(bool hasContent MEMBER m_hasContent NOTIFY changed)
    Q_PROPERTY(bool hasVideoContent MEMBER m_hasVideoContent NOTIFY changed)
    Q_PROPERTY(bool hasError MEMBER m_hasError NOTIFY changed)
    Q_PROPERTY(QString errorMessage MEMBER m_errorMessage NOTIFY changed)
    Q_PROPERTY(QString lastUpdatedText MEMBER m_lastUpdatedText NOTIFY changed)
    Q_PROPERTY(int generations MEMBER m_generations NOTIFY changed)

public:
    SummaryStandIn()
        : SummaryStandIn(*StandInParts::shared)
    { }

    Q_INVOKABLE void generateSummary()
    {
        ++m_generations;
        emit changed();
    }

signals:
    void changed();

private:
    explicit SummaryStandIn(StandInParts &parts)
        : SummaryViewModel(parts.services.summary, parts.summaries, parts.services.lookup())
    { }
    QString m_overview;
    QStringList m_keyPoints;
    QStringList m_actionItems;
    bool m_isLoading = false;
    bool m_hasContent = false;
    bool m_hasVideoContent = false;
    bool m_hasError = false;
    QString m_errorMessage;
    QString m_lastUpdatedText = QStringLiteral("updated at 10:00");
    int m_generations = 0;
};

// Its messages are the real list model the panel shows.
class ChatStandIn : public AIChatViewModel
{
    Q_OBJECT
    Q_PROPERTY(bool isLoading MEMBER m_isLoading NOTIFY changed)
    Q_PROPERTY(bool hasError MEMBER m_hasError NOTIFY changed)
    Q_PROPERTY(QString errorMessage MEMBER m_errorMessage NOTIFY changed)
    // Whether sendMessage takes the question.
    Q_PROPERTY(bool accepts MEMBER m_accepts NOTIFY changed)
    Q_PROPERTY(QStringList sent MEMBER m_sent NOTIFY changed)
    Q_PROPERTY(QStringList actions MEMBER m_actions NOTIFY changed)

public:
    ChatStandIn()
        : ChatStandIn(*StandInParts::shared)
    { }

    Q_INVOKABLE bool sendMessage(const QString &text)
    {
        m_sent << text;
        emit changed();
        return m_accepts;
    }
    Q_INVOKABLE bool quickAction(const QString &mode)
    {
        m_actions << mode;
        emit changed();
        return true;
    }
    // Adds one message at the end, as a question or an answer arrives.
    Q_INVOKABLE void appendMessage(bool isUser, const QString &content)
    {
        messages()->append(message(isUser, content));
    }
    // Replaces the rows at once with `count` questions and answers, as reading a video's
    // history does.
    Q_INVOKABLE void loadHistory(int count)
    {
        QList<ChatMessage> history;
        for (int i = 0; i < count; ++i)
            history << message(i % 2 == 0, QStringLiteral("message %1").arg(i));
        messages()->setMessages(history);
    }

signals:
    void changed();

private:
    explicit ChatStandIn(StandInParts &parts)
        : AIChatViewModel(parts.chatService, parts.chats, parts.services.lookup())
    { }
    static ChatMessage message(bool isUser, const QString &content)
    {
        ChatMessage m;
        m.id = QUuid::createUuid();
        m.role = isUser ? ChatRole::user : ChatRole::assistant;
        m.content = content;
        m.timestamp = QDateTime::currentDateTime();
        return m;
    }
    bool m_isLoading = false;
    bool m_hasError = false;
    QString m_errorMessage;
    bool m_accepts = true;
    QStringList m_sent;
    QStringList m_actions;
};

} // namespace kv::test
