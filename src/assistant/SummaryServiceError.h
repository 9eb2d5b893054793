#pragma once

#include "assistant/TextLookup.h"
#include "model/Result.h"

#include <QString>

namespace kv {

// The one error of every provider request, summary and chat.
struct SummaryServiceError
{
    enum class Kind {
        apiError, // detail: the provider's refusal ("HTTP 401: ...") or why nothing was sent
        decodingError, // detail: what could not be read or written
        networkError, // detail: the transport's own description
        noAPIKey,
        invalidTranscript,
        invalidResponse,
        requestCancelled,
        keyringError, // detail: why the key could not be read (never the key)
    };

    SummaryServiceError(Kind kind = Kind::invalidResponse, QString detail = {})
        : detail(std::move(detail))
        , m_kind(kind)
    { }

    QString detail;

    static SummaryServiceError apiError(QString detail) { return {Kind::apiError, std::move(detail)}; }
    static SummaryServiceError decodingError(QString detail) { return {Kind::decodingError, std::move(detail)}; }
    static SummaryServiceError networkError(QString detail) { return {Kind::networkError, std::move(detail)}; }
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
