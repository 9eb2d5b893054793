#include "model/ServiceThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QThread>

#include <condition_variable>
#include <mutex>

namespace kv {

namespace {

// A service thread tells when its event loop runs. Until then Qt keeps what it must set up on
// the thread for each object moved to it (the state of its property bindings) in a list of its
// own, which the thread frees as its loop starts: objects are moved to the thread only once it
// has, so the two threads never share that list.
class ServiceQThread : public QThread
{
public:
    // Starts the thread and returns once its loop runs (at once when it could not be made).
    void startAndWait()
    {
        quint64 before = 0;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            before = m_runs;
        }
        start();
        if (!isRunning())
            return; // the system gave no thread: Qt said so
        std::unique_lock<std::mutex> lock(m_mutex);
        m_runStarted.wait(lock, [&] { return m_runs != before; });
    }

protected:
    void run() override
    {
        // Called by the loop itself, once it has set the thread up.
        QObject here;
        QMetaObject::invokeMethod(
            &here,
            [this] {
                {
                    const std::lock_guard<std::mutex> lock(m_mutex);
                    ++m_runs;
                }
                m_runStarted.notify_all();
            },
            Qt::QueuedConnection);
        exec();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_runStarted;
    quint64 m_runs = 0;
};

QMutex s_mutex;
// Never deleted: a thread still inside a call that does not return goes with the process.
QHash<QString, ServiceQThread *> s_threads;
// An object living on each thread that work was queued to, to queue the work through.
QHash<QString, QObject *> s_contexts;
// Whether stopServiceThreads is among the routines the application object runs when it goes.
bool s_stopAdded = false;

void stopServiceThreads()
{
    QMutexLocker lock(&s_mutex);
    s_stopAdded = false;
    for (ServiceQThread *thread : std::as_const(s_threads))
        thread->quit();
    // One bound for all of them together: a thread stuck in a call that does not return is left
    // to the end of the process.
    const QDeadlineTimer deadline(serviceThreadsQuitBoundMs);
    for (ServiceQThread *thread : std::as_const(s_threads))
        thread->wait(deadline);
}

} // namespace

QThread &serviceThread(const QString &name)
{
    QMutexLocker lock(&s_mutex);
    ServiceQThread *&thread = s_threads[name];
    if (!thread) {
        thread = new ServiceQThread;
        thread->setObjectName(name);
    }
    if (!thread->isRunning()) {
        // Only the thread's own start is waited for, never work of its.
        thread->startAndWait();
        // Once until it runs: Qt runs a routine as many times as it was added.
        if (!s_stopAdded) {
            qAddPostRoutine(&stopServiceThreads);
            s_stopAdded = true;
        }
    }
    return *thread;
}

void runOnServiceThread(const QString &name, std::function<void()> work)
{
    QThread &thread = serviceThread(name);
    QObject *context = nullptr;
    {
        QMutexLocker lock(&s_mutex);
        QObject *&made = s_contexts[name];
        if (!made) {
            made = new QObject;
            made->moveToThread(&thread);
        }
        context = made;
    }
    QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

} // namespace kv
