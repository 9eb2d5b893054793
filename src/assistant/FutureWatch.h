#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <utility>

namespace kv {

// Calls `fn` with the future's result on `context`'s thread once it is ready. The watch
// belongs to `context`: destroyed with it, `fn` is never called. A future that ends
// without a result (its producer went away) calls nothing either.
template <typename T, typename F>
void whenReady(const QFuture<T> &future, QObject *context, F &&fn)
{
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, fn = std::forward<F>(fn)]() mutable {
                         watcher->deleteLater();
                         const QFuture<T> done = watcher->future();
                         if (done.resultCount() > 0)
                             fn(done.result());
                     });
    watcher->setFuture(future);
}

} // namespace kv
