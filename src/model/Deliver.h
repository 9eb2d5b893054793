#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QThread>

#include <functional>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace kv {

// The sending end of a Delivery: its one signal is connected, queued, to the receiver.
class DeliveryRelay : public QObject
{
    Q_OBJECT
signals:
    void relayed(const std::function<void()> &work);
};

// Hands work from any thread to the thread of a receiver, where it runs only while the
// receiver lives. The receiver is checked on its own thread, where it is also deleted: a check
// on the sending thread followed by a post to the receiver would post to freed memory when the
// receiver goes in between. Qt's queued connections make that check: the work goes out as a
// signal of a relay object that the senders own together (the last one deletes it, on whatever
// thread it is), queued to the receiver, whose deletion drops what is still queued for it.
// Make it while the receiver lives.
class Delivery
{
public:
    explicit Delivery(QObject *receiver)
        : m_relay(std::make_shared<DeliveryRelay>())
    {
        if (receiver)
            QObject::connect(
                m_relay.get(), &DeliveryRelay::relayed, receiver, [](const std::function<void()> &work) { work(); },
                Qt::QueuedConnection);
    }

    // Safe on any thread; `work` runs later on the receiver's thread, or never once it is gone.
    void post(std::function<void()> work) const { emit m_relay->relayed(work); }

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

template <typename T> QFuture<T> canceledFuture()
{
    QPromise<T> promise;
    promise.start();
    promise.future().cancel();
    promise.finish();
    return promise.future();
}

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
    using R = detail::ContinuationResult<T, F>;
    // Qt keeps a continuation as long as its future lives: what the hand-over holds for `fn`
    // goes once it has run or will never run, as with then().
    struct HandOver
    {
        QPointer<QObject> owner; // read on the owner's thread only
        QThread *ownerThread;
        std::optional<Delivery> delivery;
        QPromise<R> answer;
        std::optional<F> fn;
    };
    // One result on its way: settled on the owner's thread, or dropped (the answer canceled)
    // wherever the last reference goes when it never gets there.
    struct Arrival
    {
        std::shared_ptr<HandOver> handOver;
        QFuture<T> done;
        bool arrived = false;

        void arrive()
        {
            arrived = true;
            detail::settle(handOver->answer, *handOver->fn, done);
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
    auto handOver = std::make_shared<HandOver>(
        HandOver{owner, owner ? owner->thread() : nullptr, Delivery(owner), QPromise<R>(), std::move(fn)});
    handOver->answer.start();
    QFuture<R> answer = handOver->answer.future();
    const auto send = [handOver](const QFuture<T> &done) {
        auto arrival = std::make_shared<Arrival>(handOver, done);
        if (QThread::currentThread() == handOver->ownerThread) {
            if (handOver->owner)
                arrival->arrive();
        } else {
            handOver->delivery->post([arrival] { arrival->arrive(); });
        }
        handOver->delivery.reset();
    };
    // Exactly one of the two runs: the first for a result (or an exception), the second for
    // a future canceled or given up by its producer.
    future.then([send](const QFuture<T> &done) { send(done); }).onCanceled([send] {
        send(detail::canceledFuture<T>());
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
