#include "app/MediaEngine.h"

#include "model/Deliver.h"
#include "model/Log.h"
#include "model/Unjoined.h"

#include <QFile>
#include <QLibraryInfo>
#include <QPromise>

#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace kv {

namespace {

// One wait for the engine, on the thread of the object that waits (its child): the promise is
// made, finished and let go there, and what waits on it was attached there. The starting
// thread only posts to it, and only while it lives.
class EngineWaiter : public QObject
{
public:
    explicit EngineWaiter(QObject *parent)
        : QObject(parent)
    {
        promise.start();
    }
    QPromise<void> promise;
};

struct Engine
{
    std::mutex mutex;
    bool held = false;
    bool started = false;
    bool ready = false;
    std::condition_variable done;
    // Each called on the starting thread once the engine is ready.
    std::vector<std::function<void()>> waiters;
};

// How much lower than the process the start runs: its scan yields the cores to the window.
constexpr int startNiceness = 10;

// How long the end of the process waits for a start still under way.
constexpr std::chrono::seconds endWaitBound{5};

// Never destroyed: the thread that starts the engine is not joined and may still be running
// while the process ends.
Engine &engine()
{
    static Engine *state = new Engine;
    return *state;
}

// GStreamer's own start, its registry scan included, with Qt's GStreamer plugin mapped, so
// that Qt's start of both on the GUI thread finds them done. The libraries are Qt
// Multimedia's own dependencies, opened by name (and kept open), not linked: nothing of them
// is mapped before this runs. Only the C loader is used here: the process may be ending
// while this runs, and Qt's own library registry is then being taken down.
void startGStreamer(const QByteArray &qtPlugin)
{
    // Mapped first, at the thread's own priority: while the loader maps them it holds a lock
    // that other threads' loads wait for.
    void *gstreamer = dlopen("libgstreamer-1.0.so.0", RTLD_NOW);
    using InitCheck = int (*)(int *, char ***, void **);
    const auto init = gstreamer ? reinterpret_cast<InitCheck>(dlsym(gstreamer, "gst_init_check")) : nullptr;
    if (!init)
        warn(lcApp(),
             QStringLiteral("⚠️ [MediaEngine] 无法载入 GStreamer: ") + QString::fromLocal8Bit(dlerror()));
    dlopen(qtPlugin.constData(), RTLD_NOW);
    // A first start scans every plugin, partly in a helper process GStreamer forks from this
    // thread: both run at a lower priority (the helper inherits this thread's), so the scan
    // takes only the time the window and the library's read leave free. Linux gives each
    // thread a priority of its own.
    const auto thread = static_cast<id_t>(gettid());
    errno = 0;
    const int niceness = getpriority(PRIO_PROCESS, thread);
    if (errno == 0)
        setpriority(PRIO_PROCESS, thread, std::min(niceness + startNiceness, 19));
    void *error = nullptr;
    if (init && !init(nullptr, nullptr, &error))
        warn(lcApp(), QStringLiteral("⚠️ [MediaEngine] GStreamer 启动失败"));

    std::vector<std::function<void()>> waiting;
    {
        const std::lock_guard lock(engine().mutex);
        engine().ready = true;
        waiting.swap(engine().waiters);
    }
    engine().done.notify_all();
    for (const auto &wake : waiting)
        wake();
}

void awaitStartAtExit()
{
    std::unique_lock lock(engine().mutex);
    engine().done.wait_for(lock, endWaitBound, [] { return engine().ready; });
}

void start()
{
    {
        const std::lock_guard lock(engine().mutex);
        if (engine().started)
            return;
        engine().started = true;
    }
    const QByteArray qtPlugin = QFile::encodeName(QLibraryInfo::path(QLibraryInfo::PluginsPath)
                                                  + QStringLiteral("/multimedia/libgstreamermediaplugin.so"));
    // On a thread nobody joins. The end of the process waits a bounded while for it: the
    // libraries' own teardown must not run while the scan is still opening plugins (a library
    // opened then runs its constructor a second time and can abort the process).
    std::atexit(&awaitStartAtExit);
    startUnjoined([qtPlugin] { startGStreamer(qtPlugin); });
}

} // namespace

void MediaEngine::startAfter(QFuture<void> after)
{
    {
        const std::lock_guard lock(engine().mutex);
        if (engine().started)
            return;
        engine().held = true;
    }
    after.then([] { start(); });
}

namespace {

// Calls `wake` once the engine is ready: at once when it is, else on the starting thread.
void wakeWhenReady(std::function<void()> wake)
{
    bool held = false;
    {
        const std::lock_guard lock(engine().mutex);
        if (!engine().ready) {
            engine().waiters.push_back(std::move(wake));
            held = engine().held;
            wake = nullptr;
        }
    }
    if (wake)
        wake();
    else if (!held)
        start();
}

} // namespace

QFuture<void> MediaEngine::whenReady()
{
    auto waiter = std::make_shared<QPromise<void>>();
    waiter->start();
    const QFuture<void> ready = waiter->future();
    wakeWhenReady([waiter] { waiter->finish(); });
    return ready;
}

QFuture<void> MediaEngine::whenReady(QObject *receiver)
{
    auto *waiter = new EngineWaiter(receiver);
    const QFuture<void> ready = waiter->promise.future();
    // The starting thread only posts to the waiter, and only while it lives.
    wakeWhenReady([delivery = Delivery(waiter), waiter] {
        delivery.post([waiter] {
            waiter->promise.finish();
            waiter->deleteLater();
        });
    });
    return ready;
}

bool MediaEngine::isReady()
{
    const std::lock_guard lock(engine().mutex);
    return engine().ready;
}

} // namespace kv
