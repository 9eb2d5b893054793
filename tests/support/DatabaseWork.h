#pragma once

// Waiting for work handed to the database's thread, with the event loop running: the answers
// come back to the test's (GUI) thread as queued calls, so a test that blocked instead would
// never see them.

#include "QueueRoundTrip.h"
#include "database/AppDatabase.h"
#include "database/DatabaseQueue.h"
#include "database/RecordIO.h"

#include <QFuture>
#include <QSemaphore>
#include <QTest>

#include <memory>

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

// Keeps the database's thread busy (as another process's lock on the file would) from its
// making until release() or its end, so that work handed in meanwhile waits its turn. Released
// on destruction, also when a test fails half-way.
class HeldDatabaseThread
{
public:
    explicit HeldDatabaseThread(kv::DatabaseQueue &queue)
    {
        queue.run([gate = m_gate] { gate->acquire(); });
    }
    ~HeldDatabaseThread() { release(); }
    HeldDatabaseThread(const HeldDatabaseThread &) = delete;
    HeldDatabaseThread &operator=(const HeldDatabaseThread &) = delete;

    void release()
    {
        if (!std::exchange(m_released, true))
            m_gate->release();
    }

private:
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
    bool m_released = false;
};

// Returns once everything handed to the database's thread so far has run and the answers it
// queued back to this thread have been handled; false when that takes over a minute.
inline bool finishDatabaseWork(kv::DatabaseQueue &queue)
{
    const QFuture<void> marker = queue.run([] {});
    return finished(marker) && roundTripThroughQueue();
}

// How long a statement on the database's connection waits for another process's lock before
// it fails: what a thread that ran the statement itself would stop for. Ask it before the lock
// is taken.
inline qint64 busyTimeoutMs(kv::AppDatabase &database)
{
    const auto timeout = database.read([](kv::Connection &c) { return kv::rows::count(c, "PRAGMA busy_timeout"); });
    return timeout ? *timeout : 0;
}

} // namespace kvtest
