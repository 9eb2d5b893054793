/*
 * Words an error for the user: the kind picks a text by key from the caller's tables, and the
 * stored detail fills its placeholder for the kinds that carry one.
 */
#include "assistant/SummaryServiceError.h"

namespace kv {

QString SummaryServiceError::description(const TextLookup &text) const
{
    switch (m_kind) {
    case Kind::apiError:
        return text("error.summary_api_error").arg(message);
    case Kind::decodingError:
        return text("error.summary_decoding_error").arg(message);
    case Kind::networkError:
        return text("error.summary_network_error").arg(transportText ? transportText->text() : message);
    case Kind::noAPIKey:
        return text("error.summary_no_api_key");
    case Kind::invalidTranscript:
        return text("error.summary_invalid_transcript");
    case Kind::invalidResponse:
        return text("error.summary_invalid_response");
    case Kind::requestCancelled:
        return text("error.summary_request_cancelled");
    case Kind::keyringError:
        return text("error.summary_keyring_error").arg(message);
    }
    // The switch has no default, so a compiler can warn when a new kind lacks a text.
    return {};
}

} // namespace kv
