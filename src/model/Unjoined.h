#pragma once

// Work that may block on the world with no time-out of its own: opening a FIFO or a file of a
// network mount that went away blocks in open() until something writes to it, and FFmpeg's
// interrupt callback is only asked once the file is open. Such work runs on a thread that
// nobody joins: a quit waits for it a short while at most and then leaves it to the end of
// the process. Whatever the work touches when it wakes must be its own or shared with it
// (captured by value or by shared pointer), never an object its starter may have freed.
//
// The process runs at most maxUnjoinedThreads such threads: work started beyond that waits
// for one of them to come free (work blocked for good keeps its thread), so files that never
// open cannot make the process grow without bound. Work started by such work (which may wait
// for it) gets a thread at once.

#include "Deliver.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

namespace kv {

inline constexpr int maxUnjoinedThreads = 32;

// Runs `task` on a thread nobody joins, at once while fewer than maxUnjoinedThreads run, or
// otherwise once one of them has ended its work. Safe on any thread.
void startUnjoined(std::function<void()> task);

// Threads started for one owner, each piece of work on a thread of its own (a blocked piece
// holds no slot another piece needs). The owner may wait for them with a bound; nothing
// waits for them unbounded, the destructor included.
class UnjoinedThreads
{
public:
    UnjoinedThreads() = default;
    UnjoinedThreads(const UnjoinedThreads &) = delete;
    UnjoinedThreads &operator=(const UnjoinedThreads &) = delete;

    // The future gets the work's result once it returns; the work runs at once.
    template <typename F> auto run(F work) -> QFuture<std::invoke_result_t<F>>
    {
        using R = std::invoke_result_t<F>;
        auto promise = std::make_shared<QPromise<R>>();
        promise->start();
        QFuture<R> future = promise->future();
        std::shared_ptr<Count> count = m_count;
        {
            const std::lock_guard<std::mutex> lock(count->mutex);
            ++count->running;
        }
        auto shared = std::make_shared<F>(std::move(work)); // the task is copied, the work may not be
        startUnjoined([promise, count, shared] {
            if constexpr (std::is_void_v<R>) {
                (*shared)();
            } else {
                promise->addResult((*shared)());
            }
            promise->finish();
            const std::lock_guard<std::mutex> lock(count->mutex);
            --count->running;
            count->changed.notify_all();
        });
        return future;
    }

    // Waits at most `boundMs` for every piece started so far to return (or still waiting for
    // a thread); true when none is left.
    bool waitForDone(int boundMs) const
    {
        std::unique_lock<std::mutex> lock(m_count->mutex);
        return m_count->changed.wait_for(lock, std::chrono::milliseconds(boundMs),
                                         [this] { return m_count->running == 0; });
    }

    int running() const
    {
        const std::lock_guard<std::mutex> lock(m_count->mutex);
        return m_count->running;
    }

private:
    struct Count
    {
        std::mutex mutex;
        std::condition_variable changed;
        int running = 0;
    };
    std::shared_ptr<Count> m_count = std::make_shared<Count>();
};

// One piece of work on a thread of its own that nobody waits for.
template <typename F> auto runUnjoined(F work) -> QFuture<std::invoke_result_t<F>>
{
    UnjoinedThreads threads;
    return threads.run(std::move(work));
}

// The result of `future` on the thread of `context`, or none when it has not come within
// `boundMs` (the work itself is left to run). Nothing is delivered once `context` is gone; the
// returned future is then cancelled.
template <typename T> QFuture<std::optional<T>> withinBound(QFuture<T> future, QObject *context, int boundMs)
{
    struct Answer
    {
        QPromise<std::optional<T>> promise;
        bool given = false;
        void give(std::optional<T> value)
        {
            if (std::exchange(given, true))
                return;
            promise.addResult(std::move(value));
            promise.finish();
        }
    };
    auto answer = std::make_shared<Answer>();
    answer->promise.start();
    QFuture<std::optional<T>> bounded = answer->promise.future();
    // Checked on the context's own thread (see onResult).
    onResult(context, future, [answer](const T &value) { answer->give(value); });
    QTimer::singleShot(boundMs, context, [answer] { answer->give(std::nullopt); });
    return bounded;
}

} // namespace kv
