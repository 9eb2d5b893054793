#pragma once

#include <chrono>
#include <memory>

class QNetworkReply;

namespace kv {

// Aborts the reply when the whole exchange outlasts the timeout, so a server that
// trickles bytes cannot hold it open. The flag tells this abort from other errors.
std::shared_ptr<const bool> startDeadline(QNetworkReply *reply, std::chrono::milliseconds timeout);

} // namespace kv
