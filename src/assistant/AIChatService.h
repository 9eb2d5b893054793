#pragma once

#include "assistant/PromptTemplateBuilder.h"
#include "assistant/SummaryService.h"

#include <QFuture>
#include <QString>

namespace kv {

// Answers one chat turn about a video: a free question at a point of playback, or one of
// the quick actions. Only this turn is sent; earlier messages never are.
class AIChatService
{
public:
    AIChatService(SummaryService &summaryService, PromptTemplateBuilder promptBuilder = PromptTemplateBuilder())
        : m_summaryService(summaryService)
        , m_promptBuilder(std::move(promptBuilder))
    { }

    QFuture<SummaryResult<QString>> sendChatMessage(const Transcript &transcript, const QString &question,
                                                    const QString &videoTitle, double currentTime, double duration,
                                                    QObject *owner, ProgressCallback onProgress = {});
    QFuture<SummaryResult<QString>> sendPresetMessage(const Transcript &transcript, QuickActionMode mode,
                                                      const QString &videoTitle, QObject *owner,
                                                      ProgressCallback onProgress = {});

    const PromptTemplateBuilder &promptBuilder() const { return m_promptBuilder; }

private:
    QFuture<SummaryResult<QString>> send(const QString &prompt, const QUuid &videoID, QObject *owner,
                                         ProgressCallback onProgress);

    SummaryService &m_summaryService;
    PromptTemplateBuilder m_promptBuilder;
};

} // namespace kv
