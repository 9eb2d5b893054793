#pragma once

#include <QFuture>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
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
    DatabaseQueue();
    ~DatabaseQueue();
    DatabaseQueue(const DatabaseQueue &) = delete;
    DatabaseQueue &operator=(const DatabaseQueue &) = delete;

    template <typename F> auto run(F &&work) { return QtConcurrent::run(&m_thread, std::forward<F>(work)); }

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
        m_thread.start([work = std::move(work), done = std::move(done), promise, target = QPointer<QObject>(context)] {
            Answer answer = work();
            if (QObject *receiver = target.data())
                QMetaObject::invokeMethod(
                    receiver,
                    [done, promise, answer = std::move(answer)]() mutable {
                        if constexpr (std::is_void_v<Out>)
                            done(answer);
                        else
                            promise->addResult(done(answer));
                        promise->finish();
                    },
                    Qt::QueuedConnection);
        });
        return future;
    }

    // Blocks until everything handed in so far has run. For the end of the process (the
    // writes the user made are not dropped) and for tests; never on the GUI thread otherwise.
    void waitForDone();

private:
    QThreadPool m_thread;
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
