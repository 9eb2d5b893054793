#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>

namespace kv {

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
    QPointer<QObject> guard(context);
    return [guard, callback](Args... args) {
        // A queued call to a context that is destroyed before it runs is discarded by Qt.
        if (QObject *target = guard.data())
            QMetaObject::invokeMethod(
                target, [callback, args...] { callback(args...); }, Qt::QueuedConnection);
    };
}

} // namespace kv
