/*
 * Gives a reply one single-shot timer, its own child, and reports expiry through a shared flag.
 */
#include "app/NetworkDeadline.h"

#include <QNetworkReply>
#include <QTimer>

namespace kv {

std::shared_ptr<const bool> startDeadline(QNetworkReply *reply, std::chrono::milliseconds timeout)
{
    auto timedOut = std::make_shared<bool>(false);
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply, timedOut] {
        *timedOut = true;
        // Emits finished(), whose handlers must already find the flag set.
        reply->abort();
    });
    deadline->start(timeout);
    return timedOut;
}

} // namespace kv
