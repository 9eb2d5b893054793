// Every result that comes from another thread reaches its owner through kv::onResult (or a
// Delivery beneath it). These cases pin what the application relies on: the result runs on
// the owner's thread, nothing runs for an owner that is gone (also when it goes on its own
// thread while the future finishes on another), and nothing for a future that ends without a
// result unless the continuation asked for the finished future itself.
#include "model/Deliver.h"
#include "model/Unjoined.h"

#include <QFuture>
#include <QPromise>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>
#include <optional>

// A thread that arms this stops in its next allocation until the test lets it go: the test
// can then act in the middle of whatever that thread is doing (handing a result over).
namespace {
thread_local QSemaphore *stopsAt = nullptr;
thread_local QSemaphore *goesOnAt = nullptr;

void stopAtNextAllocation(QSemaphore *stopped, QSemaphore *goOn)
{
    stopsAt = stopped;
    goesOnAt = goOn;
}
} // namespace

void *operator new(std::size_t size)
{
    if (QSemaphore *stopped = std::exchange(stopsAt, nullptr)) {
        stopped->release();
        std::exchange(goesOnAt, nullptr)->acquire();
    }
    if (void *memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void *memory) noexcept
{
    std::free(memory);
}

void operator delete(void *memory, std::size_t) noexcept
{
    std::free(memory);
}

class TestAsync : public QObject
{
    Q_OBJECT
private slots:
    void resultFromWorkerArrivesOnContextThread()
    {
        QObject context;
        QPromise<int> promise;
        QThread *ranOn = nullptr;
        std::optional<int> received;
        QFuture<void> chained = kv::onResult(&context, promise.future(), [&](int value) {
            ranOn = QThread::currentThread();
            received = value;
        });
        promise.start();
        std::unique_ptr<QThread> worker(QThread::create([&] {
            promise.addResult(42);
            promise.finish();
        }));
        worker->start();
        worker->wait();
        QTRY_VERIFY(received.has_value());
        QCOMPARE(*received, 42);
        QCOMPARE(ranOn, QThread::currentThread());
        QTRY_VERIFY(chained.isFinished());
        QVERIFY(!chained.isCanceled());
    }

    // A result that is there already, or comes on the owner's own thread, runs at once there,
    // as Qt's continuation with a context does; what the continuation returns is the answer's.
    void resultOnTheOwnersThreadRunsAtOnce()
    {
        QObject owner;
        const QFuture<QString> answer =
            kv::onResult(&owner, QtFuture::makeReadyFuture(2), [](int value) { return QString::number(value * 3); });
        QVERIFY(answer.isFinished());
        QCOMPARE(answer.result(), QStringLiteral("6"));

        QPromise<void> later;
        later.start();
        bool ran = false;
        kv::onResult(&owner, later.future(), [&] { ran = true; });
        QVERIFY(!ran);
        later.finish();
        QVERIFY(ran);
    }

    // The context dies before the result, or between the result and its queued delivery.
    void nothingReachesADestroyedContext_data()
    {
        QTest::addColumn<bool>("finishOnWorker");
        QTest::addColumn<bool>("destroyBeforeFinish");
        QTest::newRow("gone before the result, same thread") << false << true;
        QTest::newRow("gone before the result, worker thread") << true << true;
        QTest::newRow("gone while the delivery is queued") << true << false;
    }
    void nothingReachesADestroyedContext()
    {
        QFETCH(bool, finishOnWorker);
        QFETCH(bool, destroyBeforeFinish);
        auto context = std::make_unique<QObject>();
        QPromise<int> promise;
        bool called = false;
        QFuture<void> chained = kv::onResult(context.get(), promise.future(), [&](int) { called = true; });
        promise.start();
        auto finish = [&] {
            promise.addResult(1);
            promise.finish();
        };
        if (destroyBeforeFinish)
            context.reset();
        if (finishOnWorker) {
            std::unique_ptr<QThread> worker(QThread::create(finish));
            worker->start();
            worker->wait(); // the delivery is now queued to this thread (when the context lived)
        } else {
            finish();
        }
        context.reset();
        // The dropped delivery takes its promise with it: whoever waits on the chain is released.
        QTRY_VERIFY(chained.isFinished());
        QVERIFY(chained.isCanceled());
        QVERIFY(!called);
    }

    // The owner is deleted on its own thread at the very moment the future finishes on another
    // one, after the finishing thread began handing the result over: nothing may look at the
    // owner from there (Qt's then(owner, ...) reads it there and posts to it once freed).
    void ownerDeletedWhileTheResultIsHandedOver()
    {
        auto *owner = new QObject;
        QPromise<int> promise;
        promise.start();
        bool called = false;
        const QFuture<void> chained = kv::onResult(owner, promise.future(), [&](int) { called = true; });
        QSemaphore stopped;
        QSemaphore goOn;
        std::thread worker([&] {
            promise.addResult(1);
            stopAtNextAllocation(&stopped, &goOn);
            promise.finish();
        });
        stopped.acquire(); // the worker is inside the hand-over
        delete owner;
        goOn.release();
        worker.join();
        QCoreApplication::sendPostedEvents();
        QTRY_VERIFY(chained.isFinished());
        QVERIFY(chained.isCanceled());
        QVERIFY(!called);
    }

    // A producer that cancels, or goes away without a result, calls nothing that takes the
    // result; a continuation that takes the finished future is called all the same. Either
    // way the answer ends on the owner's thread.
    void futureWithoutResult_data()
    {
        QTest::addColumn<bool>("producerDropped");
        QTest::addColumn<bool>("onWorker");
        QTest::addColumn<bool>("takesFuture");
        for (const bool takesFuture : {false, true}) {
            const char *form = takesFuture ? "takes the future" : "takes the result";
            QTest::addRow("canceled, %s", form) << false << false << takesFuture;
            QTest::addRow("producer gone, %s", form) << true << false << takesFuture;
            QTest::addRow("canceled on a worker, %s", form) << false << true << takesFuture;
            QTest::addRow("producer gone on a worker, %s", form) << true << true << takesFuture;
        }
    }
    void futureWithoutResult()
    {
        QFETCH(bool, producerDropped);
        QFETCH(bool, onWorker);
        QFETCH(bool, takesFuture);
        QObject context;
        auto promise = std::make_unique<QPromise<int>>();
        promise->start();
        int called = 0;
        std::optional<bool> sawCanceled;
        QFuture<void> chained = takesFuture ? kv::onResult(&context, promise->future(),
                                                           [&](const QFuture<int> &done) {
                                                               ++called;
                                                               sawCanceled = done.isCanceled();
                                                           })
                                            : kv::onResult(&context, promise->future(), [&](int) { ++called; });
        std::atomic<QThread *> endedOn = nullptr;
        chained.then([&] { endedOn = QThread::currentThread(); }).onCanceled([&] {
            endedOn = QThread::currentThread();
        });
        const auto end = [&] {
            if (producerDropped) {
                promise.reset();
            } else {
                promise->future().cancel();
                promise->finish();
            }
        };
        if (onWorker)
            std::thread(end).join();
        else
            end();
        QTRY_VERIFY(chained.isFinished());
        QCOMPARE(endedOn.load(), QThread::currentThread());
        QCOMPARE(called, takesFuture ? 1 : 0);
        QCOMPARE(chained.isCanceled(), !takesFuture);
        if (takesFuture)
            QCOMPARE(sawCanceled, std::optional<bool>(true));
    }

    // What the work threw reaches whoever waits on the answer, as with then().
    void exceptionReachesTheAnswer()
    {
        QObject owner;
        bool called = false;
        const QFuture<int> failed = QtFuture::makeExceptionalFuture<int>(QUnhandledException());
        QFuture<void> answer = kv::onResult(&owner, failed, [&](int) { called = true; });
        QTRY_VERIFY(answer.isFinished());
        QVERIFY(!called);
        QVERIFY_THROWS_EXCEPTION(QUnhandledException, answer.waitForFinished());
    }

    // The handed-over future ends on the receiver's thread also when its source is canceled on
    // another thread: a continuation chained to it runs there.
    void handedToEndsOnTheReceiversThread()
    {
        QObject receiver;
        QPromise<int> source;
        source.start();
        QFuture<int> handed = kv::handedTo(&receiver, source.future());
        std::atomic<QThread *> endedOn = nullptr;
        handed.then([&](int) { endedOn = QThread::currentThread(); }).onCanceled([&] {
            endedOn = QThread::currentThread();
        });
        std::thread([&] {
            source.future().cancel();
            source.finish();
        }).join();
        QTRY_VERIFY(handed.isFinished());
        QVERIFY(handed.isCanceled());
        QCOMPARE(endedOn.load(), QThread::currentThread());
    }

    // Work that may block for good (an open() of a FIFO) is waited for a bounded time: a result
    // in time arrives as itself, a late one as none while the work goes on; the work's own
    // future still gets its result when it returns.
    void withinBoundGivesTheResultOrNone_data()
    {
        QTest::addColumn<bool>("inTime");
        QTest::newRow("in time") << true;
        QTest::newRow("too late") << false;
    }
    void withinBoundGivesTheResultOrNone()
    {
        QFETCH(bool, inTime);
        QObject context;
        auto go = std::make_shared<QSemaphore>();
        kv::UnjoinedThreads threads;
        const QFuture<int> work = threads.run([go] {
            go->acquire();
            return 7;
        });
        const QFuture<std::optional<int>> bounded = kv::withinBound(work, &context, inTime ? 60000 : 50);
        if (inTime)
            go->release();
        QTRY_VERIFY(bounded.isFinished());
        QCOMPARE(bounded.resultCount(), 1);
        QCOMPARE(bounded.result(), inTime ? std::optional<int>(7) : std::nullopt);
        QCOMPARE(work.isFinished(), inTime);
        if (!inTime)
            go->release();
        QTRY_VERIFY(work.isFinished());
        QCOMPARE(work.result(), 7);
        QVERIFY(threads.waitForDone(60000));
    }

    // A bounded wait whose context is deleted while the work finishes on another thread hands
    // nothing to the freed context and the process goes on; a result that came first is the
    // work's. (A post to the freed context would happen inside Qt, which no sanitizer build of
    // ours watches: what fails then is the process, now and then, as a test run under load saw.)
    void withinBoundOutlivesItsContext()
    {
#ifdef __SANITIZE_THREAD__
        const int rounds = 20;
#else
        const int rounds = 1000;
#endif
        for (int round = 0; round < rounds; ++round) {
            auto *context = new QObject;
            QPromise<int> work;
            work.start();
            const QFuture<std::optional<int>> bounded = kv::withinBound(work.future(), context, 60000);
            std::atomic<bool> go{false};
            std::thread worker([&work, &go, round] {
                while (!go)
                    std::this_thread::yield();
                work.addResult(round);
                work.finish();
            });
            go = true; // the work finishes as its context goes
            delete context;
            worker.join();
            QCoreApplication::sendPostedEvents();
            if (bounded.resultCount() > 0)
                QCOMPARE(bounded.result(), std::optional<int>(round));
        }
    }

    // Nobody joins blocked work: waiting for it ends at its bound, and its owner can go while it
    // runs; it ends on its own later.
    void blockedWorkIsLeftBehind()
    {
        auto go = std::make_shared<QSemaphore>();
        auto threads = std::make_unique<kv::UnjoinedThreads>();
        const QFuture<void> blocked = threads->run([go] { go->acquire(); });
        QVERIFY(!threads->waitForDone(50));
        QCOMPARE(threads->running(), 1);
        threads.reset();
        go->release();
        QTRY_VERIFY(blocked.isFinished());
        QVERIFY(!blocked.isCanceled());
    }

    // The process runs a bounded number of threads nobody joins: work started beyond that
    // waits for one to come free (blocked work keeps its thread), and then every piece runs.
    // Work started from such a thread, which its starter may wait for, is not held back.
    void unjoinedThreadsAreBounded()
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("新任务排队等待")));
        auto gate = std::make_shared<QSemaphore>();
        auto running = std::make_shared<std::atomic<int>>(0);
        auto most = std::make_shared<std::atomic<int>>(0);
        auto nested = std::make_shared<std::atomic<int>>(0);
        const int count = kv::maxUnjoinedThreads + 8;
        kv::UnjoinedThreads threads;
        QList<QFuture<int>> futures;
        for (int i = 0; i < count; ++i) {
            futures << threads.run([gate, running, most, nested, i] {
                const int now = ++*running;
                for (int seen = most->load(); now > seen && !most->compare_exchange_weak(seen, now);) { }
                if (now == kv::maxUnjoinedThreads) // every thread is taken: a check waits for its probe
                    *nested = kv::runUnjoined([] { return 5; }).result();
                gate->acquire();
                --*running;
                return i;
            });
        }
        QTRY_COMPARE(running->load(), kv::maxUnjoinedThreads);
        QTRY_COMPARE(nested->load(), 5);
        QCOMPARE(threads.running(), count); // the rest wait for a thread
        gate->release(count);
        QVERIFY(threads.waitForDone(60000));
        QCOMPARE(most->load(), kv::maxUnjoinedThreads);
        for (int i = 0; i < count; ++i)
            QCOMPARE(futures.at(i).result(), i);
    }

    // Progress handed over from a worker reaches the receiver on the receiver's own thread, and
    // nothing reaches it once it is deleted, also while the worker is delivering at that very
    // moment (a post to the freed receiver is what an AddressSanitizer build would report).
    void deliveryChecksItsReceiverOnTheReceiversThread()
    {
#ifdef __SANITIZE_THREAD__
        const int rounds = 20; // ThreadSanitizer watches every access itself, at a high price
#else
        const int rounds = 1000;
#endif
        for (int round = 0; round < rounds; ++round) {
            auto *receiver = new QObject;
            bool deleted = false;
            bool reachedAfterDeletion = false;
            int delivered = 0;
            QThread *ranOn = nullptr;
            const auto progress = kv::deliverOn(receiver, std::function<void(int)>([&](int) {
                                                    ++delivered;
                                                    ranOn = QThread::currentThread();
                                                    reachedAfterDeletion = reachedAfterDeletion || deleted;
                                                }));
            std::atomic<bool> stop{false};
            std::atomic<int> calls{0};
            std::thread worker([&] {
                while (!stop) {
                    progress(1);
                    ++calls;
                }
            });
            while (calls < 5)
                std::this_thread::yield();
            QCoreApplication::sendPostedEvents();
            QVERIFY(delivered > 0);
            delete receiver;
            deleted = true;
            for (const int after = calls + 50; calls < after;)
                std::this_thread::yield();
            stop = true;
            worker.join();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!reachedAfterDeletion);
            QCOMPARE(ranOn, QThread::currentThread());
        }
    }
};

QTEST_GUILESS_MAIN(TestAsync)
#include "tst_async.moc"
