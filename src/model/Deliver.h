#pragma once

#include <QFuture>
#include <QMetaMethod>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QRunnable>
#include <QThread>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

namespace kv {

// ThreadSanitizer sees none of the locks inside Qt (the system's Qt is not built with it), so
// it cannot see Qt hand a queued call or a future's continuation from one thread to another.
// Our hand-overs say so where they happen: what a thread did before handOverRelease(key) is
// seen by a thread that calls handOverAcquire(key) afterwards. Nothing outside that build.
inline void handOverRelease([[maybe_unused]] const void *key)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void *>(key));
#endif
}

inline void handOverAcquire([[maybe_unused]] const void *key)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void *>(key));
#endif
}

// Runs `post`, a call that posts an event through Qt (a queued signal or call), left out of
// the sanitizer's checks of memory: Qt adds the event to the receiving thread's list under a
// lock of its own, through the C library's copies and allocations, which the sanitizer sees
// without the lock, so that any two threads posting to one thread read as a race. The locks
// Qt takes, and what this thread does before and after, are checked as before.
template <typename Post> void postThroughQt(Post &&post)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_ignore_thread_begin();
    std::forward<Post>(post)();
    __tsan_ignore_thread_end();
#else
    std::forward<Post>(post)();
#endif
}

// `work` as a task for a thread pool of Qt's (QThreadPool::start takes it and deletes it once
// it ran), which hands it to its thread under locks the sanitizer does not see: what the caller
// did before handing it over is seen where it runs and where it is deleted.
template <typename F> QRunnable *handedOver(F work)
{
    class Task : public QRunnable
    {
    public:
        explicit Task(F work)
            : m_work(std::move(work))
        {
            handOverRelease(this);
        }
        ~Task() override { handOverAcquire(this); }
        void run() override
        {
            handOverAcquire(this);
            m_work();
        }

    private:
        F m_work;
    };
    return new Task(std::move(work));
}

// A function run as a slot on another thread than the one that connects it. Qt keeps its copy
// of the slot by a count the sanitizer does not see, and may free it on the connecting thread
// just after it ran on the other: the slot says where it was made, run and destroyed.
template <typename F> class ThreadedSlot
{
public:
    explicit ThreadedSlot(F fn)
        : m_fn(std::move(fn))
    {
        handOverRelease(this);
    }
    ThreadedSlot(ThreadedSlot &&other) noexcept
        : m_fn((handOverAcquire(&other), std::move(other.m_fn)))
    {
        handOverRelease(this);
    }
    ThreadedSlot(const ThreadedSlot &) = delete;
    ThreadedSlot &operator=(const ThreadedSlot &) = delete;
    ThreadedSlot &operator=(ThreadedSlot &&) = delete;
    ~ThreadedSlot() { handOverAcquire(this); }

    template <typename... Args>
    requires std::is_invocable_v<F &, Args...>
    void operator()(Args &&...args)
    {
        handOverAcquire(this);
        m_fn(std::forward<Args>(args)...);
        handOverRelease(this);
    }

private:
    F m_fn;
};

// The work a Delivery hands over, waiting under a lock of its own (one the sanitizer sees):
// each post queues one piece and sends its receiver one queued signal, which runs the next.
struct DeliveryQueue
{
    std::mutex mutex;
    std::deque<std::function<void()>> work;

    // Goes on whichever thread lets go of it last, after the receiver ran what it took under
    // the lock (the last reference may be Qt's copy of the connection, which is counted where
    // the sanitizer does not see it).
    ~DeliveryQueue()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        work.clear();
    }

    void runNext()
    {
        std::function<void()> next;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (work.empty())
                return;
            next = std::move(work.front());
            work.pop_front();
        }
        next();
    }
};

// The sending end of a Delivery: its one signal is connected, queued, to the receiver.
class DeliveryRelay : public QObject
{
    Q_OBJECT
public:
    const std::shared_ptr<DeliveryQueue> queue = std::make_shared<DeliveryQueue>();

    // Whether the receiver is still there to run what is posted (safe on any thread).
    bool reachesReceiver() const { return isSignalConnected(QMetaMethod::fromSignal(&DeliveryRelay::ready)); }

signals:
    void ready();
};

// Hands work from any thread to the thread of a receiver, where it runs only while the
// receiver lives. The receiver is checked on its own thread, where it is also deleted: a check
// on the sending thread followed by a post to the receiver would post to freed memory when the
// receiver goes in between. Qt's queued connections make that check: each piece of work is
// announced by a signal of a relay object that the senders own together (the last one deletes
// it, on whatever thread it is), queued to the receiver, whose deletion drops what is still
// queued for it. The work itself waits in the relay's queue, so that what the sending thread
// wrote before it posted is seen, for the sanitizer too, by the receiver that runs it.
// Make it while the receiver lives.
class Delivery
{
public:
    explicit Delivery(QObject *receiver)
        : m_relay(std::make_shared<DeliveryRelay>())
    {
        if (receiver)
            QObject::connect(m_relay.get(), &DeliveryRelay::ready, receiver,
                             ThreadedSlot([queue = m_relay->queue] { queue->runNext(); }), Qt::QueuedConnection);
    }

    // Safe on any thread; `work` runs later on the receiver's thread, or never once it is gone.
    void post(std::function<void()> work) const
    {
        if (!m_relay->reachesReceiver())
            return;
        // Announced under the lock: the receiver takes the work under it, after Qt made the
        // call's event here, so the sanitizer sees the event's making before its deletion there.
        const std::lock_guard<std::mutex> lock(m_relay->queue->mutex);
        m_relay->queue->work.push_back(std::move(work));
        postThroughQt([this] { emit m_relay->ready(); });
    }

private:
    std::shared_ptr<DeliveryRelay> m_relay;
};

namespace detail {

// What a continuation of a future of T that is given `F` returns, and which form of `F` it is:
// one taking the result (nothing for a future of void), or one taking the finished future.
template <typename T, typename F> constexpr bool takesResult()
{
    if constexpr (std::is_void_v<T>)
        return std::is_invocable_v<F &>;
    else
        return std::is_invocable_v<F &, T>;
}

template <typename T, typename F> auto continuationResult()
{
    if constexpr (takesResult<T, F>()) {
        if constexpr (std::is_void_v<T>)
            return std::type_identity<std::invoke_result_t<F &>>{};
        else
            return std::type_identity<std::invoke_result_t<F &, T>>{};
    } else {
        static_assert(std::is_invocable_v<F &, const QFuture<T> &>,
                      "the continuation takes the future's result, or the finished future itself");
        return std::type_identity<std::invoke_result_t<F &, const QFuture<T> &>>{};
    }
}

template <typename T, typename F> using ContinuationResult = typename decltype(continuationResult<T, F>())::type;

// Runs `fn` for the finished `done` and settles `answer` with what it returns; a future that
// ended without a result settles it the same way, unless `fn` takes the future itself.
template <typename T, typename F, typename R> void settle(QPromise<R> &answer, F &fn, QFuture<T> done)
{
    try {
        if constexpr (!takesResult<T, F>()) {
            if constexpr (std::is_void_v<R>)
                fn(done);
            else
                answer.addResult(fn(done));
        } else if (done.isCanceled() || (!std::is_void_v<T> && done.resultCount() == 0)) {
            done.waitForFinished(); // throws what the work threw, if it threw
            answer.future().cancel();
        } else if constexpr (std::is_void_v<T>) {
            if constexpr (std::is_void_v<R>)
                fn();
            else
                answer.addResult(fn());
        } else {
            if constexpr (std::is_void_v<R>)
                fn(done.result());
            else
                answer.addResult(fn(done.result()));
        }
    } catch (...) {
        answer.setException(std::current_exception());
    }
    answer.finish();
}

// What a continuation that Qt keeps owns, moved on with it from thread to thread (Qt moves
// it under its own locks, which the sanitizer does not see: each move says so), and given to
// State::dropped() when the continuation goes without having taken it. Move-only.
template <typename State> class Claim
{
public:
    explicit Claim(std::unique_ptr<State> state)
        : m_state(state.release())
    {
        handOverRelease(this);
    }
    Claim(Claim &&other) noexcept
    {
        handOverAcquire(&other);
        m_state = std::exchange(other.m_state, nullptr);
        handOverRelease(&other);
        handOverRelease(this);
    }
    Claim(const Claim &) = delete;
    Claim &operator=(const Claim &) = delete;
    Claim &operator=(Claim &&) = delete;
    ~Claim()
    {
        handOverAcquire(this);
        if (m_state)
            State::dropped(std::unique_ptr<State>(std::exchange(m_state, nullptr)));
    }

    std::unique_ptr<State> take()
    {
        handOverAcquire(this);
        return std::unique_ptr<State>(std::exchange(m_state, nullptr));
    }

private:
    State *m_state = nullptr;
};

template <typename T> QFuture<T> canceledFuture()
{
    QPromise<T> promise;
    promise.start();
    promise.future().cancel();
    promise.finish();
    return promise.future();
}

// What onResult keeps for one future: made on the owner's thread, read where the future
// finishes, settled on the owner's thread.
template <typename T, typename F> struct HandOver
{
    using R = ContinuationResult<T, F>;

    HandOver(QObject *receiver, F continuation)
        : owner(receiver)
        , ownerThread(receiver ? receiver->thread() : nullptr)
        , delivery(Delivery(receiver))
        , fn(std::move(continuation))
    {
        answer.start();
    }

    QPointer<QObject> owner; // read on the owner's thread only
    QThread *ownerThread;
    std::optional<Delivery> delivery;
    QPromise<R> answer;
    // Goes once it has run or will never run, as with then().
    std::optional<F> fn;

    // One finished future on its way: settled on the owner's thread, or dropped (the answer
    // canceled) wherever the last reference goes when it never gets there.
    struct Arrival
    {
        std::shared_ptr<HandOver> handOver;
        QFuture<T> done;
        bool arrived = false;

        void arrive()
        {
            arrived = true;
            settle(handOver->answer, *handOver->fn, done);
            handOver->fn.reset();
        }
        ~Arrival()
        {
            if (arrived)
                return;
            handOver->fn.reset();
            handOver->answer.future().cancel();
            handOver->answer.finish();
        }
    };

    // On the thread that finished the future, or on the caller's when it had finished.
    static void send(std::unique_ptr<HandOver> given, const QFuture<T> &done)
    {
        const std::shared_ptr<HandOver> handOver(std::move(given));
        auto arrival = std::make_shared<Arrival>(handOver, done);
        if (QThread::currentThread() == handOver->ownerThread) {
            if (handOver->owner)
                arrival->arrive();
        } else {
            handOver->delivery->post([arrival] { arrival->arrive(); });
        }
        handOver->delivery.reset();
    }

    // The continuation went without being called: the future ended canceled.
    static void dropped(std::unique_ptr<HandOver> handOver) { send(std::move(handOver), canceledFuture<T>()); }
};

} // namespace detail

// The one way a result reaches the object that waits for it: `fn` runs on the thread of
// `owner` once `future` has finished, and only while `owner` lives. When the future finishes
// on the owner's thread (or had finished already) it runs at once there; from any other thread
// it goes by a Delivery, which checks the owner on its own thread, where it is also deleted.
// (Qt's then(owner, fn) checks the owner on the thread that finishes the future and then posts
// to it: an owner deleted in between is posted to after it was freed.)
//
// `fn` takes the result (nothing for a future of void) and is not called for a future that
// ends canceled, without a result or with an exception; or it takes the finished future
// itself and is called whatever way it ended. The returned future gets what `fn` returns (a
// future returned by `fn` is unwrapped by the caller, as with then()); it ends canceled when
// `fn` is not called, and holds what `fn` or the work threw.
template <typename T, typename F>
auto onResult(QObject *owner, QFuture<T> future, F fn) -> QFuture<detail::ContinuationResult<T, F>>
{
    using HandOver = detail::HandOver<T, F>;
    auto handOver = std::make_unique<HandOver>(owner, std::move(fn));
    auto answer = handOver->answer.future();
    // Qt calls the continuation for a result or an exception, and drops it uncalled for a
    // future canceled or given up by its producer.
    future.then([claim = detail::Claim<HandOver>(std::move(handOver))](const QFuture<T> &done) mutable {
        HandOver::send(claim.take(), done);
    });
    return answer;
}

// The result of `future` as a future that finishes on the thread of `receiver` (see
// onResult), or ends canceled once `receiver` is gone or `future` ends without a result.
template <typename T> QFuture<T> handedTo(QObject *receiver, QFuture<T> future)
{
    if constexpr (std::is_void_v<T>)
        return onResult(receiver, std::move(future), [] {});
    else
        return onResult(receiver, std::move(future), [](const T &result) { return result; });
}

// Wraps a progress callback of a long operation so that any thread may call it: each call
// is queued to the thread of `context` (the GUI thread in the application) and dropped once
// `context` is gone. Without a context the callback is called directly; without a callback
// the result does nothing. Every pipeline service delivers its progress through this.
template <typename... Args>
std::function<void(Args...)> deliverOn(QObject *context, std::function<void(Args...)> callback)
{
    if (!callback)
        return [](Args...) {};
    if (!context)
        return callback;
    return [delivery = Delivery(context), callback](Args... args) {
        delivery.post([callback, args...] { callback(args...); });
    };
}

} // namespace kv
