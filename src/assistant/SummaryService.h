#pragma once

#include "assistant/HttpExchange.h"
#include "assistant/SummaryServiceError.h"
#include "assistant/TextLookup.h"
#include "model/AISettings.h"
#include "model/Summary.h"
#include "model/Transcript.h"

#include <QFuture>
#include <QObject>

#include <functional>

namespace kv {

class SettingsService;

using ProgressCallback = std::function<void(const QString &)>;

// Every request to an LLM provider, summary and chat: reads the settings and the key
// anew for each request, builds the provider's request, sends it over the one network
// access manager and reads the answer. Keeps no state between requests.
// A request belongs to the `owner` passed in: destroyed first, the owner takes the
// request with it, and its future ends without a result.
class SummaryService : public QObject
{
    Q_OBJECT
public:
    // `systemText` gives the texts that follow the system language (prompt, keywords,
    // progress, errors).
    SummaryService(SettingsService &settings, TextLookup systemText, QObject *parent = nullptr);

    QFuture<SummaryResult<Summary>> generateSummary(const Transcript &transcript, QObject *owner,
                                                    ProgressCallback progress = {});

    // One chat turn: the system prompt and the one user prompt. The answer, trimmed, is
    // the overview of the returned summary.
    QFuture<SummaryResult<Summary>> sendChatRequest(const QString &prompt, const QString &systemPrompt,
                                                    const QUuid &videoID, QObject *owner,
                                                    ProgressCallback progress = {});

    // The requests as sent (exposed for tests and benchmarks). None for the providers
    // that have no summary or chat request here.
    std::optional<HttpRequest> summaryRequest(const AISettings &settings, const QString &key,
                                              const Transcript &transcript) const;
    SummaryResult<HttpRequest> chatRequest(const AISettings &settings, const QString &key, const QString &systemPrompt,
                                           const QString &prompt) const;
    // A 2xx summary answer read into a summary of the given video.
    SummaryResult<Summary> parseResponse(const QByteArray &body, const QUuid &videoID) const;

    const TextLookup &systemText() const { return m_text; }

private:
    struct Exchange;
    template <typename Start> QFuture<SummaryResult<Summary>> withKey(QObject *owner, Start start);
    void perform(const HttpRequest &request, QObject *owner, std::shared_ptr<Exchange> exchange);

    SettingsService &m_settings;
    TextLookup m_text;
};

} // namespace kv
