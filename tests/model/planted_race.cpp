// The child of model_sanitizer_reports: each test function hands a result from one thread to
// another the way the application does, through a continuation. With KV_PLANT_RACE=1 the
// continuation also reads an int that the other thread writes with nothing ordering the two,
// a race of our own that ThreadSanitizer must report; without it, the hand-over alone must
// give no report. Run under Qt Test, on Qt's event loop, as every test of the suite is.
#include "model/Deliver.h"

#include <QCoreApplication>
#include <QFuture>
#include <QProcess>
#include <QPromise>
#include <QTest>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

int planted = 0;
const bool plant = qEnvironmentVariableIntValue("KV_PLANT_RACE") == 1;

// Kept out of line so that the report names them.
[[gnu::noinline]] void plantedWrite(int value)
{
    if (plant)
        planted = value;
}

[[gnu::noinline]] int plantedRead()
{
    return plant ? planted : 0;
}

} // namespace

class PlantedRace : public QObject
{
    Q_OBJECT
private slots:
    // A continuation without a context runs on the thread that finishes the future, inside
    // Qt's continuation and future code; the writer is this thread.
    void inAContinuationOnTheFinishingThread()
    {
        QPromise<int> promise;
        promise.start();
        std::atomic<int> seen{-1};
        QFuture<void> done = promise.future().then([&seen](int value) { seen = value + plantedRead(); });
        std::thread worker([&promise] {
            promise.addResult(1);
            promise.finish();
        });
        plantedWrite(2);
        worker.join();
        done.waitForFinished();
        QVERIFY(seen >= 1);
    }

    // A result handed over by onResult: the continuation runs on this thread, from its event
    // loop; the writer is the thread that finished the future, after it did.
    void inAHandOverToTheOwner()
    {
        QObject owner;
        QPromise<QString> promise;
        promise.start();
        QString received;
        kv::onResult(&owner, promise.future(),
                     [&received](const QString &value) { received = value + QString::number(plantedRead()); });
        std::thread worker([&promise] {
            promise.addResult(QStringLiteral("result "));
            promise.finish();
            plantedWrite(3);
        });
        QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty(), 60000);
        worker.join();
        QVERIFY(received.startsWith(QStringLiteral("result ")));
    }

    // Progress handed over by a Delivery; the writer is the thread that posted it, afterwards.
    void inADeliveredCall()
    {
        QObject owner;
        QString received;
        const auto progress = kv::deliverOn(&owner, std::function<void(QString)>([&received](const QString &text) {
            received = text + QString::number(plantedRead());
        }));
        std::thread worker([&progress] {
            progress(QStringLiteral("progress "));
            plantedWrite(4);
        });
        QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty(), 60000);
        worker.join();
        QVERIFY(received.startsWith(QStringLiteral("progress ")));
    }

    // Many calls delivered to this thread from several threads at once, while this thread
    // posts to itself too: Qt appends each to this thread's list of posted events under a
    // lock of its own. The writer is one of the posting threads, after its last post.
    void inCallsDeliveredFromSeveralThreadsAtOnce()
    {
        QObject owner;
        constexpr int threads = 3;
        constexpr int callsEach = 400;
        int received = 0;
        int read = 0;
        const auto count = kv::deliverOn(&owner, std::function<void()>([&] {
            ++received;
            read += plantedRead();
        }));
        std::vector<std::thread> workers;
        for (int i = 0; i < threads; ++i) {
            workers.emplace_back([&count, writer = i == 0] {
                for (int call = 0; call < callsEach; ++call)
                    count();
                if (writer)
                    plantedWrite(5);
            });
        }
        int ownPosts = 0;
        for (int call = 0; call < callsEach; ++call)
            QMetaObject::invokeMethod(
                &owner, [&ownPosts] { ++ownPosts; }, Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(received == threads * callsEach && ownPosts == callsEach, 120000);
        for (std::thread &worker : workers)
            worker.join();
        QVERIFY(plant || read == 0);
    }

    // Two threads that take turns under one std::mutex, after this thread started a process
    // (Qt starts it with a clone that shares this process's memory until the child execs, and
    // the sanitizer must go on checking this thread as before). The writer is the other
    // thread, outside the lock, read here before it is joined.
    void inTurnsUnderAMutexAfterStartingAProcess()
    {
        QProcess process;
        process.start(QStringLiteral("/bin/true"), {});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);

        std::mutex mutex;
        int turns = 0;
        std::thread worker([&] {
            for (int i = 0; i < 200; ++i) {
                const std::lock_guard lock(mutex);
                ++turns;
            }
            plantedWrite(6);
        });
        for (int i = 0; i < 200; ++i) {
            const std::lock_guard lock(mutex);
            ++turns;
        }
        const int seen = plantedRead();
        worker.join();
        QCOMPARE(turns, 400);
        QVERIFY(plant || seen == 0);
    }
};

QTEST_GUILESS_MAIN(PlantedRace)
#include "planted_race.moc"
