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

void stopServiceThreads()
{
    QMutexLocker lock(&s_mutex);
    for (QThread *thread : std::as_const(s_threads))
        thread->quit();
    const QDeadlineTimer deadline(2000);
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
        qAddPostRoutine(&stopServiceThreads);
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
