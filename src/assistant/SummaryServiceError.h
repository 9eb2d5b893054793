#pragma once

#include "assistant/TextLookup.h"
#include "net/HttpTransfer.h"
#include "model/Result.h"

#include <QString>

namespace kv {

// The one error of every provider request, summary and chat.
struct SummaryServiceError
{
    enum class Kind {
        apiError, // message: the provider's refusal ("HTTP 401: ...") or why nothing was sent
        decodingError, // message: what could not be read or written
        networkError, // message: the transport's own description
        noAPIKey,
        invalidTranscript,
        invalidResponse,
        requestCancelled,
        keyringError, // message: why the key could not be read (never the key)
    };

    SummaryServiceError(Kind kind = Kind::invalidResponse, QString message = {})
        : message(std::move(message))
        , m_kind(kind)
    { }

    QString message;
    // A transport failure's message by its key: the description says it again in the
    // interface language installed when it is asked for.
    std::optional<TransportText> transportText;

    static SummaryServiceError apiError(QString message) { return {Kind::apiError, std::move(message)}; }
    static SummaryServiceError decodingError(QString message) { return {Kind::decodingError, std::move(message)}; }
    static SummaryServiceError networkError(QString message, std::optional<TransportText> transportText = std::nullopt)
    {
        SummaryServiceError error(Kind::networkError, std::move(message));
        error.transportText = std::move(transportText);
        return error;
    }
    static SummaryServiceError of(Kind kind) { return {kind, {}}; }

    Kind kind() const { return m_kind; }
    // The text shown to the user, from the system-language tables.
    QString description(const TextLookup &text) const;
    bool operator==(const SummaryServiceError &) const = default;

private:
    Kind m_kind;
};

template <typename T> using SummaryResult = Result<T, SummaryServiceError>;

} // namespace kv
