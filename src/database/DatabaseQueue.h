#pragma once

#include "model/Deliver.h"

#include <QFuture>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <memory>
#include <type_traits>
#include <utility>

namespace kv {

// The database's own thread: work handed to it runs there one piece at a time, in the order
// given, so the GUI thread never waits on the file (a long read, another process's lock). The
// work reaches the database through the usual read and write calls, which still hold the
// connection's lock. Callers take the typed result on their own thread through deliver().
class DatabaseQueue
{
public:
    // How long the end of the process waits for the work handed in: longer than the
    // connection's busy time-out, so a save held up by another process's lock still lands.
    static constexpr std::chrono::milliseconds quitGrace = std::chrono::seconds(6);

    DatabaseQueue();
    // Waits for the work handed in at most quitGrace (see finish()).
    ~DatabaseQueue();
    DatabaseQueue(const DatabaseQueue &) = delete;
    DatabaseQueue &operator=(const DatabaseQueue &) = delete;

    // Runs `work` here, after everything handed in before it. Never on the thread that waits for
    // its future (QtConcurrent::run would let a waiting thread take queued work and run it at
    // once, ahead of work still running here).
    template <typename F> auto run(F &&work)
    {
        using R = std::invoke_result_t<std::decay_t<F> &>;
        auto promise = std::make_shared<QPromise<R>>();
        promise->start();
        QFuture<R> future = promise->future();
        m_thread->start(handedOver([pool = m_thread, promise, work = std::forward<F>(work)]() mutable {
            if constexpr (std::is_void_v<R>)
                work();
            else
                promise->addResult(work());
            promise->finish();
            handOverRelease(pool); // seen by waitForDone()
        }));
        return future;
    }

    // Runs `work` here and hands its result to `done` on `context`'s thread, always through
    // that thread's event queue: answers arrive in the order their work ran, never inside
    // the call that asked (QFuture::then runs at once when the work finished first). Nothing
    // is handed once `context` is gone. The future has `done`'s result once it has run, and
    // is cancelled when it never will.
    template <typename Work, typename Done> auto deliver(QObject *context, Work work, Done done)
    {
        using Answer = std::invoke_result_t<Work &>;
        using Out = std::invoke_result_t<Done &, Answer &>;
        static_assert(!std::is_void_v<Answer>, "the work gives the answer its caller takes");
        auto promise = std::make_shared<QPromise<Out>>();
        promise->start();
        QFuture<Out> future = promise->future();
        // The receiver is checked on its own thread: it may go while the work runs here.
        m_thread->start(handedOver(
            [pool = m_thread, work = std::move(work), done = std::move(done), promise, delivery = Delivery(context)] {
                Answer answer = work();
                delivery.post([done, promise, answer = std::move(answer)]() mutable {
                    if constexpr (std::is_void_v<Out>)
                        done(answer);
                    else
                        promise->addResult(done(answer));
                    promise->finish();
                });
                handOverRelease(pool); // seen by waitForDone()
            }));
        return future;
    }

    // Blocks until everything handed in so far has run, at most `bound`; true when it all ran.
    // For tests; never on the GUI thread.
    bool waitForDone(std::chrono::milliseconds bound);

    // For the end of the process: waits as waitForDone() does, so the user's last writes are
    // not dropped. Work still running after `bound` (blocked on a file of a mount that went
    // away) is left to the end of the process with the thread it runs on: nothing waits for
    // it again, and what it uses must not be freed under it. False then.
    bool finish(std::chrono::milliseconds bound);

private:
    // On the heap, so that a thread left blocked is never waited for by its destructor.
    QThreadPool *m_thread;
    bool m_abandoned = false;
};

// Requests of one kind where only the latest matters (the selected video's subtitles, chat or
// summary): a newer request makes the older ones stale. The database thread skips work that
// went stale before its turn, and its result is dropped when it arrives stale.
class LatestRequest
{
public:
    class Ticket
    {
    public:
        // Safe on any thread.
        bool isCurrent() const { return m_latest->load() == m_number; }

    private:
        friend class LatestRequest;
        Ticket(std::shared_ptr<const std::atomic<quint64>> latest, quint64 number)
            : m_latest(std::move(latest))
            , m_number(number)
        { }
        std::shared_ptr<const std::atomic<quint64>> m_latest;
        quint64 m_number;
    };

    // A new request: every ticket handed out before is stale from now on.
    Ticket next() { return Ticket(m_latest, ++*m_latest); }
    // Makes every ticket stale without starting a request (nothing is wanted any more).
    void dropAll() { ++*m_latest; }

private:
    std::shared_ptr<std::atomic<quint64>> m_latest = std::make_shared<std::atomic<quint64>>(0);
};

} // namespace kv
