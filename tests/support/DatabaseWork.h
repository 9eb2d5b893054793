#pragma once

// Waiting for work handed to the database's thread, with the event loop running: the answers
// come back to the test's (GUI) thread as queued calls, so a test that blocked instead would
// never see them.

#include "QueueRoundTrip.h"
#include "database/DatabaseQueue.h"

#include <QFuture>
#include <QTest>

namespace kvtest {

// Runs the event loop until the future is finished; false when it is not within `ms`.
template <typename T> bool finished(const QFuture<T> &future, int ms = 60000)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, ms);
}

// The future's result once it has finished (the event loop runs meanwhile); `fallback` when it
// did not finish within a minute or was cancelled (its context went away).
template <typename T> T resultOf(QFuture<T> future, T fallback = T())
{
    if (!finished(future) || future.isCanceled() || future.resultCount() == 0)
        return fallback;
    return future.result();
}

// Returns once everything handed to the database's thread so far has run and the answers it
// queued back to this thread have been handled; false when that takes over a minute.
inline bool finishDatabaseWork(kv::DatabaseQueue &queue)
{
    const QFuture<void> marker = queue.run([] {});
    return finished(marker) && roundTripThroughQueue();
}

} // namespace kvtest
