#pragma once

#include <QObject>

#include <functional>
#include <memory>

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
