#include "model/ServiceThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QThread>

namespace kv {

namespace {

QMutex s_mutex;
// Never deleted: a thread still inside a call that does not return goes with the process.
QHash<QString, QThread *> s_threads;
// An object living on each thread that work was queued to, to queue the work through.
QHash<QString, QObject *> s_contexts;
// Whether stopServiceThreads is among the routines the application object runs when it goes.
bool s_stopAdded = false;

void stopServiceThreads()
{
    QMutexLocker lock(&s_mutex);
    s_stopAdded = false;
    for (QThread *thread : std::as_const(s_threads))
        thread->quit();
    // One bound for all of them together: a thread stuck in a call that does not return is left
    // to the end of the process.
    const QDeadlineTimer deadline(serviceThreadsQuitBoundMs);
    for (QThread *thread : std::as_const(s_threads))
        thread->wait(deadline);
}

} // namespace

QThread &serviceThread(const QString &name)
{
    QMutexLocker lock(&s_mutex);
    QThread *&thread = s_threads[name];
    if (!thread) {
        thread = new QThread;
        thread->setObjectName(name);
    }
    if (!thread->isRunning()) {
        thread->start();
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
