#include "model/Unjoined.h"

#include "model/Log.h"

#include <deque>
#include <system_error>
#include <thread>

namespace kv {

namespace {

// Set on the pool's threads: work they start may be waited for by the work that started it
// (an import's check waits for the file's probe), so it never waits for a thread itself.
thread_local bool onUnjoinedThread = false;

// Never destroyed: its threads may still run while the process's static objects go at exit.
struct UnjoinedPool
{
    std::mutex mutex;
    int threads = 0;
    std::deque<std::function<void()>> waiting;
    bool toldFull = false;

    static UnjoinedPool &instance()
    {
        static UnjoinedPool *const pool = new UnjoinedPool;
        return *pool;
    }

    // A thread's life: its own task, then whatever waited for a thread, until nothing waits.
    void serve(std::function<void()> task)
    {
        onUnjoinedThread = true;
        for (;;) {
            task();
            task = nullptr; // what the task holds goes before the next one runs
            const std::lock_guard<std::mutex> lock(mutex);
            // A thread started beyond the bound (for nested work) takes nothing more on.
            if (waiting.empty() || threads > maxUnjoinedThreads) {
                --threads;
                if (waiting.empty())
                    toldFull = false;
                return;
            }
            task = std::move(waiting.front());
            waiting.pop_front();
        }
    }
};

} // namespace

void startUnjoined(std::function<void()> task)
{
    UnjoinedPool &pool = UnjoinedPool::instance();
    std::unique_lock<std::mutex> lock(pool.mutex);
    if (pool.threads >= maxUnjoinedThreads && !onUnjoinedThread) {
        pool.waiting.push_back(std::move(task));
        const bool tell = !std::exchange(pool.toldFull, true);
        const auto queued = pool.waiting.size();
        lock.unlock();
        if (tell)
            warn(
                lcModel(),
                QStringLiteral(
                    "⚠️ [Unjoined] %1 个后台线程都在工作（可能被阻塞的文件占用），新任务排队等待（%2 个）")
                    .arg(maxUnjoinedThreads)
                    .arg(queued));
        return;
    }
    ++pool.threads;
    lock.unlock();
    try {
        std::thread([&pool, task]() mutable { pool.serve(std::move(task)); }).detach();
    } catch (const std::system_error &e) {
        // The system gives no thread now: the task waits for one of those that run, or, with
        // none running, for the next one started.
        lock.lock();
        --pool.threads;
        pool.waiting.push_back(std::move(task));
        lock.unlock();
        warn(lcModel(),
             QStringLiteral("❌ [Unjoined] 无法创建后台线程，任务排队等待: ") + QString::fromLocal8Bit(e.what()));
    }
}

} // namespace kv
