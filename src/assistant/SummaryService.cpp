/*
 * Sends a transcript or a chat prompt to the chosen AI provider and turns the reply into a
 * Summary. generateSummary and sendChatRequest both go through withKey, which loads the settings,
 * then the key, and then calls their start function to build the request; perform sends it and
 * judges the reply. A shared Exchange carries the promise, key, progress texts and parser across
 * these asynchronous steps, and start must have filled it before perform runs. Results and errors
 * leave through Exchange::finish, which masks the key. A chat answer travels in the overview field
 * of a Summary.
 */
#include "assistant/SummaryService.h"

#include "assistant/ProviderResponses.h"
#include "assistant/SettingsService.h"
#include "assistant/SummaryText.h"
#include "model/Deliver.h"
#include "model/Log.h"

#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>

#include <map>

namespace kv {

namespace {

QJsonObject message(const char *role, const QString &content)
{
    return QJsonObject{{QStringLiteral("role"), QLatin1String(role)}, {QStringLiteral("content"), content}};
}

// QJsonObject keeps its keys sorted, so the order in which the callers insert fields does not show
// in the bytes sent.
QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Provider steps shared by summary and chat requests: endpoint, headers, time-out.
HttpRequest providerRequest(const ProviderEndpoints &endpoints, ModelProvider provider, const QString &key,
                            QByteArray body)
{
    HttpRequest request;
    request.body = std::move(body);
    request.maxBodyBytes = endpoints.maxBodyBytes;
    // The address, time-out and headers differ by provider: deepseek has a path without /v1 and a
    // time-out of its own.
    switch (provider) {
    case ModelProvider::deepseek:
        request.url = endpoints.url(provider, QStringLiteral("/chat/completions"));
        request.timeout = endpoints.deepseekTimeout;
        break;
    case ModelProvider::openai:
        request.url = endpoints.url(provider, QStringLiteral("/v1/chat/completions"));
        request.timeout = endpoints.requestTimeout;
        break;
    // Meant for anthropic, but it would catch any other provider too and send it a request of this
    // shape. Callers therefore check hasRequests first.
    default:
        request.url = endpoints.url(provider, QStringLiteral("/v1/messages"));
        request.timeout = endpoints.requestTimeout;
        request.headers = {{"x-api-key", key.toUtf8()},
                           {"anthropic-version", "2023-06-01"},
                           {"Content-Type", "application/json"}};
        return request;
    }
    // Reached by deepseek and openai only, which both take the key as a bearer token.
    request.headers = {{"Authorization", "Bearer " + key.toUtf8()}, {"Content-Type", "application/json"}};
    return request;
}

// The gate for everything below. A provider added here also needs its case in providerRequest and
// an entry in both maps of connecting texts, whose at() throws for a missing provider.
bool hasRequests(ModelProvider provider)
{
    return provider == ModelProvider::deepseek || provider == ModelProvider::openai
        || provider == ModelProvider::anthropic;
}

} // namespace

// One request in flight: its promise, its progress callback, and how its answer is read.
struct SummaryService::Exchange
{
    // Started in withKey before the future is handed out, and completed once, by finish.
    QPromise<SummaryResult<Summary>> promise;
    ProgressCallback progress;
    // Empty until withKey has read the key; kept afterwards so that error texts and log lines can
    // be masked.
    QString key;
    // Set for chat requests only; perform then logs the HTTP status, transport failures and error
    // replies, which it leaves out for summaries.
    bool chatLogs = false;
    // Texts for the later stages, chosen by the start function and reported by perform as it gets
    // there.
    QString processing, parsing, completed;
    // Has to be set before perform runs, since calling an empty std::function throws.
    std::function<SummaryResult<Summary>(const QByteArray &)> parse;

    void report(const QString &text) const
    {
        if (progress)
            progress(text);
    }
    // Every error leaves the service with the key masked: a provider's refusal may quote
    // it, and the error text is both shown and logged.
    void finish(SummaryResult<Summary> result)
    {
        // A success passes through untouched. An error is copied so that both its plain message
        // and its translatable transport text can be masked before anyone sees them.
        if (!result) {
            SummaryServiceError masked = result.error();
            masked.message = withoutKey(masked.message, key);
            if (masked.transportText)
                masked.transportText = withoutKey(*masked.transportText, key);
            result = std::move(masked);
        }
        promise.addResult(std::move(result));
        promise.finish();
    }
};

// The settings service is held by reference and must outlive this object. The lookup supplies the
// prompt texts and the summary's progress and error texts.
SummaryService::SummaryService(SettingsService &settings, TextLookup systemText, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_text(std::move(systemText))
{ }

// Gives no value for a provider without request support. generateSummary rules that case out
// beforehand, so that it can report a proper error.
std::optional<HttpRequest> SummaryService::summaryRequest(const AISettings &settings, const QString &key,
                                                          const Transcript &transcript) const
{
    if (!hasRequests(settings.provider))
        return std::nullopt;
    const QString prompt = buildSummaryPrompt(transcript, m_text);
    QJsonObject body{
        {QStringLiteral("model"), settings.modelName},
        {QStringLiteral("temperature"), settings.temperature},
        {QStringLiteral("max_tokens"), settings.maxTokens},
    };
    QJsonArray messages;
    // Only deepseek gets a system message and an explicit stream setting here; the other two
    // receive the prompt as a single user message.
    if (settings.provider == ModelProvider::deepseek) {
        messages.append(message("system", m_text("prompt.summary_system_message")));
        body.insert(QStringLiteral("stream"), false);
    }
    messages.append(message("user", prompt));
    body.insert(QStringLiteral("messages"), messages);
    return providerRequest(m_settings.endpoints(), settings.provider, key, compact(body));
}

// Checks the provider itself and returns an error with its text, unlike summaryRequest, so
// sendChatRequest needs no check of its own.
SummaryResult<HttpRequest> SummaryService::chatRequest(const AISettings &settings, const QString &key,
                                                       const QString &systemPrompt, const QString &prompt) const
{
    if (!hasRequests(settings.provider))
        return SummaryServiceError::apiError(QStringLiteral("暂不支持该 AI 提供商的对话功能"));
    QJsonObject body{
        {QStringLiteral("model"), settings.modelName},
        {QStringLiteral("temperature"), settings.temperature},
        {QStringLiteral("max_tokens"), settings.maxTokens},
    };
    if (settings.provider == ModelProvider::anthropic) {
        // The messages API takes the system prompt as a top-level field, not as a message.
        body.insert(QStringLiteral("system"), systemPrompt);
        body.insert(QStringLiteral("messages"), QJsonArray{message("user", prompt)});
    } else {
        // Unlike in a summary request, openai gets the system message and the stream setting here
        // as well.
        body.insert(QStringLiteral("messages"), QJsonArray{message("system", systemPrompt), message("user", prompt)});
        body.insert(QStringLiteral("stream"), false);
    }
    return providerRequest(m_settings.endpoints(), settings.provider, key, compact(body));
}

// Works in two stages: the answer's text is taken out of the reply, then the summary is read from
// that text. A failure in the first is returned without trying the second.
SummaryResult<Summary> SummaryService::parseResponse(const QByteArray &body, const QUuid &videoID) const
{
    const SummaryResult<QString> answer = answerText(body, m_text("error.summary_parsing_failed"));
    if (!answer)
        return answer.error();
    return parseSummaryText(*answer, videoID, m_text);
}

// Reads settings, then the key, then hands them to `start`, which returns the request to send
// (or the error that ends the request before anything is sent).
template <typename Start> QFuture<SummaryResult<Summary>> SummaryService::withKey(QObject *owner, Start start)
{
    // Shared because the nested callbacks outlive this call; each copy of the pointer keeps the
    // promise and the key alive until the last step is done.
    auto exchange = std::make_shared<Exchange>();
    exchange->promise.start();
    QFuture<SummaryResult<Summary>> future = exchange->promise.future();
    // Without an owner the service itself is the context for the callbacks.
    QObject *context = owner ? owner : this;
    // There is no error branch here because loadSettings falls back to the defaults. The key is
    // asked for only afterwards, and anew for each request, so a changed key counts from the next
    // one.
    onResult(context, m_settings.loadSettings(), [this, owner, exchange, context, start](const AppSettings &stored) {
        const AISettings settings = stored.aiSettings;
        onResult(context, m_settings.loadAPIKey(),
                 [this, owner, exchange, settings, start](const KeyringResult<std::optional<QString>> &key) mutable {
                     // A caller may have cancelled while the settings and the key were loading.
                     // This is checked before start runs, so no progress is reported and nothing
                     // is sent.
                     if (exchange->promise.isCanceled())
                         return exchange->finish(SummaryServiceError::of(SummaryServiceError::Kind::requestCancelled));
                     if (!key)
                         return exchange->finish(
                             SummaryServiceError{SummaryServiceError::Kind::keyringError, key.error().description()});
                     // A stored but empty key is treated like a missing one.
                     if (!key->has_value() || (*key)->isEmpty())
                         return exchange->finish(SummaryServiceError::of(SummaryServiceError::Kind::noAPIKey));
                     // Set before start is called, so that an error start returns is already
                     // masked by finish.
                     exchange->key = **key;
                     // Besides returning the request, start fills in the exchange's texts and
                     // parser, which perform relies on.
                     SummaryResult<HttpRequest> request = start(settings, **key, *exchange);
                     if (!request)
                         return exchange->finish(request.error());
                     perform(*request, owner, exchange);
                 });
    });
    return future;
}

QFuture<SummaryResult<Summary>> SummaryService::generateSummary(const Transcript &transcript, QObject *owner,
                                                                ProgressCallback progress)
{
    return withKey(owner,
                   [this, transcript, progress](const AISettings &settings, const QString &key,
                                                Exchange &exchange) -> SummaryResult<HttpRequest> {
                       // A transcript is refused only when it has neither segments nor text; full
                       // text alone is enough. The progress callback is not set yet, so a refused
                       // transcript reports no progress.
                       if (transcript.segments.isEmpty() && transcript.fullText.value_or(QString()).isEmpty())
                           return SummaryServiceError::of(SummaryServiceError::Kind::invalidTranscript);
                       exchange.progress = progress;
                       // Comes before the provider check, so an unsupported provider still
                       // produces this one progress text before its error.
                       exchange.report(m_text("summary.progress_generating"));
                       if (!hasRequests(settings.provider))
                           return SummaryServiceError::apiError(m_text("error.summary_unsupported_provider"));
                       static const std::map<ModelProvider, const char *> connecting{
                           {ModelProvider::deepseek, "summary.progress_connecting_deepseek"},
                           {ModelProvider::openai, "summary.progress_connecting_openai"},
                           {ModelProvider::anthropic, "summary.progress_connecting_anthropic"},
                       };
                       // The lookup cannot miss, because hasRequests has just accepted the
                       // provider and the map lists the same three.
                       exchange.report(m_text(connecting.at(settings.provider)));
                       exchange.processing = m_text("summary.progress_processing_request");
                       exchange.parsing = m_text("summary.progress_parsing_response");
                       exchange.completed = m_text("summary.progress_completed");
                       const QUuid videoID = transcript.videoID;
                       // Captures the service as well as the video's id, because parseResponse
                       // needs the text lookup; the service must still exist when the reply
                       // arrives.
                       exchange.parse = [this, videoID](const QByteArray &body) {
                           return parseResponse(body, videoID);
                       };
                       // Dereferenced without a test: summaryRequest gives no value only for
                       // providers already turned away above.
                       return *summaryRequest(settings, key, transcript);
                   });
}

QFuture<SummaryResult<Summary>> SummaryService::sendChatRequest(const QString &prompt, const QString &systemPrompt,
                                                                const QUuid &videoID, QObject *owner,
                                                                ProgressCallback progress)
{
    return withKey(owner,
                   [this, prompt, systemPrompt, videoID, progress](const AISettings &settings, const QString &key,
                                                                   Exchange &exchange) {
                       exchange.progress = progress;
                       exchange.chatLogs = true;
                       exchange.report(QStringLiteral("正在生成回答..."));
                       SummaryResult<HttpRequest> request = chatRequest(settings, key, systemPrompt, prompt);
                       // Must stay ahead of the map lookup below, which would throw for a provider
                       // that chatRequest refuses.
                       if (!request)
                           return request;
                       static const std::map<ModelProvider, const char *> connecting{
                           {ModelProvider::deepseek, "正在连接 DeepSeek..."},
                           {ModelProvider::openai, "正在连接 OpenAI..."},
                           {ModelProvider::anthropic, "正在连接 Anthropic..."},
                       };
                       exchange.report(QString::fromUtf8(connecting.at(settings.provider)));
                       exchange.processing = QStringLiteral("正在处理请求...");
                       exchange.parsing = QStringLiteral("正在解析响应...");
                       exchange.completed = QStringLiteral("回答生成完成");
                       // Needs only the video's id and not the service. The failure text is fixed,
                       // unlike the summary path's, which comes from the lookup.
                       exchange.parse = [videoID](const QByteArray &body) -> SummaryResult<Summary> {
                           const SummaryResult<QString> answer = answerText(body, QStringLiteral("无法解析响应格式"));
                           if (!answer)
                               return answer.error();
                           // The answer is not split into summary parts: its trimmed text goes
                           // whole into overview. Each answer gets a fresh id, and one clock
                           // reading serves both times, so they are equal.
                           Summary carrier;
                           carrier.id = QUuid::createUuid();
                           carrier.videoID = videoID;
                           carrier.overview = trimmedText(*answer);
                           carrier.createdAt = carrier.updatedAt = QDateTime::currentDateTimeUtc();
                           return carrier;
                       };
                       return request;
                   });
}

// The last stage, common to both kinds of request. Each branch of the callback ends in finish, so
// the caller's future completes whether the transport, the status or the parsing fails.
void SummaryService::perform(const HttpRequest &request, QObject *owner, std::shared_ptr<Exchange> exchange)
{
    exchange->report(exchange->processing);
    QObject *context = owner ? owner : this;
    onResult(context, sendHttp(request, context), [exchange](const HttpOutcome &outcome) {
        // Without an HTTP answer there is no status to read, so this has to come before the status
        // is dereferenced. The error keeps the raw transport texts, which finish masks.
        if (!outcome.isHttp()) {
            if (exchange->chatLogs)
                log(lcAssistant(),
                    QStringLiteral("URL 错误: ") + withoutKey(outcome.transportLogText(), exchange->key));
            return exchange->finish(SummaryServiceError::networkError(outcome.transportError, outcome.transportSource));
        }
        const int status = *outcome.status;
        if (exchange->chatLogs)
            log(lcAssistant(), QStringLiteral("HTTP 状态码: %1").arg(status));
        if (!outcome.isSuccess()) {
            // Masked before it is shortened, so no piece of the key survives at the cut.
            const QString body = quotedPrefix(withoutKey(bodyText(outcome.body), exchange->key));
            if (exchange->chatLogs)
                log(lcAssistant(), QStringLiteral("错误响应: ") + body);
            // The caller sees the status together with the shortened reply, such as "HTTP 429: "
            // followed by the provider's own words.
            return exchange->finish(SummaryServiceError::apiError(QStringLiteral("HTTP %1: ").arg(status) + body));
        }
        exchange->report(exchange->parsing);
        SummaryResult<Summary> parsed = exchange->parse(outcome.body);
        // Completion is reported only for a reply that could be parsed, and before the future
        // finishes. After a parse failure the parsing text stays the last progress reported.
        if (parsed)
            exchange->report(exchange->completed);
        exchange->finish(std::move(parsed));
    });
}

} // namespace kv
