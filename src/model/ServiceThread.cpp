#include "model/ServiceThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QMutex>
#include <QThread>

namespace kv {

namespace {

QMutex s_mutex;
// Never deleted: a thread still inside a call that does not return goes with the process.
QHash<QString, QThread *> s_threads;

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

} // namespace kv
