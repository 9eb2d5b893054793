/*
 * Turns a chat turn into a single prompt and sends it through the summary service. Both public
 * methods only differ in how the prompt is built, then meet in send(), which passes the owner and
 * progress callback on and converts the service's Summary result into plain text. A failed request
 * arrives as an error value inside a finished future, so callers must check the result itself.
 */
#include "assistant/AIChatService.h"

#include "model/Deliver.h"

#include <QFuture>
#include <QPromise>

namespace kv {

QFuture<SummaryResult<QString>> AIChatService::sendChatMessage(const Transcript &transcript, const QString &question,
                                                               const QString &videoTitle, double currentTime,
                                                               double duration, QObject *owner,
                                                               ProgressCallback onProgress)
{
    const QString prompt =
        m_promptBuilder.buildChatPrompt(videoTitle, currentTime, duration, transcript.text(), question);
    return send(prompt, transcript.videoID, owner, std::move(onProgress));
}

QFuture<SummaryResult<QString>> AIChatService::sendPresetMessage(const Transcript &transcript, QuickActionMode mode,
                                                                 const QString &videoTitle, QObject *owner,
                                                                 ProgressCallback onProgress)
{
    const QString prompt = m_promptBuilder.buildPresetPrompt(mode, transcript.text(), videoTitle);
    return send(prompt, transcript.videoID, owner, std::move(onProgress));
}

QFuture<SummaryResult<QString>> AIChatService::send(const QString &prompt, const QUuid &videoID, QObject *owner,
                                                    ProgressCallback onProgress)
{
    // QPromise can only be moved, so it is shared to keep the callback copyable and the promise
    // alive until the answer comes. Should the callback be destroyed unrun, the promise goes with
    // it and its future ends cancelled, without a result.
    auto promise = std::make_shared<QPromise<SummaryResult<QString>>>();
    promise->start();
    QFuture<SummaryResult<QString>> future = promise->future();
    // A request without an owner still needs an object to receive the answer, so the service
    // itself stands in.
    QObject *context = owner ? owner : &m_summaryService;
    onResult(context,
             m_summaryService.sendChatRequest(prompt, m_promptBuilder.chatSystemPrompt(), videoID, owner,
                                              std::move(onProgress)),
             [promise](const SummaryResult<Summary> &answer) {
                 // The chat reply is read from the summary's overview field; its other fields are
                 // dropped.
                 promise->addResult(answer ? SummaryResult<QString>(answer->overview)
                                           : SummaryResult<QString>(answer.error()));
                 promise->finish();
             });
    return future;
}

} // namespace kv
