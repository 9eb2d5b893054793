#pragma once

#include "assistant/SummaryServiceError.h"

#include <QByteArray>
#include <QString>

namespace kv {

// The answer text of a 2xx body, read first in the chat-completions form
// ({"choices":[{"message":{"content":...}}]}) and then in the messages form
// ({"content":[{"text":...}]}). A known form without an answer is invalidResponse;
// a body in neither form is decodingError with `unreadableDetail`.
SummaryResult<QString> answerText(const QByteArray &body, const QString &unreadableDetail);

} // namespace kv
