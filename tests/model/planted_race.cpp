// The child of model_sanitizer_reports: each test function hands a result from one thread to
// another the way the application does, through a continuation. With KV_PLANT_RACE=1 the
// continuation also reads an int that the other thread writes with nothing ordering the two,
// a race of our own that ThreadSanitizer must report; without it, the hand-over alone must
// give no report. Run under Qt Test, on Qt's event loop, as every test of the suite is.
#include "model/Deliver.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <QTest>

#include <atomic>
#include <functional>
#include <thread>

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
};

QTEST_GUILESS_MAIN(PlantedRace)
#include "planted_race.moc"
