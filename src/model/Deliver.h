#pragma once

#include <QFuture>
#include <QObject>
#include <QPromise>

#include <functional>
#include <memory>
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

// The result of `future`, handed to the thread of `receiver` by a Delivery: the returned
// future finishes there, or ends canceled once `receiver` is gone or `future` is canceled. A
// continuation with `receiver` as its context then checks it on its own thread (Qt's
// then(context, ...) checks it on the thread that finishes the future, and then posts to it).
template <typename T> QFuture<T> handedTo(QObject *receiver, QFuture<T> future)
{
    auto handed = std::make_shared<QPromise<T>>();
    handed->start();
    QFuture<T> answer = handed->future();
    if constexpr (std::is_void_v<T>) {
        future.then([handed, delivery = Delivery(receiver)] { delivery.post([handed] { handed->finish(); }); });
    } else {
        future.then([handed, delivery = Delivery(receiver)](const T &result) {
            delivery.post([handed, result] {
                handed->addResult(result);
                handed->finish();
            });
        });
    }
    return answer;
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
